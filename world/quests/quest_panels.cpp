/*
 * Builds the client's quest panels in code and turns their button presses into quest commands. The
 * panels read the local player's synchronized list through the PlayerQuests predicates and do not
 * write it; a Send function asks for the change, and a later refresh shows the result. UINpcQuest
 * is the shared detail view: the NPC list, the active quest panel, the quest book and the new
 * quest offer each create their own and fill it through Fill. Where a reward must be chosen, the
 * pressed slot reports to its owner, which keeps the index for the command. QuestNoticeUI compares
 * the list with its own earlier copy to announce progress.
 */
#include "world/quests/quest_panels.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "foundation/utils.h"
#include "items/npc_shop_panels.h"
#include "net/fast_sync.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "world/npcs/npc_behaviour.h"
#include "world/quests/player_quests.h"
#include "world/spawning/spawning.h"
#include "platform/nav/navmesh.h"

using nlohmann::json;

// One shared set of hooks, created on first use. A hook that is set replaces the default action of
// its Send function or popup; an empty one leaves the default in place.
QuestClientCommands& QuestClientCommands::Current() {
    static QuestClientCommands c;
    return c;
}
void QuestClientCommands::ResetForTests() { Current() = {}; }

namespace {

QuestClientCommands& Cmds() { return QuestClientCommands::Current(); }

void SendAccept(Player& p, int32_t i) {
    // A set hook takes the call over completely, and no command is sent. The same pattern holds
    // for the other Send functions, whose command names must equal those bound in
    // PlayerQuests::Register.
    if (Cmds().AcceptQuest) return Cmds().AcceptQuest(p, i);
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdAcceptQuest", i);
}
void SendAcceptWithoutNpc(Player& p, const std::string& n) {
    if (Cmds().AcceptQuestWithoutNpc) return Cmds().AcceptQuestWithoutNpc(p, n);
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdAcceptQuestWithoutNpc", n);
}
void SendDecline(Player& p, const std::string& n) {
    if (Cmds().DeclineQuest) return Cmds().DeclineQuest(p, n);
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdDeclineQuest", n);
}
void SendComplete(Player& p, int32_t i, int32_t r) {
    if (Cmds().CompleteQuest) return Cmds().CompleteQuest(p, i, r);
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdCompleteQuest", i, r);
}
void SendCompleteWithoutNpc(Player& p, const std::string& n, int32_t r) {
    if (Cmds().CompleteQuestWithoutNpc) return Cmds().CompleteQuestWithoutNpc(p, n, r);
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdCompleteQuestWithoutNpc", n, r);
}
void Popup(const std::string& key) {
    if (Cmds().Popup) return Cmds().Popup(key);
    // Without a hook and without a PopupManager the message is dropped.
    if (PopupManager* pm = PopupManager::Instance()) pm->ShowPopup(key);
}

// A field of a template's monster component ("" when there is none).
std::string MonsterField(const std::string& templateName, const char* field) {
    // Reads the template's settings and not a live monster, so it also answers for a kind that has
    // not spawned. A field that is not a string counts as absent.
    const json* t = Scene::TemplateSettings(templateName);
    if (!t || !t->contains("components")) return {};
    for (const json& c : (*t)["components"])
        if (c.value("type", "") == "Monster" && c.contains(field) && (*c.find(field)).is_string())
            return c[field].get<std::string>();
    return {};
}

// The route to the quest's hunting ground, or the popup that there is none here.
void RouteToHuntingGround(Player& p, const ScriptableQuest& q) {
    // A quest with neither a kill nor a gather goal has no hunting ground, so nothing happens, not
    // even the popup.
    if (q.killAmount <= 0 && q.gatherAmount <= 0) return;
    std::optional<Vector3> at = QuestPanels::HuntingGround(q);
    if (!at) return Popup("no_monster_in_this_map");
    NavMeshHit hit;
    // The spawn point may lie off the walkable mesh, so it is moved to the sampled point; if none
    // is found, the raw position is used.
    if (NavMesh::SamplePosition(*at, hit, 100.0f, 1)) at = hit.position;
    // Drawing the route is left to the hook; without one the position found is not used.
    if (Cmds().ShowRoute) Cmds().ShowRoute(p, *at);
}

json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
SceneObject& Group(Transform& parent, const std::string& name, Vector2 pos = {}, Vector2 size = {400, 400}) {
    return Scene::CreateFromJson({{"name", name}, {"components", json::array({Rect(pos, size)})}}, &parent);
}
UIText& Label(Transform& parent, const std::string& name, Vector2 pos = {}, Vector2 size = {300, 40}) {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", name}, {"components", json::array({Rect(pos, size), {{"type", "Text"}, {"text", ""}}})}}, &parent);
    return *o.GetComponent<UIText>();
}
// The button gets a child named "Text" that takes no raycasts, so a press on the caption reaches
// the button itself.
Button& MakeButton(Transform& parent, const std::string& name, Vector2 pos = {}, Vector2 size = {300, 50}) {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", name},
         {"components", json::array({Rect(pos, size), {{"type", "Image"}}, {{"type", "Button"}}})},
         {"children",
          json::array({{{"name", "Text"},
                        {"components", json::array({Rect({0, 0}, size), {{"type", "Text"}, {"text", ""}, {"raycastTarget", false}}})}}})}},
        &parent);
    return *o.GetComponent<Button>();
}
// Looks at direct children only and returns the first text, or null when there is none.
UIText* TextOf(Component& c) {
    for (Transform* k : c.transform().children())
        if (auto* t = k->sceneObject().GetComponent<UIText>()) return t;
    return nullptr;
}
void ClearChildren(SceneObject& o, const std::string& keep = "") {
    // Works on a copy of the child list, because destroying a child takes it out of the parent's
    // own. A name that merely contains the keep text is spared, and an empty keep text spares
    // nothing.
    std::vector<Transform*> kids = o.transform().children();
    for (Transform* c : kids)
        if (keep.empty() || c->sceneObject().name().find(keep) == std::string::npos) Scene::DestroyImmediate(c->sceneObject());
}
// Makes the parent hold exactly n buttons, reusing the ones it has.
std::vector<Button*> Balance(SceneObject& parent, size_t n, const std::string& prefix) {
    std::vector<Button*> out;
    std::vector<Transform*> kids = parent.transform().children();
    for (size_t i = 0; i < kids.size(); ++i) {
        // Reused buttons keep their old caption and listeners, so the caller has to set both anew.
        if (i < n) out.push_back(kids[i]->sceneObject().GetComponent<Button>());
        else Scene::DestroyImmediate(kids[i]->sceneObject());
    }
    // Position and name follow from the number already there: with three buttons kept and five
    // wanted, the new ones are numbered 3 and 4 and sit at -180 and -240.
    while (out.size() < n)
        out.push_back(&MakeButton(parent.transform(), prefix + std::to_string(out.size()), {0, -60.0f * out.size()}));
    return out;
}

