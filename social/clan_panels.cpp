/*
 * Runs the client's clan windows: the member panel, the invitation box and the rename panel, plus
 * the bodies of three calls from the server. The panels read the local player's state, redraw from
 * it and send button clicks back as commands, so a change shows once the player's state has
 * changed. The member panel also merges in web data about level, zone and presence, requested on a
 * timer and kept by member name. Awake must resolve the scene paths first; a widget that is not
 * found stays null and is skipped.
 */
#include "social/clan_panels.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/extensions.h"
#include "foundation/panels.h"
#include "foundation/popup_manager.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "platform/engine/dates.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/cape_manager.h"
#include "social/clan_manager.h"
#include "social/clan_symbol.h"
#include "social/guild.h"
#include "social/web_identity.h"

namespace ClanClientHooks {
// One shared set of hooks; callers test a hook before use and have a fallback for an unset one.
Hooks& Current() {
    static Hooks h;
    return h;
}
void AddLogOnly(const std::string& text) {
    if (auto& f = Current().AddLogOnlyMessage) f(text);
    else Log::Info("chat: " + text);
}
}  // namespace ClanClientHooks

namespace {

// The constructor reads these keys and Awake looks them up by the same text. A key used in Awake
// but absent here would resolve to null.
const char* kGuildRefs[] = {"panel",        "nameText",       "masterText",      "currentCapacityText",
                            "maximumCapacityText", "gradeText", "lastUpdate",   "noticeInput",
                            "noticeEditButton", "noticeSetButton", "slotPrefab", "memberContent",
                            "leaveButton",  "assistButton",   "kickButton",      "leaderButton",
                            "clanSymbol",   "nationImage"};

std::map<std::string, std::string> ReadPaths(const nlohmann::json& j, std::initializer_list<const char*> keys) {
    std::map<std::string, std::string> out;
    for (const char* k : keys) out[k] = Json::GetString(j, k);
    return out;
}

// Null for an unknown key or an empty path, so an optional widget may be left out of the scene
// settings.
SceneObject* Ref(const Component& c, const std::map<std::string, std::string>& paths, const char* key) {
    auto it = paths.find(key);
    return it == paths.end() || it->second.empty() ? nullptr : FindSceneReference(c, it->second);
}

// Null as well when the object exists but has no component of type T.
template <class T> T* RefC(const Component& c, const std::map<std::string, std::string>& paths, const char* key) {
    SceneObject* o = Ref(c, paths, key);
    return o ? o->GetComponent<T>() : nullptr;
}

// A rank other than 1 or 2, such as 0, is shown as "Member".
const char* RankName(int32_t rank) {
    switch (rank) {
        case 1: return "Vice";
        case 2: return "Master";
        default: return "Member";
    }
}

// An empty text counts as blank. The cast is needed because isspace is undefined for negative
// values, which the bytes of accented letters can be where char is signed.
bool Blank(const std::string& s) {
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}


void SetText(UIText* t, const std::string& s) {
    if (t) t->SetText(s);
}

// Takes a null button, so callers can pass a lookup result straight in.
void Bind(Button* b, std::function<void()> fn) {
    if (b) Extensions::SetListener(b->onClick, std::move(fn));
}


}  // namespace

// --- member row ---

UIText* UIGuildMemberSlot::Text(const char* child) const {
    // Looked up by child name on each call; null when the row lacks the child or the child has no
    // text. The two lookups below follow the same rule.
    Transform* t = transform().Find(child);
    return t ? t->sceneObject().GetComponent<UIText>() : nullptr;
}

Image* UIGuildMemberSlot::Marker() const {
    Transform* t = transform().Find("onlineStatusImage");
    return t ? t->sceneObject().GetComponent<Image>() : nullptr;
}

Button* UIGuildMemberSlot::selectPlayer() const {
    Transform* t = transform().Find("selectPlayer");
    return t ? t->sceneObject().GetComponent<Button>() : nullptr;
}

// --- clan panel ---

UIGuild::UIGuild(const nlohmann::json& j) {
    // Only paths are kept here; the objects are looked up in Awake. Sprite names and colours keep
    // their defaults when a setting is absent or does not parse.
    for (const char* k : kGuildRefs) paths_[k] = Json::GetString(j, k);
    Elf = Json::GetString(j, "Elf", Elf);
    Ork = Json::GetString(j, "Ork", Ork);
    if (auto c = Color::ParseHtml(Json::GetString(j, "onlineColor"))) onlineColor = *c;
    if (auto c = Color::ParseHtml(Json::GetString(j, "offlineColor"))) offlineColor = *c;
}

