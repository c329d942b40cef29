/*
 * Runs the client side of the anvil window: it copies the owner's bag into a grid of cells, lets
 * clicks move one item and its scrolls onto displays, and sends the matching command to the
 * server. refresh builds the grid, toAnvil and noUpgrade change only the window's own flags, slots
 * and counts, and itemBasKontrol checks these and sends. Sent then locks the window through
 * itemBasildi, ArtiSonuc shows the answer, and the timer in Update leads to Reset, which unlocks
 * and rebuilds. The level arti counts from 0 and is shown plus one.
 */
#include "items/workshop/anvil_panel.h"

#include "chat/chat_presentation.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/item_manager.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "items/npc_shop_panels.h"
#include "items/workshop/anvil.h"
#include "items/workshop/workshop_common.h"
#include "items/workshop/workshop_ui.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

using namespace WorkshopUI;
using Workshop::Contains;

namespace {

void ShowPopup(const std::string& key) {
    if (PopupManager* m = PopupManager::Instance()) m->ShowPopup(key);
}

void HudLog(const std::string& text) {
    SceneObject* o = Scene::FindWithTag("LogScreen");
    if (ILogScreen* s = o ? o->GetComponent<ILogScreen>() : nullptr) s->addLog(text);
}

void Active(SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

// Points into the live inventory, not at a copy. Null means no player, no owner data or an index
// outside the bag, and callers treat it like an empty slot. The negative test must come before the
// cast to size_t, which would turn -1 into a huge index.
const ItemSlot* BagSlot(Player* p, int32_t i) {
    if (!p || !p->onlyOwnerSync || i < 0 || i >= Workshop::kBagSlots ||
        static_cast<size_t>(i) >= p->onlyOwnerSync->inventory.size())
        return nullptr;
    return &p->onlyOwnerSync->inventory[static_cast<size_t>(i)];
}

// Builds one hidden display for a placed piece. trina_bus later decides how noUpgrade gives the
// piece back: a scroll adds one to its cell's count, while the item frees ItemSlot.
MagicAnvilUpgradeItem& Display(Transform& parent, const std::string& name, Vector2 pos, MagicAnvil& a, bool scroll) {
    Button& b = ButtonNode(parent, name, pos, {70, 70});
    auto& d = b.sceneObject().AddComponent<MagicAnvilUpgradeItem>();
    d.anvil = &a;
    d.trina_bus = scroll;
    d.icon = b.GetComponent<Image>();
    d.text = Caption(b);
    OnClick(b, [&d] { d.noUpgrade(); });
    b.sceneObject().SetActive(false);
    return d;
}

}  // namespace

// ------------------------------------------------------------------ cells and displays

void MagicAnvilItem::toAnvil() {
    // An item hides its whole cell, while a scroll only takes one from its cell's count. Clicks do
    // nothing while a request is running or once the cell is used up.
    MagicAnvil& a = *anvil;
    if (a.itemBasildi || amount <= 0) return;
    const std::string& name = item.name();
    bool placed = false;
    // old_taki_ jewellery gets in by name, so it can be placed for curse removal even if its data
    // is not upgradable.
    if (isUpgradable || Contains(name, "old_taki_")) {
        if (a.ItemSlot != -1) return;
        a.anvilItem->Show(*this, item.image(), "+" + std::to_string(item.arti + 1));
        a.ItemSlot = slot;
        a.itemArea = Handle<MagicAnvilItem>(this);
        if (mySlot) mySlot->SetActive(false);
        a.SetUpgradeItem(item);
        placed = true;
    } else {
        MagicAnvilUpgradeItem* to = nullptr;
        std::string sprite = item.image();
        // Upgrade, stat and curse removal scrolls share busItem, so each of their branches
        // requires that all three flags are clear. Otherwise a second scroll would overwrite gelen
        // and the first could not go back to its cell.
        if ((name == "scroll_bus" || name == "scroll_bus_low" || name == "scroll_bus_middle") && !a.BusSet && !a.statSet &&
            !a.removeCursed) {
            sprite = name == "scroll_bus" ? a.BusImage : name == "scroll_bus_low" ? a.LowScrollImage : a.MiddleScrollImage;
            a.BusSet = true;
            a.busSlot = slot;
            a.busName = name;
            to = a.busItem;
        } else if (name == "scroll_jus" && !a.JusSet) {
            a.JusSet = true;
            a.jusSlot = slot;
            to = a.jusItem;
        } else if (name == "kc_trina" && !a.TrinaSet) {
            a.TrinaSet = true;
            a.trinaSlot = slot;
            to = a.trinaItem;
        } else if (Contains(name, "scroll_stat") && !a.statSet && !a.BusSet && !a.removeCursed) {
            a.statSet = true;
            a.statSlot = slot;
            to = a.busItem;
        } else if (Contains(name, "scroll_cursedRemoval") && !a.removeCursed && !a.statSet && !a.BusSet) {
            a.removeCursed = true;
            a.removeCursedSlot = slot;
            to = a.busItem;
        }
        // An unknown piece or an occupied display must not cost anything, so the count goes down
        // only after this line.
        if (!to) return;
        to->Show(*this, sprite, "");
        --amount;
        placed = true;
    }
    if (placed && a.newItemArea->sceneObject().activeSelf()) a.newItemArea->GonderGeri();
}

// The caption follows amount on each frame: placing one of 3 scrolls shows 2, and taking it back
// shows 3. At 0 only the child button is hidden, and it is noUpgrade that switches it on again.
void MagicAnvilItem::Update() {
    if (!amountText) return;
    if (isUpgradable) {
        amountText->SetText("+" + std::to_string(item.arti + 1));
    } else {
        amountText->SetText(std::to_string(amount));
        if (mySlot && amount <= 0) mySlot->SetActive(false);
    }
}

void MagicAnvilUpgradeItem::Show(MagicAnvilItem& from, const std::string& sprite, const std::string& caption) {
    gelen = Handle<MagicAnvilItem>(from);
    if (icon) icon->SetSprite(sprite);
    if (text) text->SetText(caption);
    sceneObject().SetActive(true);
}

// Undoes toAnvil for this display. If the source cell is gone, hiding the display is enough,
// because refresh clears the flags and slots in the same call that destroys the cells.
void MagicAnvilUpgradeItem::noUpgrade() {
    MagicAnvil& a = *anvil;
    MagicAnvilItem* from = gelen.Get();
    sceneObject().SetActive(false);
    if (!from) return;
    if (from->mySlot) from->mySlot->SetActive(true);
    // The kind of scroll is known only by the source cell's name, so the tests below must match
    // those in toAnvil.
    const std::string name = from->item.name();
    if (trina_bus) {
        ++from->amount;
    } else {
        a.ClearPreview();
        a.ItemSlot = -1;
        a.itemArea = {};
        return;
    }
    if (name == "scroll_bus" || name == "scroll_bus_middle" || name == "scroll_bus_low") {
        a.BusSet = false;
        a.busSlot = -1;
        a.busName.clear();
    } else if (name == "kc_trina") {
        a.TrinaSet = false;
        a.trinaSlot = -1;
    } else if (name == "scroll_jus") {
        a.JusSet = false;
        a.jusSlot = -1;
    } else if (Contains(name, "scroll_stat")) {
        // Taken back means no longer chosen.
        a.statSet = false;
        a.statSlot = -1;
    } else if (Contains(name, "scroll_cursedRemoval")) {
        a.removeCursed = false;
        a.removeCursedSlot = -1;
    }
}

// Shows the source cell again with the new level. This changes only the cell's copy of the item,
// not the player's inventory.
void MagicAnvilUpgratedItem::GonderGeri() {
    if (MagicAnvilItem* cell = slotGO.Get()) {
        if (cell->mySlot) cell->mySlot->SetActive(true);
        cell->item.arti = arti;
    }
    sceneObject().SetActive(false);
}

// ------------------------------------------------------------------ the window

MagicAnvil& MagicAnvil::Create(Transform& canvas) {
    // The window must stay inactive until the last pointer is set: OnEnable calls refresh, which
    // uses grid, newItemArea and the four displays without a null test.
    SceneObject& root = Node(canvas, "MagicAnvil", {}, {1200, 800});
    root.SetTag("MagicAnvilNpc");
    root.SetActive(false);
    auto& a = root.AddComponent<MagicAnvil>();
    Transform& t = root.transform();
    a.grid = &Node(t, "grid", {0, 0}, {460, 260});
    a.coin = &TextNode(t, "coin", {-400, 350}, {200, 30});
    a.busDeaktif = &Node(t, "busDeaktif", {-300, 300}, {10, 10});
    a.itemDeaktif = &Node(t, "itemDeaktif", {-280, 300}, {10, 10});
    a.TrinaDeaktif = &Node(t, "TrinaDeaktif", {-260, 300}, {10, 10});
    a.JusDeaktif = &Node(t, "JusDeaktif", {-240, 300}, {10, 10});
    a.ArkaEffect = &Node(t, "ArkaEffect", {-220, 300}, {10, 10});
    a.OnEffect = &Node(t, "OnEffect", {-200, 300}, {10, 10});
    // The smoke, seal and particle objects hang under OnEffect, so hiding that one object ends the
    // whole result effect.
    a.Duman1 = &Node(a.OnEffect->transform(), "Duman1", {}, {10, 10});
    a.Duman2 = &Node(a.OnEffect->transform(), "Duman2", {}, {10, 10});
    a.SealUpgrated = &Node(a.OnEffect->transform(), "SealUpgrated", {}, {10, 10});
    a.SealBG = &ImageNode(a.SealUpgrated->transform(), "SealBG", {}, {10, 10});
    a.particle = &ImageNode(a.OnEffect->transform(), "particle", {}, {10, 10});
    a.anvilItem = &Display(t, "anvilItem", {-450, 200}, a, false);
    a.busItem = &Display(t, "busItem", {-350, 200}, a, true);
    a.jusItem = &Display(t, "jusItem", {-250, 200}, a, true);
    a.trinaItem = &Display(t, "trinaItem", {-150, 200}, a, true);
    Button& result = ButtonNode(t, "newItemArea", {-50, 200}, {70, 70});
    a.newItemArea = &result.sceneObject().AddComponent<MagicAnvilUpgratedItem>();
    a.newItemArea->img = result.GetComponent<Image>();
    a.newItemArea->artiTXT = Caption(result);
    result.sceneObject().SetActive(false);
    a.preview = &Node(t, "preview", {350, 200}, {400, 200});
    a.previewIcon = &ImageNode(a.preview->transform(), "icon", {-150, 0}, {60, 60});
    a.upgradeItemName = &TextNode(a.preview->transform(), "upgradeItemName", {-50, 80}, {200, 30});
    a.upgradeItemGecenName = &TextNode(a.preview->transform(), "upgradeItemGecenName", {150, 80}, {200, 30});
    a.upgradeItemProperties = &TextNode(a.preview->transform(), "upgradeItemProperties", {-50, 0}, {200, 120});
    a.upgradeItemGecenProperties = &TextNode(a.preview->transform(), "upgradeItemGecenProperties", {150, 0}, {200, 120});
    a.percent = &TextNode(t, "percent", {0, 300}, {300, 30});
    a.upgradeButton = &ButtonNode(t, "upgradeButton", {0, -300}, {200, 60}, "Upgrade");
    OnClick(*a.upgradeButton, [&a] { a.itemBasKontrol(); });
    return a;
}

// refresh destroys the old cells and adds new ones in the same call, so cells already marked for
// destruction may still hang under the grid and are left out.
std::vector<MagicAnvilItem*> MagicAnvil::Cells() const {
    std::vector<MagicAnvilItem*> out;
    if (!grid) return out;
    for (Transform* c : grid->transform().children())
        if (auto* cell = c->sceneObject().GetComponent<MagicAnvilItem>(); cell && !c->sceneObject().IsDestroyRequested())
            out.push_back(cell);
    return out;
}

void MagicAnvil::OnEnable() {
    // The tables hold thousandths for Anvil::Chance, so 700 means 70 percent. The jewellery table
    // has three entries, as many as the levels (arti 0 to 2) from which itemBasKontrol lets
    // jewellery rise.
    if (normalOrans.size() < 3)
        for (int32_t v : {1000, 1000, 700, 700, 600, 300, 100, 50, 10, 0}) normalOrans.push_back(v);
    if (normalOransTaki.empty())
        for (int32_t v : {1000, 800, 600}) normalOransTaki.push_back(v);
    itemBasildi = false;
    player = Utils::ClientLocalPlayer();
    refresh();
    if (auto* r = GetComponent<RectTransform>())
        r->SetAnchoredPosition({static_cast<float>(Random::Range(-100, 100)), static_cast<float>(Random::Range(-100, 100))});
}

void MagicAnvil::ClearPreview() {
    for (UIText* t : {upgradeItemName, upgradeItemGecenName, upgradeItemProperties, upgradeItemGecenProperties})
        if (t) t->SetText("");
    Active(preview, false);
}

// Clears the placement and rebuilds the grid from the bag. While itemBasildi is set it stops after
// the preview, so the pieces of a running request stay; OnEnable and Reset therefore clear that
// flag before calling it.
void MagicAnvil::refresh() {
    ClearPreview();
    if (itemBasildi) return;
    if (!player) player = Utils::ClientLocalPlayer();
    if (coin && player && player->onlyOwnerSync) coin->SetText(GroupedDigits(player->onlyOwnerSync->gold.Get()));
    Active(&newItemArea->sceneObject(), false);
    for (SceneObject* o : {busDeaktif, itemDeaktif, TrinaDeaktif, JusDeaktif, ArkaEffect, OnEffect}) Active(o, false);
    for (MagicAnvilUpgradeItem* d : {anvilItem, busItem, jusItem, trinaItem}) Active(&d->sceneObject(), false);
    BusSet = JusSet = TrinaSet = statSet = removeCursed = false;
    jusSlot = ItemSlot = removeCursedSlot = -1;
    busSlot = trinaSlot = statSlot = -1;
    busName.clear();
    itemArea = {};
    for (MagicAnvilItem* c : Cells()) Scene::Destroy(c->sceneObject());
    // Empty bag slots get a cell too, with a hidden button, so that cell i keeps the position of
    // slot i. cell.slot is the number that the commands send.
    for (int32_t i = 0; i < Workshop::kBagSlots; ++i) {
        SceneObject& cellObject = Node(grid->transform(), "cell" + std::to_string(i), CellPosition(i, {-186, 93}), {60, 60});
        auto& cell = cellObject.AddComponent<MagicAnvilItem>();
        cell.anvil = this;
        cell.slot = i;
        Button& b = ButtonNode(cellObject.transform(), "0", {}, {60, 60});
        cell.mySlot = &b.sceneObject();
        cell.amountText = Caption(b);
        const ::ItemSlot* s = BagSlot(player, i);
        if (!s || s->amount <= 0) {
            b.sceneObject().SetActive(false);
            continue;
        }
        // The cell holds copies, so a later change in the bag shows only after another refresh.
        cell.item = s->item;
        cell.isUpgradable = s->item.data().IsUpgradable;
        cell.amount = s->amount;
        b.GetComponent<Image>()->SetSprite(s->item.image());
        cell.amountText->SetText(SlotText(*s));
        OnClick(b, [&cell] { cell.toAnvil(); });
    }
}

// Puts the present level on the left and the next one on the right. The stat tables count from 1
// and arti from 0: with arti 2 the names read +3 and +4, and the tables are asked for levels 3 and
// 4.
void MagicAnvil::SetUpgradeItem(const Item& item) {
    const ScriptableItem& def = item.data();
    const int32_t a = item.arti;
    const std::string name = Dil::Get(def.name);
    upgradeItemName->SetText(name + "(+" + std::to_string(a + 1) + ")");
    upgradeItemGecenName->SetText(name + "(+" + std::to_string(a + 2) + ")");
    std::string left, right;
    // Adds a row only if the value changes, and then to both texts, so the columns stay side by
    // side. Damage 10 to 14 gives a row, while defense 5 to 5 gives none.
    auto line = [&](const std::string& label, int32_t now, int32_t next) {
        if (now == next) return;
        if (!left.empty()) left += "\n";
        if (!right.empty()) right += "\n";
        left += label + std::to_string(now);
        right += label + std::to_string(next);
    };
    if (const ItemManager* m = Workshop::Tables()) {
        const std::string& id = def.ItemID;
        line(Dil::Get("damage") + ": ", m->GetItemDamage(id, a + 1), m->GetItemDamage(id, a + 2));
        line(Dil::Get("defense") + ": ", m->GetItemDefense(id, a + 1), m->GetItemDefense(id, a + 2));
        line(Dil::Get("max_hp") + ": ", m->GetItemMaxHP(id, a + 1), m->GetItemMaxHP(id, a + 2));
        line(Dil::Get("max_mp") + ": ", m->GetItemMaxMP(id, a + 1), m->GetItemMaxMP(id, a + 2));
        const char* bonusLabel = item.bonus == 1 ? "STR Bonus: " : item.bonus == 3 ? "HP Bonus: " : item.bonus == 2 ? "DEX Bonus: "
                                 : item.bonus == 5 ? "MP Bonus: " : item.bonus == 4 ? "\nINT Bonus: " : nullptr;
        if (bonusLabel) line(bonusLabel, m->GetItemBonusAmount(id, a + 1), m->GetItemBonusAmount(id, a + 2));
        const std::pair<int32_t, const char*> elements[] = {
            {4, "posion_damage"}, {1, "flame_damage"}, {3, "lightning_damage"}, {2, "glacier_damage"}};
        // The element type picks only the label. The amount depends on item and level, so an item
        // with two elements shows the same numbers under both.
        for (const auto& [type, key] : elements)
            if (item.IsHaveElementalDamage(type, nullptr))
                line(Dil::Get(key) + ": ", m->GetItemElementalDamage(id, a + 1), m->GetItemElementalDamage(id, a + 2));
    }
    upgradeItemProperties->SetText(left);
    upgradeItemGecenProperties->SetText(right);
    previewIcon->SetSprite(item.image());
    Active(preview, true);
}

// Update asks for this on every frame. The text is empty without a placed item, and for anything
// but cursed jewellery also without an upgrade scroll.
std::string MagicAnvil::ChanceText() const {
    MagicAnvilItem* cell = itemArea.Get();
    if (ItemSlot == -1 || !cell) return "";
    const Item& item = cell->item;
    const bool cursed = Contains(item.name(), "old_taki");
    if (busSlot == -1) return cursed ? "Upgrade Chance: %30" : "";
    if (cursed) return "Upgrade Chance: %30";
    // old_taki_ contains taki_ as well, so the cursed case has to be settled before this test.
    const bool jewellery = item.data().IsUpgradable && Contains(item.name(), "taki_");
    const int32_t kind = busName == "scroll_bus_middle" ? 1 : busName == "scroll_bus_low" ? 2 : 0;
    // The server's own rule, so that the text shows what the anvil will do.
    const int32_t c = Anvil::Chance(jewellery ? normalOransTaki : normalOrans, item.arti, jewellery,
                                    TrinaSet && item.data().IsUpgradable, kind, item.data().ItemClass);
    if (c < 0) return "";
    // Turns thousandths into whole percent, rounded down: 300 gives 30 and 5 gives 0.
    return "Upgrade Chance: %" + std::to_string(c / 10);
}

void MagicAnvil::Reset() {
    BusSet = JusSet = TrinaSet = statSet = removeCursed = false;
    ItemSlot = -1;
    Active(ArkaEffect, false);
    Active(OnEffect, false);
    itemBasildi = false;
    refresh();
}

// One timer serves both waits and ends at 3 s. Sent starts it at -10, which gives an unanswered
// request 13 s, and ArtiSonuc sets it back to 0 for the result.
void MagicAnvil::Update() {
    if (itemBasildi) {
        basGecenZaman += Time::deltaTime();
        if (basGecenZaman >= 3.0f) Reset();
    }
    if (SceneObject* inv = inventory.Get()) inv->SetActive(false);
    if (percent) percent->SetText(ChanceText());
}

void MagicAnvil::Sent() {
    Active(ArkaEffect, true);
    for (SceneObject* o : {busDeaktif, itemDeaktif, TrinaDeaktif, JusDeaktif}) Active(o, false);
    itemBasildi = true;
    basGecenZaman = -10.0f;
}

// Sends at most one of three commands: curse removal, stat bonus or level upgrade. Each of these
// paths ends in Sent, so further clicks do nothing until Reset.
void MagicAnvil::itemBasKontrol() {
    if (itemBasildi) return;
    MagicAnvilItem* cell = itemArea.Get();
    if (!statSet) {
        if (removeCursed) {
            if (!cell) {
                Log::Info("İtem Yok");
                return;
            }
            if (!Contains(cell->item.name(), "old_taki") || Contains(cell->item.name(), "crackable_")) {
                ShowPopup("there_is_no_cursed_jew");
                return;
            }
        } else if (!BusSet && !(JusSet && UpgradeType == 2)) {
            ShowPopup("there_is_no_bus_jus");
            return;
        }
    }
    if (ItemSlot == -1 || !cell) {
        Log::Info("İtem Yok");
        return;
    }
    if (!player) player = Utils::ClientLocalPlayer();
    if (!player) return;
    Active(preview, false);
    // item refers into the cell, which refresh destroys, so the branches below must return without
    // using it after a refresh.
    const Item& item = cell->item;
    const ScriptableItem& def = item.data();
    if (removeCursed) {
        // The bag must hold at least 3 pieces of the same name and level. The command names only
        // the placed one.
        auto same = Inventory::InventorySearchArraySameArti(*player, item.name(), item.arti);
        if (!same || same->size() < 3) {
            ShowPopup(" you_must_have_3_same_jew ");
            return;
        }
        PlayerCalls::SendCommand(*player, PlayerComp::Player, "CmdCursedToNormalTaki", ItemSlot);
        Sent();
        return;
    }
    if (statSet) {
        if (!def.IsUpgradable || Contains(def.name, "taki")) return;
        const ItemManager* m = Workshop::Tables();
        if (!m || m->GetItemBonusAmount(def.ItemID, item.arti + 1) < 1 || Contains(def.name, "silah")) {
            ShowPopup("can_not_add_bonus_to_this_item");
            return;
        }
        // Reads the bag again, since the slot may have changed after the grid was built. Adding
        // needs an item with bonus 0, clearing one with any other value.
        const ::ItemSlot* scroll = BagSlot(player, statSlot);
        if (!scroll || scroll->amount <= 0 || !Contains(scroll->item.name(), "scroll_stat")) return;
        const bool clearing = Contains(scroll->item.name(), "scroll_stat_clear");
        if (item.bonus != 0 && !clearing) {
            refresh();
            ShowPopup("remove_bonus_before_adding_another");
            return;
        }
        if (item.bonus == 0 && clearing) {
            refresh();
            ShowPopup("already_no_bonus_on_item");
            return;
        }
        PlayerCalls::SendCommand(*player, PlayerComp::Player, "CmdBonusBas", ItemSlot, scroll->item.name());
        Sent();
        return;
    }
    if (!def.IsUpgradable) return;
    if (Contains(item.name(), "taki_")) {
        // Jewellery can rise from arti 0, 1 or 2, shown as +1 to +3. At +4 nothing is sent.
        if (item.arti > 2) return;
        auto same = Inventory::InventorySearchArraySameArti(*player, item.name(), item.arti);
        if (!same || same->size() < 3) {
            ShowPopup("you_must_have_3_same_jew");
            return;
        }
    }
    const int32_t kind = busName == "scroll_bus_middle" ? 1 : busName == "scroll_bus_low" ? 2 : 0;
    PlayerCalls::SendCommand(*player, PlayerComp::Player, "CmdArtiBas", ItemSlot, TrinaSet, kind);
    Sent();
}

// gecti tells success and kaca the level reached, counted from 0 like arti. The value 999 resets
// the window at once, with no effect and no log line.
void MagicAnvil::ArtiSonuc(bool gecti, int32_t kaca) {
    if (kaca == 999) {
        Reset();
        return;
    }
    Active(Duman1, !gecti);
    Active(Duman2, !gecti);
    Active(SealUpgrated, gecti);
    if (SealBG) SealBG->SetSprite(gecti ? SealUpgratedTXT : SealNotUpgratedTXT);
    if (particle) particle->SetColor(gecti ? SuccessParticleColor : FailedParticleColor);
    Active(OnEffect, true);
    // Without busSlot, ChanceText returns nothing for normal items, so the chance disappears while
    // the result is shown.
    busSlot = -1;
    MagicAnvilItem* cell = itemArea.Get();
    Active(&anvilItem->sceneObject(), false);
    // After a timeout refresh has already cleared itemArea. A late answer then still shows the
    // effects and the log line, but no result piece.
    if (gecti && cell) {
        newItemArea->arti = kaca;
        newItemArea->slot = ItemSlot;
        newItemArea->slotGO = Handle<MagicAnvilItem>(cell);
        newItemArea->artiTXT->SetText("+" + std::to_string(kaca + 1));
        newItemArea->img->SetSprite(cell->item.image());
        newItemArea->sceneObject().SetActive(true);
    }
    HudLog(gecti ? "<color=#73739c>" + Dil::Get("item_upgrated") + "</color>"
                 : "<color=#871f75>" + Dil::Get("item_upgrate_failed") + "</color>");
    // Sets the lock again, so that even after a timeout Update counts the 3 s and hides the
    // effects through Reset.
    itemBasildi = true;
    basGecenZaman = 0;
}