std::string ItemText(const ScriptableItem& item) { return Dil::Get(item.name); }
std::string ItemTextOr(const ScriptableItem& item, const std::string& fallback) {
    std::string t = Dil::Get(item.name);
    // Getting the key itself back is taken as a sign that there is no translation, and the
    // fallback is used instead.
    return t == item.name ? fallback : t;
}

}  // namespace

namespace QuestPanels {

std::optional<Vector3> HuntingGround(const ScriptableQuest& q) {
    std::string monsterId, questItem;
    // A kill goal goes before a gather goal. The target's name is turned into its MonsterID, so a
    // spawn point using another template with the same id matches as well.
    if (q.killAmount > 0) monsterId = MonsterField(q.killTarget, "MonsterID");
    else if (q.gatherAmount > 0 && q.gatherItem) questItem = q.gatherItem->name;
    else return std::nullopt;
    for (MobEditor* m : Scene::FindComponents<MobEditor>(true)) {
        if (!m || m->SpawnMonster.empty()) continue;
        // An empty id must not match: templates without a MonsterID also yield an empty string,
        // and the first of them would pass for the hunting ground. For a gather quest the
        // monster's QuestItem is compared with the item's name.
        const bool hit = q.killAmount > 0 ? !monsterId.empty() && MonsterField(m->SpawnMonster, "MonsterID") == monsterId
                                          : MonsterField(m->SpawnMonster, "QuestItem") == questItem;
        if (hit) return m->transform().position();
    }
    return std::nullopt;
}

// Turns a quest name into its text key by lowering the case, changing spaces to underscores and
// the dotless i to a plain one: "Wolf Hunt" becomes "wolf_hunt".
std::string QuestKey(const std::string& name) {
    std::string key = Text::ToLower(name);
    std::string out;
    for (char c : key) out += c == ' ' ? '_' : c;
    std::string done;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "\xC4\xB1") == 0) {  // dotless i
            done += 'i';
            // The letter takes two bytes in UTF-8, so its second byte is skipped; copied on its
            // own it would leave a broken character in the key.
            ++i;
        } else {
            done += out[i];
        }
    }
    return done;
}
std::string QuestText(const std::string& name) { return Dil::Get(QuestKey(name), ""); }

std::string Grouped(int64_t value) { return GroupedDigits(value); }

void SortForList(std::vector<const ScriptableQuest*>& quests) {
    std::stable_sort(quests.begin(), quests.end(), [](auto* a, auto* b) {
        // Higher levels come first and equal levels go by name, so levels 1, 5 and 5 are listed as
        // 5, 5 and 1.
        if (a->requiredLevel != b->requiredLevel) return a->requiredLevel > b->requiredLevel;
        return a->name < b->name;
    });
}

}  // namespace QuestPanels