// Copies settings and paths but no handles, so a copied panel finds its own widgets in its own
// Awake.
UIGuild::UIGuild(const UIGuild& o)
    : Component(o), Elf(o.Elf), Ork(o.Ork), onlineColor(o.onlineColor), offlineColor(o.offlineColor), paths_(o.paths_) {}

void UIGuild::Awake() {
    panel = Ref(*this, paths_, "panel");
    slotPrefab = Ref(*this, paths_, "slotPrefab");
    memberContent = Ref(*this, paths_, "memberContent");
    nameText = RefC<UIText>(*this, paths_, "nameText");
    masterText = RefC<UIText>(*this, paths_, "masterText");
    currentCapacityText = RefC<UIText>(*this, paths_, "currentCapacityText");
    maximumCapacityText = RefC<UIText>(*this, paths_, "maximumCapacityText");
    gradeText = RefC<UIText>(*this, paths_, "gradeText");
    lastUpdate = RefC<UIText>(*this, paths_, "lastUpdate");
    noticeInput = RefC<InputField>(*this, paths_, "noticeInput");
    noticeEditButton = RefC<Button>(*this, paths_, "noticeEditButton");
    noticeSetButton = RefC<Button>(*this, paths_, "noticeSetButton");
    leaveButton = RefC<Button>(*this, paths_, "leaveButton");
    assistButton = RefC<Button>(*this, paths_, "assistButton");
    kickButton = RefC<Button>(*this, paths_, "kickButton");
    leaderButton = RefC<Button>(*this, paths_, "leaderButton");
    clanSymbol = RefC<Image>(*this, paths_, "clanSymbol");
    nationImage = RefC<Image>(*this, paths_, "nationImage");
    // Edit mode is the input's interactable state; it starts off.
    if (InputField* in = noticeInput.Get()) {
        // Redraw reads this state to tell whether a notice is being edited, so no separate flag is
        // kept.
        in->SetInteractable(false);
        in->SetCharacterLimit(GuildRules::NoticeMaxLength);
    }
}

// The member's rank, or -1 when the name is not in the list. The comparison is exact, including
// case.
int32_t UIGuild::isPlayerInClan(const std::string& memberName, const std::vector<GuildMember>& members) {
    for (const GuildMember& m : members)
        if (m.name == memberName) return static_cast<int32_t>(m.rank);
    return -1;
}

// A number without a name, such as 4, gives an empty text, and Redraw then leaves the zone field
// as it was.
std::string UIGuild::ZoneName(int32_t zone) {
    switch (zone) {
        case 0: return "Dizedaro";
        case 1: return "Averd-G\xC3\xA2h";
        case 2: return "Zerararo";
        case 3: return "EMC";
        case 5: return "Vuvoda";
        case 6: return "EventZone";
        default: return {};
    }
}

// The reply is checked against the guild the local player has when it arrives, not the one at the
// time of the request. A panel or player that is gone by then ends it quietly.
void UIGuild::RequestMembers(Player& me) {
    WebForm f;
    f.AddField("clan", me.guildName.Get());
    Handle<UIGuild> self(this);
    WebApi::Post("/getPlayerInformationsForClan.php", std::move(f), [self](bool ok, const std::string& reply) {
        UIGuild* g = self.Get();
        Player* p = Utils::ClientLocalPlayer();
        if (!g || !ok || !p) return;
        g->MemberReply(reply, p->guild);
    });
}

// Records are split by "|" and fields by "/": name, online, level, class, zone, channel.
// "name1/1/60/Mage/0/2" is stored as online, level 60, class "Mage", zone 0 and channel 2. The
// update time is set before the records are read, so it marks the arrival of a reply and not its
// content.
void UIGuild::MemberReply(const std::string& replyIn, const Guild& current) {
    SetText(lastUpdate.Get(), "Last Update: " + Dates::Format(Dates::Now(), Dates::kClock, Dates::Zone::Local));
    std::string reply = replyIn;
    if (reply.rfind("\xEF\xBB\xBF", 0) == 0) reply.erase(0, 3);
    const std::vector<GuildMember> none;
    // A guild without a member list is treated as empty, so each record is then skipped as a
    // stranger.
    const std::vector<GuildMember>& members = current.members ? *current.members : none;
    for (const std::string& record : ClanWeb::Split(reply, '|')) {
        // A "|" at the end leaves an empty last piece, which is passed over here.
        if (record.size() < 3) continue;
        std::vector<std::string> f = ClanWeb::Split(record, '/');
        // A record with too few fields or a bad number ends the reading; the records before it
        // stay stored.
        if (f.size() < 6) return;
        auto level = ClanWeb::Decimal(f[2]), zone = ClanWeb::Decimal(f[4]), ch = ClanWeb::Decimal(f[5]);
        if (!level || !zone || !ch) return;
        const int32_t rank = isPlayerInClan(f[0], members);
        // Names outside the guild are not stored. Those who leave later keep their entry, but
        // Redraw goes by the guild's own list and no longer looks them up.
        if (rank == -1) continue;
        GuildMemberInformations& info = memberInformations[f[0]];
        info.name = f[0];
        info.rank = rank;
        // Anything but "0" counts as online.
        info.online = f[1] != "0";
        info.level = *level;
        info.playerClass = f[3];
        info.zone = *zone;
        info.ch = *ch;
    }
}

