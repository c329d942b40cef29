#include "chat/community/zc_notifications.h"

#include <nlohmann/json.hpp>

#include "chat/community/zun_chat.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/http/web_request.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "social/web_identity.h"

ZC_Notifications::ZC_Notifications(const nlohmann::json& s) { appId = Json::GetString(s, "appId", appId); }

void ZC_Notifications::Start() {
    if (!zunChat.Get()) zunChat = GetComponent<ZunChat>();
    try {
        Services::Push().Initialize(appId);
    } catch (const std::exception& e) {
        Log::Warning(std::string("push service: ") + e.what());
    }
    After(1, [this] { SetOneSignalId(); });
}

void ZC_Notifications::SetOneSignalId() {
    ZunChat* z = zunChat.Get();
    if (!z || z->Username.empty()) {
        After(1, [this] { SetOneSignalId(); });
        return;
    }
    SetOneSignalIDEU();
    Services::Push().LoginExternalUser(Services::Push().DevicePushId());
}

void ZC_Notifications::SetOneSignalIDEU() {
    WebForm form;
    form.AddField("username", zunChat.Get()->Username);
    form.AddField("oneSignalID", Services::Push().DevicePushId());
    Handle<ZC_Notifications> self(this);
    WebApi::Post("/zunchat/UpdateOneSignalId.php", std::move(form), [self](bool ok, const std::string&) {
        if (!ok) Log::Warning("push id not told to the web API");
        if (ZC_Notifications* n = self.Get()) n->registered = ok;
    });
}

void NotificationRequest::Start() {
    if (Prefs::GetInt("askedPermission", 0) == 1) return;
    Prefs::SetInt("askedPermission", 1);
    Prefs::Save();
    Services::DeviceService().RequestNotificationPermission();
}
