#pragma once
// The community chat's unread markers on the HUD: once a minute, while a character is in the
// game, the web API's latest markers of channels and conversations are compared with the ones
// the player last saw (local preferences "lastEveryone_" + key), and friend requests of the
// community chat and of the in-game friend system are looked for. One check of each kind is in
// flight at a time; a failed check keeps the markers.
//
// Children by name: "MainNotificationIcon", "InNotificationIcon", "FriendsNotificaitonIcon".
#include <map>
#include <string>

#include "platform/engine/scene_object.h"

class Player;

struct LastEveryone {
    std::string channel, lastEveryone;
};

class ZC_IsThereNotification : public Component {
public:
    Handle<SceneObject> MainNotificationIcon, InNotificationIcon, FriendsNotificaitonIcon;
    bool ZCNotification = false, FriendSystemNotification = false;
    std::map<std::string, LastEveryone> lastEveryones;
    float NextControl = 0;
    bool firstset = false;
    Player* player = nullptr;
    std::string Username, Server;

    void Start() override;
    void Update() override;

    void GetChannelMessages();
    void GetFriendrequestnotif();
    void GetFriendrequestnotifInGameSystem();

    // A channel or conversation whose latest marker differs from the one last seen there.
    bool Unread(const std::string& key) const;
    // The panel opened it: its marker is stored as seen.
    void MarkSeen(const std::string& key);

    // The preference "channelName" without its last character.
    static std::string ServerName();

private:
    void Show(Handle<SceneObject>& icon, bool on);
    bool markersInFlight_ = false, friendsInFlight_ = false, inGameInFlight_ = false;
};
