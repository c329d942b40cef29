#pragma once
// The friend list panel: friends with their map and online state, friend
// requests with accept and refuse, a request by name, delete, and a private
// message window or a party invitation for the chosen friend. Friendships
// live in the web API; every call carries the signed web identity.
//
// Scene settings (paths below the panel or object names): "RequestListGO",
// "AddNewGO", "ListParent", "ListSlot" (row template, kept inactive),
// "RequestListParent", "friendName" (input field), and the buttons
// "sendButton", "deleteButton", "pmButton", "inviteButton", "requestsButton".
// A row (UIFriendListSlot on the template's root, a Button there for the
// click) has the children "onlineImage", "characterName", "map", "back",
// "yesNo" (with "yes" and "no" buttons) and "location".
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class UIFriendList;
class UIText;
class InputField;

class UIFriendListSlot : public Component {
public:
    Handle<UIFriendList> friendList;
    void Start() override;
    void Clicked();
    void Accept();
    void Refuse();
    std::string Name() const;
    SceneObject* Part(const char* path) const;
};

class UIFriendList : public Component {
public:
    UIFriendList() = default;
    explicit UIFriendList(const nlohmann::json& settings);
    UIFriendList(const UIFriendList& other);

    Handle<SceneObject> RequestListGO, AddNewGO, ListParent, ListSlot, RequestListParent;
    Handle<InputField> friendName;
    std::vector<Handle<UIFriendListSlot>> slots;
    Color Online{0, 1, 0, 1};
    Color Offline{0.5f, 0.5f, 0.5f, 1};
    std::optional<std::string> serverName;
    std::string username;
    std::string selectedFriend;

    void Awake() override;
    void Start() override;
    void OnEnable() override;

    void GetFriendListVoid();
    void GetFriendRequestListVoid();
    void AcceptFriendRequestListVoid(int32_t accepted, const std::string& toUser);
    void SendFriendRequest();
    void DeleteFriend();
    void FriendSelected(const std::string& name);
    void SendPM();
    void InviteParty();
    static std::string GetMapName(int32_t zone, int32_t ch);

    // The replies, as the routines apply them.
    void RebuildFriends(const std::string& reply);
    void RebuildRequests(const std::string& reply);

private:
    void ComputeNames();
    std::map<std::string, std::string> paths_;
    bool started_ = false;
};

void RegisterFriendListComponents();