using QuestPanels::Grouped;
using QuestPanels::QuestText;

// --- slots and the detail view ---

void QuestCollectItemSlot::SelectMe() {
    // Goal, experience and coin slots are not reward items, and the slots of an offer get no
    // owner, so pressing those does nothing.
    if (isRewardItem && owner) owner->SlotPressed(*this);
}

void MarkRewardChoice(const std::vector<QuestCollectItemSlot*>& slots, int32_t index) {
    // Every slot is painted on each call, which also takes the mark off the reward chosen before.
    for (QuestCollectItemSlot* s : slots) {
        const bool chosen = s->itemIndex == index && s->isRewardItem;
        if (s->ItemIcon) s->ItemIcon->SetColor(chosen ? Color{0.5f, 0.5f, 0.5f, 1} : Color::white());
        if (s->ItemName) s->ItemName->SetColor(chosen ? Color::red() : Color::white());
    }
}

UINpcQuest& UINpcQuest::Create(Transform& parent, const std::string& name) {
    SceneObject& root = Group(parent, name);
    auto& d = root.AddComponent<UINpcQuest>();
    d.collectArea = &Group(root.transform(), "collectArea", {-100, 0});
    d.rewardArea = &Group(root.transform(), "rewardArea", {100, 0});
    d.questDesc = &Label(root.transform(), "questDesc", {0, 150}, {600, 120});
    // The buttons sit below five slot rows (60 apart), so that no slot lies under a button.
    d.giveUpButton = &MakeButton(root.transform(), "giveUpButton", {0, -330});
    d.giveUpButtonText = TextOf(*d.giveUpButton);
    d.CompleteQuestButton = &MakeButton(root.transform(), "CompleteQuestButton", {0, -390});
    d.goToMissionButton = &MakeButton(root.transform(), "goToMissionButton", {330, -330});
    // The view starts hidden; its owner fills it first and then switches it on.
    root.SetActive(false);
    return d;
}

void UINpcQuest::ClosePanel() { sceneObject().SetActive(false); }

std::vector<QuestCollectItemSlot*> UINpcQuest::Slots(SceneObject& area) const {
    std::vector<QuestCollectItemSlot*> out;
    for (Transform* c : area.transform().children())
        if (auto* s = c->sceneObject().GetComponent<QuestCollectItemSlot>()) out.push_back(s);
    return out;
}

// Rebuilds both areas from the definition and returns the reward item slots only, in the
// definition's order. The old slots are destroyed first, so pointers from an earlier call are dead
// afterwards and an owner must replace its itemSlots with the new result. The view picks the
// wording, the order of the rewards and whether the slots can be pressed.
std::vector<QuestCollectItemSlot*> UINpcQuest::Fill(const ScriptableQuest& q, View view, int32_t nation,
                                                     QuestSlotOwner* owner) {
    ClearChildren(*collectArea);
    ClearChildren(*rewardArea);
    auto slot = [](SceneObject& area, const std::string& name, const std::string& icon, const std::string& amount) {
        // The row follows from the slots already in the area: the first sits at 0, the second at
        // -60, the third at -120.
        const float y = -60.0f * static_cast<float>(area.transform().children().size());
        Button& b = MakeButton(area.transform(), "ItemSlot", {0, y}, {180, 50});
        auto& s = b.sceneObject().AddComponent<QuestCollectItemSlot>();
        s.ItemIcon = b.GetComponent<Image>();
        s.ItemIcon->SetSprite(icon);
        // Taken before the amount label is added, while the caption is the button's only text.
        s.ItemName = TextOf(b);
        s.ItemName->SetText(name);
        s.ItemAmont = &Label(b.transform(), "Amount", {60, 0}, {60, 40});
        s.ItemAmont->SetText(amount);
        // The slot is a component of the same object as the button, so the captured reference
        // lives as long as the listener.
        b.onClick.AddListener([&s] { s.SelectMe(); });
        return &s;
    };
    if (q.gatherAmount > 0 && q.gatherItem) {
        std::string name = view == View::Offer ? ItemTextOr(*q.gatherItem, q.gatherItem->itemName) : ItemText(*q.gatherItem);
        slot(*collectArea, name, q.gatherItem->image, std::to_string(q.gatherAmount));
    }
    if (q.killAmount > 0)
        slot(*collectArea, Dil::Get("hunt") + ": " + q.killTarget, "Monster", std::to_string(q.killAmount));
    if (q.KillCountEnemy > 0) {
        // The player's nation picks the enemy's name, and the book uses another pair of names than
        // the other views.
        std::string enemy = view == View::Book ? (nation == 1 ? "Ork" : "Elf") : (nation == 1 ? "Vazez" : "Zo Zader");
        slot(*collectArea, Dil::Get("hunt") + ": " + enemy, "Monster", std::to_string(q.KillCountEnemy));
    }
    std::vector<QuestCollectItemSlot*> rewards;
    auto expAndCoins = [&] {
        const char* expKey = view == View::Book || view == View::Offer ? "experience" : "experience_point";
        if (q.rewardExperience > 0) slot(*rewardArea, Dil::Get(expKey), "Exp", Grouped(q.rewardExperience));
        if (q.rewardGold > 0) slot(*rewardArea, Dil::Get("coins"), "Noah", Grouped(q.rewardGold));
    };
    auto items = [&] {
        for (size_t i = 0; i < q.rewardItem.size(); ++i) {
            const ScriptableItem& it = *q.rewardItem[i];
            // The list of counts may be shorter than the list of items; a missing count is taken
            // as 0.
            const int32_t count = i < q.rewardItemCounts.size() ? q.rewardItemCounts[i] : 0;
            // An upgradable item's count is a level starting at 0 but shown starting at 1, so a
            // count of 3 reads "+4". For other items it is the stack size and is shown as it is.
            std::string amount = it.IsUpgradable ? "+" + std::to_string(count + 1) : std::to_string(count);
            if (view == View::Active && it.name.find("training_") != std::string::npos)
                amount = Text::ToUpper(it.name.substr(it.name.rfind('_') + 1));
            std::string name = view == View::Book     ? ItemTextOr(it, it.itemName)
                               : view == View::Active ? it.itemName
                                                      : ItemText(it);
            QuestCollectItemSlot* s = slot(*rewardArea, name, it.image, amount);
            s->isRewardItem = true;
            // The index is the item's place in the definition's list, and it is what the
            // completion command later sends as the choice.
            s->itemIndex = static_cast<int32_t>(i);
            if (view == View::Book) s->itemID = it.name;
            if (view != View::Offer) s->owner = owner;
            rewards.push_back(s);
        }
    };
    // The order of these calls decides the rows, because each slot is placed below those already
    // there. The book puts the items above experience and coins, the other views below them.
    if (view == View::Book) {
        items();
        expAndCoins();
    } else {
        expAndCoins();
        items();
    }
    return rewards;
}

