#pragma once
// The community chat panel (web-based, beside the in-game chat): its user, the channel list,
// the chat areas of channels and conversations, message rows and the loader. Every exchange is
// a request to the game's web API under "/zunchat/" with the player's signed web identity; in
// the login scenes there is none and the panel only reads.
//
// ZunChat children by name: "ChannelsTransform" with the row template "ChannelsObject",
// "DMListParent" with the row template "DMListSlot", "startDmPanel" with "startDmName",
// "GeneralListPanel", "DirectMessageListPanel", "ChatAreaParent" with the area template
// "ChatAreaOrginal", "ChannelsNotification", "DMNotification", "closeButton"; the buttons
// "ChannelsButton" and "DirectMessagesButton" (the two tabs), "StartDmButton" (shows or hides
// "startDmPanel") and "StartDmSend" in that box.
// A channel row (ZC_UIChannelSlot, a button): texts "ChannelName", "Hashtag"; object
// "everyoneNotification".
// An area (ZC_ChatArea): text "ChatHeader"; "MessagesParent" with the row template
// "MessageObject"; input "MessageInput"; buttons "MessageButton", "Deletebutton" and, in the
// message menu "menuShow", "MenuSendDmButton", "MenuReplyButton" and "MenuCopyButton".
// A message row (ZC_MessageSlot): texts "Name", "Message", "Date", "QuotedName"; image
// "QuotedImage"; object "quote".
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Player;
class ZunChat;
class ZC_ChatArea;
class ZC_IsThereNotification;

class ZC_UIChannelSlot : public Component {
public:
    std::string ChannelID, WhoCanSendMessage, shownName;
    Handle<ZunChat> zunchat;
    // The row's button opens its channel or, for a row of the conversation list, its conversation.
    void Start() override;
    void SelectChannel();
    void SelectDMMessage();
    void SetName(const std::string& name);
    void SetNameColor(Color c);
    void ShowMarker(bool on);
};

class ZC_MessageSlot : public Component {
public:
    std::string MessageId, Name, Message, Date;
    bool IsGM = false;
    Handle<ZC_ChatArea> chatArea;

    // A click on the row; linkId is the link under the pointer ("" off a link).
    void OnPointerClick(const std::string& linkId = "");
    static std::string RemoveRichTextTags(const std::string& input);
};

class ZC_ChatArea : public Component {
public:
    std::string ChannelId;
    bool isDMChannel = false;
    std::map<std::string, ZC_MessageSlot*> Messages;
    float LastMessageRefresh = 1;
    int32_t lastId = 0;
    std::map<std::string, Color> UserTypeColorsDic{{"9", Color{1, 0.3f, 0.3f, 1}}, {"2", Color{0.3f, 0.6f, 1, 1}}};
    std::string whoCanSendMessage;
    Color QuotedColor{1, 0.9f, 0.6f, 1};
    Handle<ZunChat> zunChat;
    std::string LastClickedOne, LastClickedOneMessage;

    // Wires the send, delete and menu buttons.
    void Start() override;
    void Update() override;
    void GetMessages();
    void SendMessageVoid();
    void ReplyToUser();
    void CopyTextToClipboard();
    void SendDmToUser();
    void DeleteDM();
    static std::string ConvertUrlsToLinkTags(const std::string& input);

    // Rows under the message list, oldest first.
    std::vector<ZC_MessageSlot*> Rows();
    SceneObject* Part(const char* name);
    bool pollInFlight = false;

private:
    void ShowMessage(const struct ZunChatMessage& m);
    void RefreshInput();
};

class ZunChat : public Component {
public:
    ZunChat() = default;
    explicit ZunChat(const nlohmann::json& settings);
    Color ChannelSelectedColor = Color::white(), ChannelDeselectedColor{0.6f, 0.6f, 0.6f, 1};
    std::map<std::string, ZC_UIChannelSlot*> ChannelSlots;
    std::map<std::string, ZC_ChatArea*> ChatAreas;
    std::map<std::string, ZC_UIChannelSlot*> DirectMessageSlots;
    bool UserSetted = false;
    Player* player = nullptr;
    bool CanSendMessage = false;
    std::string UserType, Username;
    Handle<ZC_IsThereNotification> IsThereNotification;

    // Wires the tab buttons and the new-conversation box's buttons.
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void SetUser(const std::string& username, const std::string& account, const std::string& server);
    void GetChannels();
    void SelectGeneral(bool isChannels);
    void SelectChannel(const std::string& channelId);
    void SelectDM(const std::string& partner);
    // The conversation list ("DMListParent" with the row template "DMListSlot").
    void GetDirectMessages();
    // The box "startDmPanel" with the input "startDmName".
    void StartDMViaPanel();
    void StartDmShowHide();
    ZC_ChatArea& GetChatArea(const std::string& channelId, bool isDMChannel);
    void HideAllAreas();
    SceneObject* Part(const char* name);
    // The server part of user names: the preference "channelName" without its last character.
    static std::string ServerName();

private:
    bool channelsInFlight_ = false;
};

class ZC_Loader : public Component {
public:
    ZC_Loader() = default;
    explicit ZC_Loader(const nlohmann::json& settings);
    std::string ZunChatTemplate;  // the panel's object template
    Handle<ZunChat> ZunChatLoaded;
    Handle<ZC_IsThereNotification> isThereNotification;
    bool OnEnterance = false;
    void Start() override;
    void ShowChat();
};

void RegisterZunChatComponents();
