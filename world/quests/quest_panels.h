#pragma once
// The client's quest panels as widgets: the NPC quest list with its detail and reward choice,
// the active quest panel, the quest book, the progress notice after a kill and the new quest
// offer after a level-up. They read the synchronized quest list with the server's predicates.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/quest.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class Image;
class Player;
class ScriptableQuest;
class UIText;

// What the panels send; unset: the remote commands of the local player.
struct QuestClientCommands {
    std::function<void(Player&, int32_t)> AcceptQuest;
    std::function<void(Player&, const std::string&)> AcceptQuestWithoutNpc;
    std::function<void(Player&, const std::string&)> DeclineQuest;
    std::function<void(Player&, int32_t, int32_t)> CompleteQuest;
    std::function<void(Player&, const std::string&, int32_t)> CompleteQuestWithoutNpc;
    // The client popup; unset: the scene's PopupManager.
    std::function<void(const std::string&)> Popup;
    // The route display (the HUD's route guide): lead the player to the point.
    std::function<void(Player&, Vector3)> ShowRoute;
    static QuestClientCommands& Current();
    static void ResetForTests();
};

namespace QuestPanels {
// The hunting ground of a quest: the first monster spawner of the scene whose monster is the
// kill target (by monster id), else, for a gathering quest, whose monster drops the gather item;
// nullopt when none (or the quest asks for neither).
std::optional<Vector3> HuntingGround(const ScriptableQuest& quest);
// The language key of a quest name: lower-cased, " " to "_", then "ı" to "i".
std::string QuestKey(const std::string& name);
std::string QuestText(const std::string& name);
// Thousands grouped with ",", as "#,##" writes them ("" for 0).
std::string Grouped(int64_t value);
// Highest requiredLevel first, then by name.
void SortForList(std::vector<const ScriptableQuest*>& quests);
}  // namespace QuestPanels

class QuestSlotOwner;

// One slot of a detail view (QuestCollectItemSlot): icon, name, amount; reward item slots can be pressed.
class QuestCollectItemSlot : public Component {
public:
    Image* ItemIcon = nullptr;
    UIText* ItemName = nullptr;
    UIText* ItemAmont = nullptr;
    bool isRewardItem = false;
    int32_t itemIndex = -1;
    std::string itemID;
    QuestSlotOwner* owner = nullptr;  // the panel a press goes to; none: nothing happens
    void SelectMe();
};

// A panel that takes reward slot presses.
class QuestSlotOwner {
public:
    virtual ~QuestSlotOwner() = default;
    virtual void SlotPressed(QuestCollectItemSlot& slot) = 0;
};

// The detail view shared by the panels (UINpcQuest).
class UINpcQuest : public Component {
public:
    enum class View { Book, Npc, Active, Offer };
    SceneObject* collectArea = nullptr;
    SceneObject* rewardArea = nullptr;
    UIText* questDesc = nullptr;
    Button* giveUpButton = nullptr;
    UIText* giveUpButtonText = nullptr;
    Button* CompleteQuestButton = nullptr;
    Button* goToMissionButton = nullptr;

    static UINpcQuest& Create(Transform& parent, const std::string& name);
    // Fills the collect and reward slots of the definition the way the view shows them.
    std::vector<QuestCollectItemSlot*> Fill(const ScriptableQuest& q, View view, int32_t nation, QuestSlotOwner* owner);
    void ClosePanel();
    std::vector<QuestCollectItemSlot*> Slots(SceneObject& area) const;
};

// Marks the chosen reward: grey icon and red name on the slots of that index, white elsewhere.
void MarkRewardChoice(const std::vector<QuestCollectItemSlot*>& slots, int32_t index);

// The NPC quest list (shown by the NPC dialogue) and its detail.
class UINpcQuests : public Component, public QuestSlotOwner {
public:
    SceneObject* list = nullptr;
    UINpcQuest* detail = nullptr;
    int32_t selectedIndex = -1;
    std::vector<QuestCollectItemSlot*> itemSlots;
    std::vector<std::string> entries;  // the quest names listed, in button order

    static UINpcQuests& Create(Transform& canvas);
    void Update() override;
    void ShowQuest(int32_t npcIndex, int32_t playerQuestIndex);
    void SelectOneItem(int32_t index);
    void SlotPressed(QuestCollectItemSlot& slot) override { SelectOneItem(slot.itemIndex); }
    std::vector<Button*> Buttons() const;

private:
    const ScriptableQuest* shown_ = nullptr;
    int32_t shownNpcIndex_ = -1;
};

// The active quest panel: one row per open quest with its progress; a row's detail completes
// the quest anywhere or gives it up.
class UIQuests : public Component, public QuestSlotOwner {
public:
    std::string expandPrefix = "[+] ", hidePrefix = "[-] ";
    Color OnWayColor{1, 1, 1, 1}, finishedColor{0, 1, 0, 1};
    bool firstTime = false;
    float t = 0;
    int32_t selectedIndex = -1;
    SceneObject* panel = nullptr;
    SceneObject* rows = nullptr;
    UINpcQuest* detail = nullptr;
    std::vector<QuestCollectItemSlot*> itemSlots;
    std::map<std::string, bool> open;  // quest name -> description shown

    static UIQuests& Create(Transform& canvas);
    void Update() override;
    void Toggle();
    void Refresh();
    void ShowQuest(const Quest& quest);
    void SelectOneItem(int32_t index);
    void SlotPressed(QuestCollectItemSlot& slot) override { SelectOneItem(slot.itemIndex); }
    // Row texts as shown: name line and description line.
    std::vector<std::pair<UIText*, UIText*>> Rows() const;
};

// The quest book: every quest the NPCs of the scene offer, filtered and sorted.
class QuestManager : public Component, public QuestSlotOwner {
public:
    std::vector<const ScriptableQuest*> questsList;
    std::vector<std::string> questsName;
    int32_t currentType = 0;
    SceneObject* ButtonTransform = nullptr;
    UINpcQuest* detail = nullptr;
    Button* GoToNpcButton = nullptr;
    std::string tooltipShown;  // the item the last reward slot press showed

    static QuestManager& Create(Transform& canvas);
    void GetQuests();
    void changeTypes(int32_t type);
    void ShowQuest(const ScriptableQuest& q);
    void showItemOzellik(const std::string& itemName);
    void SlotPressed(QuestCollectItemSlot& slot) override { showItemOzellik(slot.itemID); }
    std::vector<UIText*> Labels() const;
};

// The short line after a kill when a kill or gather count went up.
class QuestNoticeUI : public Component {
public:
    std::vector<Quest> quests;
    std::map<std::string, int32_t> Getheramount;
    Color completed{0, 1, 0, 1};
    std::string questName, questGidis;
    Color questGidisColor{1, 1, 1, 1};
    bool shown = false;

    static QuestNoticeUI& Create(Transform& canvas);
    void Start() override;
    void prepareQuests();
    void LookupQuests();
    void LookupQuestsNow();

private:
    void Show(const std::string& name, const std::string& line, bool done);
};

// After a level-up: a quest that the new level opens, with an accept button.
class UINewQuestPanel : public Component {
public:
    Quest comingQuest;
    std::string questInMap;
    UINpcQuest* detail = nullptr;
    Button* acceptButton = nullptr;

    static UINewQuestPanel& Create(Transform& canvas);
    void ShowQuest(const Quest& quest);
    void acceptQuest();
    // The level-up watcher's call: every definition of that required level, in list order.
    static void OfferForLevel(UINewQuestPanel& panel, int32_t level);
};