// --- NPC quest list ---

UINpcQuests& UINpcQuests::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "UINpcQuests");
    auto& ui = root.AddComponent<UINpcQuests>();
    ui.list = &Group(root.transform(), "list");
    ui.detail = &UINpcQuest::Create(root.transform(), "detail");
    return ui;
}

std::vector<Button*> UINpcQuests::Buttons() const {
    std::vector<Button*> out;
    for (Transform* c : list->transform().children()) out.push_back(c->sceneObject().GetComponent<Button>());
    return out;
}

void UINpcQuests::Update() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    // The NPC is looked up on every update, so walking out of reach closes both the list and an
    // open detail view.
    NpcBehaviour* npc = NpcInReach(*p);
    if (!npc) {
        list->SetActive(false);
        detail->ClosePanel();
        return;
    }
    std::vector<const ScriptableQuest*> visible = PlayerQuests::QuestsVisibleFor(*p, npc->quests);
    QuestPanels::SortForList(visible);
    std::vector<Button*> buttons = Balance(*list, visible.size(), "QuestButton");
    // Filled side by side with the buttons, so entry i names the quest behind button i.
    entries.clear();
    for (size_t i = 0; i < visible.size(); ++i) {
        const ScriptableQuest& q = *visible[i];
        entries.push_back(q.name);
        // The list on screen is filtered and sorted, but the server expects the place in the NPC's
        // own list, so that place is searched by name. The visible quests come from that list, so
        // the search finds one.
        const int32_t npcIndex = static_cast<int32_t>(std::find(npc->quests.begin(), npc->quests.end(), q.name) - npc->quests.begin());
        const int32_t held = PlayerQuests::GetQuestIndexByName(*p, q.name);
        std::string label = QuestText(q.name);
        if (held != -1)
            label += " [" + Dil::Get(PlayerQuests::CanCompleteQuest(*p, q.name) ? "delivery_phase" : "in_progress") + "]";
        if (UIText* t = TextOf(*buttons[i])) t->SetText(label);
        // The buttons are reused from one update to the next; without the removal each press would
        // also run the listeners of earlier updates.
        buttons[i]->onClick.RemoveAllListeners();
        buttons[i]->onClick.AddListener([this, npcIndex, held] { ShowQuest(npcIndex, held); });
    }
}

