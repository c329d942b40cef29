#pragma once
// The client's clan panels: UIGuild (members with their live state from the web
// API, the notice, the rank buttons), UIGuildInvite (the pending invitation) and
// ChangeClanName (opened by the rename scroll). Panels never change clan data:
// every change is a command, and they redraw from the local player's Guild.
//
// UIGuild scene settings (paths below the panel): "panel", "nameText",
// "masterText", "currentCapacityText", "maximumCapacityText", "gradeText",
// "lastUpdate", "noticeInput", "noticeEditButton", "noticeSetButton",
// "slotPrefab", "memberContent", "leaveButton", "assistButton", "kickButton",
// "leaderButton", "clanSymbol", "nationImage"; sprite names "Elf", "Ork";
// colours "onlineColor", "offlineColor". A row (UIGuildMemberSlot) has the
// children "onlineStatusImage", "nameText", "levelText", "rankText",
// "classText", "zone", "channel", "selectPlayer" (button) and "Bg".
// UIGuildInvite: "panel", "nameText", "acceptButton", "declineButton".
// ChangeClanName: "oldName", "newName" (inputs), "loading", "changeButton".
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "net/game_types.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class ClanManager;
class Image;
class InputField;
class Player;
class UIText;

// What the clan panels need of the chat and the login road on the client.
namespace ClanClientHooks {
struct Hooks {
    // A chat log line (Chat.AddLogOnlyMessage); unset: the engine log.
    std::function<void(const std::string&)> AddLogOnlyMessage;
    // The account-verification gate; unset: Player.IsActivated.
    std::function<bool(Player&)> IsActivatedTakeAction;
};
Hooks& Current();
void AddLogOnly(const std::string& text);
}  // namespace ClanClientHooks

struct GuildMemberInformations {
    std::string name;
    int32_t rank = 0;
    bool online = false;
    int32_t level = 0;
    std::string playerClass;
    int32_t zone = 0;
    int32_t ch = 0;
};

class UIGuildMemberSlot : public Component {
public:
    UIText* Text(const char* child) const;
    Image* Marker() const;
    Button* selectPlayer() const;
};

class UIGuild : public Component {
public:
    static constexpr float kRefreshSeconds = 5;

    UIGuild() = default;
    explicit UIGuild(const nlohmann::json& settings);
    UIGuild(const UIGuild& other);

    Handle<SceneObject> panel, slotPrefab, memberContent;
    Handle<UIText> nameText, masterText, currentCapacityText, maximumCapacityText, gradeText, lastUpdate;
    Handle<InputField> noticeInput;
    Handle<Button> noticeEditButton, noticeSetButton, leaveButton, assistButton, kickButton, leaderButton;
    Handle<Image> clanSymbol, nationImage;
    std::string Elf = "Elf", Ork = "Ork";
    Color onlineColor{0, 1, 1, 1};
    Color offlineColor{0.5f, 0.5f, 0.5f, 1};
    std::string selectedName;
    Handle<ClanManager> clansManager;
    std::map<std::string, GuildMemberInformations> memberInformations;
    Guild guild;
    float sayac = 0;
    bool Set = false;

    void Awake() override;
    void Update() override;
    void selectName(const std::string& name) { selectedName = name; }
    static int32_t isPlayerInClan(const std::string& memberName, const std::vector<GuildMember>& members);
    // Applies a "/getPlayerInformationsForClan.php" reply.
    void MemberReply(const std::string& reply, const Guild& current);
    static std::string ZoneName(int32_t zone);

private:
    void Redraw(Player& me);
    void RequestMembers(Player& me);
    std::map<std::string, std::string> paths_;
};

class UIGuildInvite : public Component {
public:
    UIGuildInvite() = default;
    explicit UIGuildInvite(const nlohmann::json& settings);
    UIGuildInvite(const UIGuildInvite& other);
    Handle<SceneObject> panel;
    Handle<UIText> nameText;
    Handle<Button> acceptButton, declineButton;
    void Awake() override;
    void Update() override;

private:
    std::map<std::string, std::string> paths_;
};

class ChangeClanName : public Component {
public:
    ChangeClanName() = default;
    explicit ChangeClanName(const nlohmann::json& settings);
    ChangeClanName(const ChangeClanName& other);
    Handle<InputField> oldName, newName;
    Handle<SceneObject> loading;
    void Awake() override;
    void Start() override;
    void ChangeClanNameFunc();

private:
    std::map<std::string, std::string> paths_;
};

// Components and the clients' bodies of the clan calls.
void RegisterClanPanels();