void UIGuild::Update() {
    Player* me = Utils::ClientLocalPlayer();
    if (!me) return;
    // Looked up until found, since the clan manager may appear after this panel.
    if (!clansManager.Get()) clansManager = ClanManager::Find();
    // The grade is requested once per panel, on the first frame that has a local player, with the
    // clan name of that frame.
    if (!Set) {
        Set = true;
        WebForm f;
        f.AddField("clan", me->guildName.Get());
        Handle<UIGuild> self(this);
        WebApi::Post("/getClanGrade.php", std::move(f), [self](bool ok, const std::string& reply) {
            if (UIGuild* g = self.Get(); g && ok) SetText(g->gradeText.Get(), reply);
        });
    }
    // The timer also runs while the panel is hidden, so the member data is there when it opens.
    // Players without a clan send no request.
    if (!me->guildName.Get().empty()) {
        sayac += Time::deltaTime();
        if (sayac > kRefreshSeconds) {
            sayac = 0;
            RequestMembers(*me);
        }
    }
    // A hidden or missing panel skips the redraw, which is the costly part of a frame.
    if (!panel.Get() || !panel->activeInHierarchy()) return;
    Redraw(*me);
}

void UIGuild::Redraw(Player& me) {
    // The texts, the rules and the rows below work from this one copy, so they agree with each
    // other within a redraw.
    guild = me.guild;
    const std::string own = me.entityName();
    // A missing member list counts as 0, which also keeps the row loop from reading through a null
    // pointer.
    const int32_t count = guild.members ? static_cast<int32_t>(guild.members->size()) : 0;
    SetText(nameText.Get(), me.guildName.Get());
    SetText(masterText.Get(), GuildRules::MasterName(guild));
    SetText(currentCapacityText.Get(), std::to_string(count));
    SetText(maximumCapacityText.Get(), std::to_string(GuildRules::Capacity));

    InputField* in = noticeInput.Get();
    const bool canNotify = GuildRules::CanNotify(guild, own);
    const bool editing = in && in->interactable();
    if (Button* b = noticeEditButton.Get()) {
        // Edit and set exclude each other: the first needs edit mode off, the second needs it on.
        b->SetInteractable(canNotify && !editing);
        Bind(b, [this] {
            if (InputField* i = noticeInput.Get()) i->SetInteractable(true);
        });
    }
    if (Button* b = noticeSetButton.Get()) {
        // The set button also waits until the player's next risky action time has been reached.
        b->SetInteractable(canNotify && editing && Time::time() >= me.nextRiskyActionTime.Get());
        Handle<Player> hp(me);
        Bind(b, [this, hp] {
            InputField* i = noticeInput.Get();
            Player* p = hp.Get();
            if (!i || !p) return;
            // Edit mode ends whether or not the text is sent. Blank and unchanged texts cost no
            // command.
            i->SetInteractable(false);
            const std::string text = i->text();
            if (!text.empty() && !Blank(text) && text != p->guild.notice)
                PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdSetGuildNotice", text);
        });
    }
    // Outside edit mode the field follows the guild's notice. During editing it is left alone, or
    // each redraw would overwrite what the user types.
    if (in && !in->interactable()) in->SetTextWithoutNotify(guild.notice);

    // A click can come after the player object is gone, so the handlers below hold a handle and
    // test it.
    Handle<Player> hp(me);
    if (Button* b = leaveButton.Get()) {
        b->SetInteractable(GuildRules::CanLeave(guild, own));
        Bind(b, [hp] {
            if (Player* p = hp.Get()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdLeaveGuild");
        });
    }
    // Builds a click handler for a command about the selected member. The name is read at the
    // click and not at binding, so the latest selection counts.
    auto named = [this, hp](const char* cmd) {
        return [this, hp, cmd] {
            if (Player* p = hp.Get()) PlayerCalls::SendCommand(*p, PlayerComp::Player, cmd, selectedName);
        };
    };
    if (Button* b = kickButton.Get()) {
        // The rule is asked again on each redraw with the current selection, so the button follows
        // a change of selection or rank.
        b->SetInteractable(GuildRules::CanKick(guild, own, selectedName));
        Bind(b, named("CmdGuildKick"));
    }
    // Promotion and handing over the lead depend on mastership alone here; the selection does not
    // enter into it.
    const bool master = own == GuildRules::MasterName(guild);
    if (Button* b = assistButton.Get()) {
        b->SetInteractable(master);
        Bind(b, named("CmdGuildPromote"));
    }
    if (Button* b = leaderButton.Get()) {
        b->SetInteractable(master);
        Bind(b, named("CmdGuildMakeLeader"));
    }

    // The number of rows is adjusted before the rows are read below, because member i is drawn
    // into row i.
    if (SceneObject* prefab = slotPrefab.Get(); prefab && memberContent.Get())
        UIUtils::BalancePrefabs(*prefab, count, memberContent->transform());

    if (ClanManager* m = clansManager.Get(); m && clanSymbol.Get()) {
        auto it = m->Clans.find(me.guildName.Get());
        // The picture arrives after the clan's entry, so the sprite name is tested as well; until
        // it is set, the image keeps its present sprite.
        if (it != m->Clans.end() && it->second.symbol != "yok" && !it->second.symbolSprite.empty())
            clanSymbol->SetSprite(it->second.symbolSprite);
    }
    // Nation 1 shows the Elf sprite and any other value the Ork one.
    if (Image* n = nationImage.Get()) n->SetSprite(me.nation.Get() == 1 ? Elf : Ork);

    if (!memberContent.Get()) return;
    const auto& rows = memberContent->transform().children();
    // Bounded by both counts, so a shortage of rows leaves members undrawn instead of reading past
    // the end.
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(rows.size()); ++i) {
        auto* slot = rows[static_cast<size_t>(i)]->sceneObject().GetComponent<UIGuildMemberSlot>();
        if (!slot) continue;
        const GuildMember& m = (*guild.members)[static_cast<size_t>(i)];
        UIText* name = slot->Text("nameText");
        UIText* level = slot->Text("levelText");
        UIText* rank = slot->Text("rankText");
        UIText* cls = slot->Text("classText");
        UIText* zone = slot->Text("zone");
        UIText* channel = slot->Text("channel");
        SetText(name, m.name);
        auto info = memberInformations.find(m.name);
        const bool known = info != memberInformations.end();
        // A member without web data is coloured as offline.
        const Color c = known && info->second.online ? onlineColor : offlineColor;
        if (Image* marker = slot->Marker()) marker->SetColor(c);
        for (UIText* t : {name, level, rank, cls, zone, channel})
            if (t) t->SetColor(c);
        // With web data the row shows the stored values. Otherwise the rank comes from the guild
        // itself, and the rest is emptied or dashed, so a reused row does not keep another
        // member's values.
        if (known) {
            SetText(level, std::to_string(info->second.level));
            SetText(rank, RankName(info->second.rank));
            SetText(cls, info->second.playerClass);
            if (std::string z = ZoneName(info->second.zone); !z.empty()) SetText(zone, z);
            // Channels count from 0 in the data and from 1 on screen, so 0 is shown as "1".
            // Widening comes before the addition.
            SetText(channel, std::to_string(static_cast<int64_t>(info->second.ch) + 1));
        } else {
            SetText(level, "");
            SetText(rank, RankName(static_cast<int32_t>(m.rank)));
            SetText(cls, "");
            SetText(zone, "-");
            SetText(channel, "-");
        }
        // The handler gets its own copy, because m refers into the guild copy that the next redraw
        // replaces.
        const std::string memberName = m.name;
        Bind(slot->selectPlayer(), [this, memberName] { selectName(memberName); });
    }
}