void UINpcQuests::ShowQuest(int32_t npcIndex, int32_t playerQuestIndex) {
    Player* p = Utils::ClientLocalPlayer();
    NpcBehaviour* npc = p ? NpcInReach(*p) : nullptr;
    // Everything is tested again, as the player may have moved off or the NPC may have changed
    // since the button was set up.
    if (!npc || npcIndex < 0 || npcIndex >= static_cast<int32_t>(npc->quests.size())) return;
    const ScriptableQuest* q = PlayerQuests::Definition(npc->quests[static_cast<size_t>(npcIndex)]);
    if (!q) return;
    list->SetActive(false);
    // A choice made for the quest shown before must not be sent for this one.
    selectedIndex = -1;
    shown_ = q;
    shownNpcIndex_ = npcIndex;
    itemSlots = detail->Fill(*q, UINpcQuest::View::Npc, p->nation.Get(), this);
    detail->questDesc->SetText(QuestText(q->name));
    Button& action = *detail->giveUpButton;
    action.onClick.RemoveAllListeners();
    // This view works with giveUpButton alone, as accept or complete, so the other two buttons are
    // hidden.
    detail->CompleteQuestButton->sceneObject().SetActive(false);
    detail->goToMissionButton->sceneObject().SetActive(false);
    // An index of -1 means that the quest is not held, so the button offers to accept it; any
    // other value means it is held and the button hands it in.
    if (playerQuestIndex == -1) {
        detail->giveUpButtonText->SetText(Dil::Get("accept"));
        action.SetInteractable(true);
        action.onClick.AddListener([this, npcIndex] {
            if (Player* lp = Utils::ClientLocalPlayer()) SendAccept(*lp, npcIndex);
            detail->ClosePanel();
        });
    } else {
        detail->giveUpButtonText->SetText(Dil::Get("complete"));
        // Decided once, when the view opens. Later progress does not switch the button on until
        // the quest is opened again.
        action.SetInteractable(PlayerQuests::CanCompleteQuest(*p, q->name));
        action.onClick.AddListener([this, npcIndex, q] {
            // The view stays open after this popup so that a reward can still be picked. A quest
            // without reward items needs no choice and sends -1.
            if (!q->rewardItem.empty() && selectedIndex == -1) {
                Popup("select_item_for_complete_quest");
                return;
            }
            if (Player* lp = Utils::ClientLocalPlayer()) SendComplete(*lp, npcIndex, q->rewardItem.empty() ? -1 : selectedIndex);
            detail->ClosePanel();
        });
    }
    detail->sceneObject().SetActive(true);
}

void UINpcQuests::SelectOneItem(int32_t index) {
    MarkRewardChoice(itemSlots, index);
    selectedIndex = index;
}

// --- active quest panel ---

UIQuests& UIQuests::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "UIQuests");
    auto& ui = root.AddComponent<UIQuests>();
    ui.panel = &Group(root.transform(), "panel");
    ui.rows = &Group(ui.panel->transform(), "rows");
    ui.detail = &UINpcQuest::Create(root.transform(), "detail");
    ui.panel->SetActive(false);
    return ui;
}

void UIQuests::Toggle() {
    panel->SetActive(!panel->activeSelf());
    // Fills the rows when the panel was just opened; when it was just closed, Refresh returns
    // without doing anything.
    Refresh();
}

void UIQuests::Update() {
    // Limits the work to about once a second; t holds the time at which the next refresh is due.
    if (Time::time() < t) return;
    t = static_cast<float>(Time::time()) + 1.0f;
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    // The panel opens by itself the first time an active quest is seen, and only then, so a player
    // who closes it is left alone. It is opened before Refresh, which skips a hidden panel.
    if (!firstTime && PlayerQuests::ActiveQuestCount(*p) > 0) {
        firstTime = true;
        panel->SetActive(true);
    }
    Refresh();
}

std::vector<std::pair<UIText*, UIText*>> UIQuests::Rows() const {
    std::vector<std::pair<UIText*, UIText*>> out;
    for (Transform* r : rows->transform().children()) {
        auto* nameButton = r->Find("name");
        auto* desc = r->Find("desc");
        // A row lacking one of the two children yields a null in its place, so the pairs stay in
        // step with the rows.
        out.emplace_back(nameButton ? TextOf(*nameButton->sceneObject().GetComponent<Button>()) : nullptr,
                         desc ? desc->sceneObject().GetComponent<UIText>() : nullptr);
    }
    return out;
}

