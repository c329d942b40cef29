/*
 * Holds the local push service's initialisation and the REST call that posts a notification, both
 * of which reject missing settings by throwing.
 */
#include "platform/services/push.h"

#include <stdexcept>

LocalPushService::LocalPushService(std::string devicePushId) : pushId_(std::move(devicePushId)) {}

void LocalPushService::Initialize(const std::string& appId) {
    // IsInitialized tests appId_ for emptiness, so an empty id would leave the service looking
    // uninitialised.
    if (appId.empty()) throw std::invalid_argument("push service: empty application id");
    appId_ = appId;
}

std::shared_ptr<WebRequest> PushRestApi::PostNotification(const PushRestSettings& settings, const std::string& json,
                                                          WebRequest::Completion done, const std::string& caFile) {
    if (settings.baseUrl.empty()) throw std::invalid_argument("push REST URL is not configured");
    if (settings.restKey.empty()) throw std::invalid_argument("push REST key is not configured");
    std::string base = settings.baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    auto r = WebRequest::PostRaw(base + kPath, json, "application/json; charset=utf-8");
    // Header and certificate have to be set before Send.
    r->SetRequestHeader("Authorization", "Basic " + settings.restKey);
    if (!caFile.empty()) r->SetCaFile(caFile);
    r->Send(std::move(done));
    return r;
}
