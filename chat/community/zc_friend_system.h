#pragma once
// The community chat's conversation list and friends panel.
//
// ZC_FriendSystem children by name: "FriendListParent" with the row template "FriendListGO",
// "FriendRequestsParent", "FriendsPanel", "RequestsPanel", "AddFriendPanel" with the input
// "nameTo" and the button "SendRequestButton", the marker "newRequestNotif", and the buttons
// "AddFriendButton" (shows or hides the box), "FriendsButton" and "RequestsButton" (the two
// tabs). A row (ZC_FriendSlot): text "friendNameTxt"; buttons "accept", "decline",
// "sendMessage"; objects "StatusIMG", "channel", "sent".
#include <map>
#include <string>

#include "platform/engine/scene_object.h"

class ZunChat;
class ZC_FriendSystem;

class ZC_FriendSlot : public Component {
public:
    std::string friendName;  // the request key
    int32_t status = 0;
    std::string shownName;
    Handle<ZC_FriendSystem> FriendSystem;
    void Start() override;
    void AcceptRequest();
    void DeclineRequest();
    void SendDm();
};

class ZC_FriendSystem : public Component {
public:
    Handle<ZunChat> zunChat;
    std::map<std::string, ZC_FriendSlot*> FriendSlots;

    void Start() override;
    void OnEnable() override;
    void GetFriends();
    void AcceptRequest(const std::string& id);
    void DeclineRequest(const std::string& id);
    void SendRequest();
    void AddFriendShowHide();
    void SelectFriendorRequests(bool isFriend);
    void GetFriendrequestnotif();
    SceneObject* Part(const char* name);

private:
    void Push(int32_t kind, const std::string& recipient);
};

// Holds the panel; its list operation does nothing.
class ZC_DirectMessages : public Component {
public:
    Handle<ZunChat> zunChat;
    void GetDirectMessagesList() {}
};