// --- invitation box ---

UIGuildInvite::UIGuildInvite(const nlohmann::json& j)
    : paths_(ReadPaths(j, {"panel", "nameText", "acceptButton", "declineButton"})) {}
// The paths alone are copied; the copy resolves its own widgets in Awake.
UIGuildInvite::UIGuildInvite(const UIGuildInvite& o) : Component(o), paths_(o.paths_) {}

void UIGuildInvite::Awake() {
    panel = Ref(*this, paths_, "panel");
    nameText = RefC<UIText>(*this, paths_, "nameText");
    acceptButton = RefC<Button>(*this, paths_, "acceptButton");
    declineButton = RefC<Button>(*this, paths_, "declineButton");
}

// Shows or hides the box from the synced inviter name on each frame, so accepting or declining
// need not close it: it closes when that name becomes empty.
void UIGuildInvite::Update() {
    Player* me = Utils::ClientLocalPlayer();
    if (!me || !panel.Get()) return;
    const std::string from = me->guildInviteFrom.Get();
    if (from.empty()) {
        panel->SetActive(false);
        return;
    }
    panel->SetActive(true);
    SetText(nameText.Get(), from);
    Handle<Player> hp(me);
    Bind(acceptButton.Get(), [hp] {
        Player* p = hp.Get();
        if (!p) return;
        // The hook, when set, decides in place of the player's IsActivated flag. If the answer is
        // no, the click sends nothing. Declining below has no such condition.
        auto& gate = ClanClientHooks::Current().IsActivatedTakeAction;
        if (gate ? gate(*p) : p->IsActivated)
            PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdGuildInviteAccept");
    });
    Bind(declineButton.Get(), [hp] {
        if (Player* p = hp.Get()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdGuildInviteDecline");
    });
}

// --- rename panel ---

ChangeClanName::ChangeClanName(const nlohmann::json& j)
    : paths_(ReadPaths(j, {"oldName", "newName", "loading", "changeButton"})) {}
ChangeClanName::ChangeClanName(const ChangeClanName& o) : Component(o), paths_(o.paths_) {}

void ChangeClanName::Awake() {
    oldName = RefC<InputField>(*this, paths_, "oldName");
    newName = RefC<InputField>(*this, paths_, "newName");
    loading = Ref(*this, paths_, "loading");
    // The listener is added once here, as the handler looks up the player at each click and needs
    // no rebinding.
    if (Button* b = RefC<Button>(*this, paths_, "changeButton")) b->onClick.AddListener([this] { ChangeClanNameFunc(); });
}

// Fills in the current clan name once; it does not follow later changes.
void ChangeClanName::Start() {
    if (Player* me = Utils::ClientLocalPlayer(); me && oldName.Get()) oldName->SetText(me->guildName.Get());
}

// Sends the typed name unchecked, or an empty text when the input is missing, and shows the wait
// popup without waiting for an answer.
void ChangeClanName::ChangeClanNameFunc() {
    Player* me = Utils::ClientLocalPlayer();
    if (!me) return;
    PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdClanNameChange", newName.Get() ? newName->text() : std::string());
    if (PopupManager* pm = PopupManager::Instance()) pm->ShowPopup("please_wait");
}

// --- client bodies ---

namespace {

// Follows a paid cape: the shop panel is reached through the clan manager, or by a search of the
// scene when there is no manager.
void TargetUpdateCapeClient(Player&, int32_t textureIndex) {
    if (ClanManager* m = ClanManager::Find()) m->UpdateClanCape(textureIndex);
    else if (CapeManager* c = Scene::FindComponent<CapeManager>(true)) c->UpdateCapeFunct(textureIndex);
}

// Finishes the upload on the recorded symbol panel; without one, nothing happens.
void TargetUploadSymbolClient(Player&) {
    if (ClanSymbol* s = ClanSymbol::Recorded().Get()) s->UploadSymbolFinish();
}

void TargetPleaseWaitClanChangeClient(Player&) {
    // The panel may be loaded late, so the panel loader is asked first and the scene is searched
    // when that gives no component.
    SceneObject* o = LateLoadPanels::Instance() ? LateLoadPanels::Instance()->GetPanel("ClanNameChange") : nullptr;
    ChangeClanName* c = o ? o->GetComponent<ChangeClanName>() : nullptr;
    if (!c) c = Scene::FindComponent<ChangeClanName>(true);
    if (c && c->loading.Get()) c->loading->SetActive(true);
}

}  // namespace

// Has to run on the client before the server's three calls arrive. The test on "UIGuild" stands
// for all four components registered under it, so a new one belongs inside the same block.
void RegisterClanPanels() {
    if (!Scene::IsRegistered("UIGuild")) {
        Scene::RegisterComponent<UIGuild>("UIGuild");
        Scene::RegisterComponent<UIGuildMemberSlot>("UIGuildMemberSlot");
        Scene::RegisterComponent<UIGuildInvite>("UIGuildInvite");
        Scene::RegisterComponent<ChangeClanName>("ChangeClanName");
    }
    RegisterClanManagerComponents();
    RegisterCapeManagerComponents();
    RegisterClanSymbolComponents();
    PlayerCalls::Client(PlayerComp::Player, "TargetUpdateCape", &TargetUpdateCapeClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetUploadSymbol", &TargetUploadSymbolClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetPleaseWaitClanChange", &TargetPleaseWaitClanChangeClient);
}
