#pragma once
// The device side of the community chat's notifications: the push service is initialised with
// the application id (the one push value a client holds), and once the chat user exists the
// device's push id is told to the web API under the user name. Sending goes through the map
// server (CommunityPush), which holds the push key. NotificationRequest asks once per
// installation for the platform's notification permission.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

class ZunChat;

class ZC_Notifications : public Component {
public:
    ZC_Notifications() = default;
    explicit ZC_Notifications(const nlohmann::json& settings);
    Handle<ZunChat> zunChat;
    std::string appId;
    bool registered = false;

    void Start() override;
    void SetOneSignalId();
    void SetOneSignalIDEU();
};

class NotificationRequest : public Component {
public:
    void Start() override;
};