void UIQuests::Refresh() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p || !panel->activeSelf() || !p->onlyOwnerSync) return;
    const SyncList<Quest>& list = p->onlyOwnerSync->quests;
    std::vector<Quest> openQuests;
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].completed) openQuests.push_back(list[i]);
    // The rows are built anew each time, which is why the unfolded state lives in the open map
    // under the quest's name and not in the row.
    ClearChildren(*rows);
    for (size_t i = 0; i < openQuests.size(); ++i) {
        const Quest q = openQuests[i];
        const ScriptableQuest* d = PlayerQuests::Definition(q.name());
        if (!d) continue;
        // The place comes from the number in the list of open quests, so rows lie at 0, -90 and
        // -180; a quest without a definition leaves its place empty.
        SceneObject& row = Group(rows->transform(), "row" + std::to_string(i), {0, -90.0f * i});
        Button& nameButton = MakeButton(row.transform(), "name");
        UIText& desc = Label(row.transform(), "desc", {0, -40});
        Button& more = MakeButton(row.transform(), "detail", {200, -40}, {80, 40});
        // A quest not seen before is entered as closed, so its description and detail button start
        // hidden.
        const bool shownOpen = open[d->name];
        desc.sceneObject().SetActive(shownOpen);
        more.sceneObject().SetActive(shownOpen);
        bool done;
        if (d->gatherItem) {
            const int32_t held = p->InventoryCountWithName(d->gatherItem->name);
            done = q.IsFulfilled(held);
            // Shows held against needed, such as 2/3. The kills get a second line when the quest
            // asks for them too.
            std::string text = ItemText(*d->gatherItem) + " : " + std::to_string(held) + "/" + std::to_string(d->gatherAmount);
            if (d->killAmount != 0)
                text += "\n" + d->killTarget + " : " + std::to_string(q.killed) + "/" + std::to_string(d->killAmount);
            desc.SetText(text);
        } else {
            done = q.killed >= d->killAmount;
            if (d->killAmount != 0) desc.SetText(d->killTarget + " : " + std::to_string(q.killed) + "/" + std::to_string(d->killAmount));
        }
        UIText* label = TextOf(nameButton);
        label->SetText((shownOpen ? hidePrefix : expandPrefix) + QuestText(d->name));
        label->SetColor(done ? finishedColor : OnWayColor);
        const std::string name = d->name;
        // The name is copied into the listener because the locals of this loop are gone by the
        // time the button is pressed.
        nameButton.onClick.AddListener([this, name] {
            open[name] = !open[name];
            Refresh();
        });
        // Captures a copy of the record as it was at this refresh, so the press does not depend on
        // the list keeping its order.
        more.onClick.AddListener([this, q] { ShowQuest(q); });
    }
}

void UIQuests::ShowQuest(const Quest& quest) {
    Player* p = Utils::ClientLocalPlayer();
    const ScriptableQuest* d = PlayerQuests::Definition(quest.name());
    if (!p || !d) return;
    selectedIndex = -1;
    itemSlots = detail->Fill(*d, UINpcQuest::View::Active, p->nation.Get(), this);
    detail->questDesc->SetText(quest.ToolTip(0));
    const std::string name = d->name;
    // Both buttons outlive the quest shown before, so their listeners go first; otherwise a press
    // would also act on that older quest.
    detail->CompleteQuestButton->onClick.RemoveAllListeners();
    detail->giveUpButton->onClick.RemoveAllListeners();
    // The quest shows either the complete button or the give-up button, by the state at opening
    // time.
    if (PlayerQuests::CanCompleteQuest(*p, name)) {
        detail->CompleteQuestButton->sceneObject().SetActive(true);
        detail->giveUpButton->sceneObject().SetActive(false);
        detail->CompleteQuestButton->onClick.AddListener([this, d, name] {
            // For a quest without reward items the index is still -1 here and is sent like that;
            // the server looks at it only when its table row lists rewards.
            if (!d->rewardItem.empty() && selectedIndex == -1) Popup("select_reward_for_complete");
            else if (Player* lp = Utils::ClientLocalPlayer()) SendCompleteWithoutNpc(*lp, name, selectedIndex);
            detail->ClosePanel();
        });
    } else {
        detail->CompleteQuestButton->sceneObject().SetActive(false);
        detail->giveUpButton->sceneObject().SetActive(true);
        detail->giveUpButtonText->SetText("Give Up");
        detail->giveUpButton->onClick.AddListener([this, name] {
            if (Player* lp = Utils::ClientLocalPlayer()) SendDecline(*lp, name);
            detail->ClosePanel();
        });
        Button& route = *detail->goToMissionButton;
        route.sceneObject().SetActive(true);
        route.onClick.RemoveAllListeners();
        // Keeps a pointer to the definition, so the definitions must stay loaded as long as this
        // button can be pressed. The route is found on the client without a command.
        route.onClick.AddListener([d] {
            if (Player* lp = Utils::ClientLocalPlayer()) RouteToHuntingGround(*lp, *d);
        });
    }
    detail->sceneObject().SetActive(true);
}

void UIQuests::SelectOneItem(int32_t index) {
    MarkRewardChoice(itemSlots, index);
    selectedIndex = index;
}

// --- quest book ---

