#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/http/web_request.h"

// The device side of the push-notification service: initialised with the application id,
// it owns a push id for this device and can log the device's user in under an external id.
class PushService {
public:
    virtual ~PushService() = default;
    virtual void Initialize(const std::string& appId) = 0;
    virtual bool IsInitialized() const = 0;
    // Empty until initialised.
    virtual std::string DevicePushId() const = 0;
    virtual void LoginExternalUser(const std::string& externalId) = 0;
};

class LocalPushService : public PushService {
public:
    explicit LocalPushService(std::string devicePushId = "local-push-device");
    void Initialize(const std::string& appId) override;
    bool IsInitialized() const override { return !appId_.empty(); }
    std::string DevicePushId() const override { return IsInitialized() ? pushId_ : std::string(); }
    void LoginExternalUser(const std::string& externalId) override { externalIds.push_back(externalId); }

    const std::string& appId() const { return appId_; }
    std::vector<std::string> externalIds;  // every login, in order

private:
    std::string appId_;
    std::string pushId_;
};

// Where notification documents are posted. Both values come from settings; there is no
// built-in key.
struct PushRestSettings {
    std::string baseUrl;  // scheme and host of the REST interface, e.g. "https://push.example"
    std::string restKey;
};

class PushRestApi {
public:
    static constexpr const char* kPath = "/api/v1/notifications";
    // POSTs the JSON document with "Authorization: Basic <key>" and the JSON content type.
    // Throws std::invalid_argument when the URL or the key is missing.
    // caFile: an extra trusted certificate (tests).
    static std::shared_ptr<WebRequest> PostNotification(const PushRestSettings& settings, const std::string& json,
                                                        WebRequest::Completion done = nullptr,
                                                        const std::string& caFile = {});
};