QuestManager& QuestManager::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "QuestManager");
    auto& ui = root.AddComponent<QuestManager>();
    ui.ButtonTransform = &Group(root.transform(), "ButtonTransform");
    // The header is the child that GetQuests spares, by its name, when it clears the buttons.
    Label(ui.ButtonTransform->transform(), "Header");
    ui.detail = &UINpcQuest::Create(root.transform(), "detail");
    ui.GoToNpcButton = &MakeButton(ui.detail->transform(), "GoToNpcButton", {0, -320});
    return ui;
}

std::vector<UIText*> QuestManager::Labels() const {
    std::vector<UIText*> out;
    for (Transform* c : ButtonTransform->transform().children())
        if (auto* b = c->sceneObject().GetComponent<Button>()) out.push_back(TextOf(*b));
    return out;
}

void QuestManager::GetQuests() {
    Player* p = Utils::ClientLocalPlayer();
    ClearChildren(*ButtonTransform, "Header");
    // questsList is not cleared, so quests found by an earlier call stay listed even if their NPC
    // is no longer in the scene. The search keeps one entry for each definition.
    for (NpcBehaviour* npc : Scene::FindComponents<NpcBehaviour>(true))
        for (const std::string& n : npc->quests)
            if (const ScriptableQuest* q = PlayerQuests::Definition(n))
                if (std::find(questsList.begin(), questsList.end(), q) == questsList.end()) questsList.push_back(q);
    QuestPanels::SortForList(questsList);
    questsName.clear();
    for (const ScriptableQuest* q : questsList) {
        if (std::find(questsName.begin(), questsName.end(), q->name) != questsName.end() || !q->ShowInQuestManager) continue;
        // Entered before the filter below, so questsName also holds quests that get no button
        // under type 0.
        questsName.push_back(q->name);
        // Type 0 narrows the book to quests the player can accept right now; without a local
        // player it shows none.
        if (currentType == 0 && (!p || !PlayerQuests::CanAcceptQuest(*p, *q))) continue;
        std::string prefix;
        switch (p ? PlayerQuests::QuestType(*p, q->name) : 0) {
            case 1: prefix = "[" + Dil::Get("completed") + "]"; break;
            case 2: prefix = "[" + Dil::Get("delivery_phase") + "]"; break;
            case 3: prefix = "[" + Dil::Get("in_progress") + "]"; break;
            default: break;
        }
        // Level 5 adds " [5Lv.]" to the caption, while quests for level 1 or lower get no mark.
        const std::string suffix = q->requiredLevel >= 2 ? " [" + std::to_string(q->requiredLevel) + "Lv.]" : "";
        Button& b = MakeButton(ButtonTransform->transform(), "ButtonOriginal(Clone)");
        TextOf(b)->SetText(prefix + QuestText(q->name) + suffix);
        b.onClick.AddListener([this, q] { ShowQuest(*q); });
    }
}

void QuestManager::changeTypes(int32_t type) {
    currentType = type;
    // Rebuilds the buttons at once, as the type is only read while the list is being built.
    GetQuests();
}

void QuestManager::ShowQuest(const ScriptableQuest& q) {
    Player* p = Utils::ClientLocalPlayer();
    // The book can be read without a local player: nation 0 stands in, and the button below is
    // then switched off.
    detail->Fill(q, UINpcQuest::View::Book, p ? p->nation.Get() : 0, this);
    detail->questDesc->SetText(QuestText(q.name));
    GoToNpcButton->onClick.RemoveAllListeners();
    const bool can = p && PlayerQuests::CanAcceptQuest(*p, q);
    GoToNpcButton->SetInteractable(can);
    if (can) {
        const std::string name = q.name;
        // Despite its name the button sends the accept command without an NPC and then closes the
        // whole book, not just the detail view.
        GoToNpcButton->onClick.AddListener([this, name] {
            if (Player* lp = Utils::ClientLocalPlayer()) SendAcceptWithoutNpc(*lp, name);
            sceneObject().SetActive(false);
        });
    }
    detail->sceneObject().SetActive(true);
}

void QuestManager::showItemOzellik(const std::string& itemName) { tooltipShown = itemName; }

// --- progress notice ---

QuestNoticeUI& QuestNoticeUI::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "QuestNoticeUI");
    return root.AddComponent<QuestNoticeUI>();
}

void QuestNoticeUI::Start() { After(1.0f, [this] { prepareQuests(); }); }

void QuestNoticeUI::prepareQuests() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p || !p->onlyOwnerSync) {
        // Tries again each second until the local player and the owner data are there; without
        // this first copy there would be nothing to compare with.
        After(1.0f, [this] { prepareQuests(); });
        return;
    }
    quests.clear();
    const SyncList<Quest>& list = p->onlyOwnerSync->quests;
    for (size_t i = 0; i < list.size(); ++i) {
        quests.push_back(list[i]);
        const ScriptableQuest* d = PlayerQuests::Definition(list[i].name());
        // An item already known keeps its stored count, so a second quest for the same item does
        // not reset it.
        if (d && d->gatherItem && !Getheramount.count(d->gatherItem->name))
            Getheramount[d->gatherItem->name] = p->InventoryCountWithName(d->gatherItem->name);
    }
}

// The comparison runs 0.6 s after the call and judges by what the list and the bag hold then.
void QuestNoticeUI::LookupQuests() { After(0.6f, [this] { LookupQuestsNow(); }); }

void QuestNoticeUI::LookupQuestsNow() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p || !p->onlyOwnerSync) return;
    const SyncList<Quest>& list = p->onlyOwnerSync->quests;
    for (size_t i = 0; i < list.size(); ++i) {
        const Quest& now = list[i];
        const ScriptableQuest* d = PlayerQuests::Definition(now.name());
        if (!d) continue;
        // A quest taken since the last look counts from nothing, so its first kill shows too.
        int32_t killedBefore = 0;
        for (const Quest& before : quests)
            if (before.name() == now.name()) killedBefore = before.killed;
        // Only a higher count is announced. When a repeatable quest starts over at 0, the smaller
        // number passes without a notice.
        if (d->killAmount > 0 && now.killed > killedBefore)
            Show(d->name, d->killTarget + ": " + std::to_string(now.killed) + "/" + std::to_string(d->killAmount),
                 now.killed >= d->killAmount);
        if (d->gatherAmount > 0 && d->gatherItem) {
            const std::string& item = d->gatherItem->name;
            const int32_t count = p->InventoryCountWithName(item);
            auto it = Getheramount.find(item);
            if (it == Getheramount.end()) {
                // The first look at an item only records how many are held; what was already in
                // the bag is not announced as progress.
                Getheramount[item] = count;
            } else if (count > it->second) {
                it->second = count;
                Show(d->name, ItemText(*d->gatherItem) + ": " + std::to_string(count) + "/" + std::to_string(d->gatherAmount),
                     count >= d->gatherAmount);
            }
        }
    }
    // The copy is replaced after the loop, since each record above is compared with the older
    // state.
    quests.clear();
    for (size_t i = 0; i < list.size(); ++i) quests.push_back(list[i]);
}

void QuestNoticeUI::Show(const std::string& name, const std::string& line, bool done) {
    // There is room for one notice: if several quests moved on in one look, the last one replaces
    // the others.
    questName = QuestText(name);
    questGidis = line;
    questGidisColor = done ? completed : Color::white();
    shown = true;
    After(3.0f, [this] { shown = false; });
}

// --- new quest offer ---

UINewQuestPanel& UINewQuestPanel::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "UINewQuestPanel");
    auto& ui = root.AddComponent<UINewQuestPanel>();
    ui.detail = &UINpcQuest::Create(root.transform(), "detail");
    ui.acceptButton = &MakeButton(root.transform(), "acceptButton", {0, -450});
    // The button is a child of the panel's own object, so the captured reference does not outlive
    // the panel.
    ui.acceptButton->onClick.AddListener([&ui] { ui.acceptQuest(); });
    root.SetActive(false);
    return ui;
}

void UINewQuestPanel::ShowQuest(const Quest& quest) {
    Player* p = Utils::ClientLocalPlayer();
    const ScriptableQuest* d = PlayerQuests::Definition(quest.name());
    if (!p || !d) return;
    // Kept because acceptQuest runs later from a button press and takes the quest's name from
    // here.
    comingQuest = quest;
    sceneObject().SetActive(true);
    switch (d->QuestMap) {
        case 0: questInMap = "Dizedaro"; break;
        case 1: questInMap = "Averd-Gâh"; break;
        // This map's name depends on the player's nation, unlike the others.
        case 2: questInMap = p->nation.Get() == 1 ? "Rym Entheas" : "Khobrugh Ord"; break;
        case 4: questInMap = "Burakuru"; break;
        default: break;
    }
    // No owner is passed, so the rewards can be looked at here but not chosen.
    detail->Fill(*d, UINpcQuest::View::Offer, p->nation.Get(), nullptr);
    acceptButton->SetInteractable(PlayerQuests::CanAcceptQuest(*p, *d));
    detail->sceneObject().SetActive(true);
}

void UINewQuestPanel::acceptQuest() {
    if (Player* p = Utils::ClientLocalPlayer()) SendAcceptWithoutNpc(*p, comingQuest.name());
    // The panel closes whether or not there was a local player to send for.
    sceneObject().SetActive(false);
}

// Matches the exact level and not everything up to it: reaching level 5 offers only quests that
// require 5. There is one panel, so with several matches each replaces the one before and the last
// by name stays on show.
void UINewQuestPanel::OfferForLevel(UINewQuestPanel& panel, int32_t level) {
    for (const ScriptableQuest* q : PlayerQuests::AllQuests())
        if (q->requiredLevel == level) panel.ShowQuest(Quest(*q));
}
