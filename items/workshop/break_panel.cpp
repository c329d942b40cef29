/*
 * Runs the client window for breaking items, in three variants chosen by Type. refresh copies the
 * bag into cells, toAnvil places one item, and itemBasKontrol commits it, after which Update
 * flickers through possible results. itemKirdir then sends the command, and itemKirildi shows the
 * item named in the answer before a rebuild half a second later. Three flags keep this order:
 * itemBasildi for a committed item, itemBasildiKilit for a sent request, and refreshed for a grid
 * that accepts clicks.
 */
#include "items/workshop/break_panel.h"

#include <set>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/dil.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/npc_shop_panels.h"
#include "items/workshop/item_break.h"
#include "items/workshop/workshop_common.h"
#include "items/workshop/workshop_ui.h"
#include "net/fast_sync.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

using namespace WorkshopUI;
using Workshop::StartsWith;

namespace {
const DropChancesManager* Drops() {
    SceneObject* o = Scene::FindWithTag("DropChancesManager");
    return o ? o->GetComponent<DropChancesManager>() : nullptr;
}
void Active(SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

// Places one item if it fits the window's Type and the place is free. Type 1 is stricter here than
// in Suits: the equipment must be unique or of ItemClass 0 or 1. refreshed is false from the
// request until the rebuild, so the old cells ignore clicks in that time.
void KutuItem::toAnvil() {
    ItemKirdir& k = *anvil;
    if (k.itemBasildi || amount <= 0) return;
    const ScriptableItem& def = item.data();
    const EquipmentItem* eq = Workshop::AsEquipment(def);
    bool ok = false;
    if (k.Type == 2) ok = eq && StartsWith(def.name, "old_taki");
    else if (k.Type == 1) ok = eq && (def.isUnique || def.ItemClass == 0 || def.ItemClass == 1);
    else if (k.Type == 0) ok = isCrack;
    if (!ok || k.ItemSlot != -1 || !k.refreshed) return;
    // Has to run before ItemSlot is set below, because GonderGeri puts it back to -1.
    if (k.newItemArea->sceneObject().activeSelf()) k.newItemArea->GonderGeri();
    KutuKoyulanItem& d = *k.itemArea;
    d.icon->SetSprite(item.image());
    d.text->SetText("+" + std::to_string(item.arti + 1));
    d.gelen = Handle<KutuItem>(this);
    d.sceneObject().SetActive(true);
    k.ItemSlot = slot;
    --amount;
}

// Sits on the cell and switches only its child button, so it keeps running while the button is
// hidden. Upgradable items keep the caption that refresh gave them.
void KutuItem::Update() {
    if (!amountText) return;
    if (!isUpgradable) amountText->SetText(std::to_string(amount));
    if (mySlot) mySlot->SetActive(amount > 0);
}

// The piece can be taken back only until itemBasKontrol commits it by setting itemBasildi.
void KutuKoyulanItem::noUpgrade() {
    if (anvil->itemBasildi) return;
    if (KutuItem* from = gelen.Get()) {
        ++from->amount;
        if (from->mySlot) from->mySlot->SetActive(true);
    }
    sceneObject().SetActive(false);
    anvil->ItemSlot = -1;
}

void KirilmisItem::GonderGeri() {
    if (ik->itemBasildi || !ik->refreshed) return;
    sceneObject().SetActive(false);
    for (KutuItem* c : ik->Cells())
        if (c->amount == 0) {
            c->amount = 1;
            if (c->mySlot) {
                c->mySlot->SetActive(true);
                if (auto* img = c->mySlot->GetComponent<Image>()) img->SetSprite(item.item.image());
            }
            break;
        }
    ik->ItemSlot = -1;
}

ItemKirdir& ItemKirdir::Create(Transform& canvas, int32_t type) {
    SceneObject& root = Node(canvas, "ItemKirdir" + std::to_string(type), {}, {1200, 800});
    root.SetActive(false);
    auto& k = root.AddComponent<ItemKirdir>();
    k.Type = type;
    Transform& t = root.transform();
    k.coin = &TextNode(t, "coin", {-400, 350}, {200, 30});
    k.InventoryParent = &Node(t, "InventoryParent", {0, 0}, {460, 260});
    Button& placed = ButtonNode(t, "itemArea", {-400, 200}, {70, 70});
    k.itemArea = &placed.sceneObject().AddComponent<KutuKoyulanItem>();
    k.itemArea->anvil = &k;
    k.itemArea->icon = placed.GetComponent<Image>();
    k.itemArea->text = Caption(placed);
    OnClick(placed, [&k] { k.itemArea->noUpgrade(); });
    placed.sceneObject().SetActive(false);
    Button& result = ButtonNode(t, "newItemArea", {-200, 200}, {70, 70});
    k.newItemArea = &result.sceneObject().AddComponent<KirilmisItem>();
    k.newItemArea->ik = &k;
    k.newItemArea->img = result.GetComponent<Image>();
    result.sceneObject().SetActive(false);
    k.KoyulanALan = &Node(t, "KoyulanALan", {-300, 200}, {10, 10});
    k.ReqArea = &Node(t, "ReqArea", {350, 200}, {300, 200});
    // Update writes rows 0 to 3 by index, so all four must exist. Their heights are 60, 20, -20
    // and -60.
    for (int i = 0; i < 4; ++i)
        k.ReqRows.push_back(&TextNode(k.ReqArea->transform(), "row" + std::to_string(i), {0, 60.0f - 40.0f * i}, {300, 30}));
    k.putInButton = &ButtonNode(t, "putIn", {-150, -300}, {200, 60}, "Put in");
    OnClick(*k.putInButton, [&k] { k.itemBasKontrol(); });
    k.breakButton = &ButtonNode(t, "break", {150, -300}, {200, 60}, "Break");
    OnClick(*k.breakButton, [&k] { k.itemKirdir(); });
    return k;
}

std::vector<KutuItem*> ItemKirdir::Cells() const {
    std::vector<KutuItem*> out;
    for (Transform* c : InventoryParent->transform().children())
        if (auto* cell = c->sceneObject().GetComponent<KutuItem>(); cell && !c->sceneObject().IsDestroyRequested())
            out.push_back(cell);
    return out;
}

// itemBasildi must be cleared first, or refresh would return at once and leave the old grid.
void ItemKirdir::OnEnable() {
    itemBasildi = false;
    player = Utils::ClientLocalPlayer();
    refresh();
    refreshed = true;
    if (auto* r = GetComponent<RectTransform>())
        r->SetAnchoredPosition({static_cast<float>(Random::Range(-100, 100)), static_cast<float>(Random::Range(-100, 100))});
}

void ItemKirdir::refresh() {
    if (itemBasildi) return;
    refreshed = true;
    if (!player) player = Utils::ClientLocalPlayer();
    if (coin && player && player->onlyOwnerSync) coin->SetText(GroupedDigits(player->onlyOwnerSync->gold.Get()));
    Active(&newItemArea->sceneObject(), false);
    Active(&itemArea->sceneObject(), false);
    Active(KoyulanALan, true);
    ItemSlot = -1;
    itemBasildiKilit = false;
    for (KutuItem* c : Cells()) Scene::Destroy(c->sceneObject());
    for (int32_t i = 0; i < Workshop::kBagSlots; ++i) {
        SceneObject& o = Node(InventoryParent->transform(), "cell" + std::to_string(i), CellPosition(i, {-186, 93}), {60, 60});
        auto& cell = o.AddComponent<KutuItem>();
        cell.anvil = this;
        cell.slot = i;
        Button& b = ButtonNode(o.transform(), "0", {}, {60, 60});
        cell.mySlot = &b.sceneObject();
        cell.amountText = Caption(b);
        // The member ItemSlot hides the type of the same name in this class, hence the leading
        // colons.
        const ::ItemSlot* s = player ? Workshop::SlotAt(*player, i) : nullptr;
        if (!s || s->amount <= 0) {
            b.sceneObject().SetActive(false);
            continue;
        }
        cell.item = s->item;
        cell.amount = s->amount;
        cell.isCrack = s->item.data().isCrackable;
        cell.isUpgradable = s->item.data().IsUpgradable;
        b.GetComponent<Image>()->SetSprite(s->item.image());
        cell.amountText->SetText(SlotText(*s));
        OnClick(b, [&cell] { cell.toAnvil(); });
    }
}

bool ItemKirdir::Suits(const Item& item) const {
    const ScriptableItem& def = item.data();
    switch (Type) {
        case 0: return def.isCrackable;
        case 1: return Workshop::AsEquipment(def) != nullptr;
        case 2: return Workshop::AsEquipment(def) != nullptr && StartsWith(def.name, "old_taki");
        default: return false;
    }
}

// Checks the bag again, as the cells are only copies from the last refresh. nowItem keeps its own
// copy of the committed slot, so Candidates no longer depends on the bag.
void ItemKirdir::itemBasKontrol() {
    if (ItemSlot == -1 || itemBasildi || !player) return;
    const ::ItemSlot* s = Workshop::SlotAt(*player, ItemSlot);
    if (!s || s->amount <= 0 || !Suits(s->item)) return;
    Active(KoyulanALan, false);
    itemBasildi = true;
    itemBasildiKilit = false;
    nowItem = *s;
}

// Collects the names that Update flickers through. An item found in two tables is listed twice,
// which makes its picture more frequent; table numbers out of range and rows without an item are
// skipped.
std::vector<std::string> ItemKirdir::Candidates() const {
    std::vector<std::string> out;
    const DropChancesManager* dm = Drops();
    if (!dm) return out;
    const ScriptableItem& def = nowItem.item.data();
    std::vector<int32_t> tables;
    if (Type == 2) {
        int32_t t = ItemBreak::TableFor(def, 2);
        tables.push_back(t < 0 ? 0 : t);
    } else if (Type == 1) {
        // The first match wins, so a unique item of ItemClass 0 uses table 85 and not 84.
        tables.push_back(def.isUnique ? 85 : StartsWith(def.name, "old_taki_") ? 87 : def.ItemClass == 0 ? 84 : def.ItemClass == 1 ? 83 : 0);
    } else {
        tables = def.itemQualityLevels;
    }
    for (int32_t t : tables)
        if (t >= 0 && t < static_cast<int32_t>(dm->types.size()))
            for (const ItemDropChance& row : dm->types[static_cast<size_t>(t)].dropChances)
                if (row.item) out.push_back(row.item->name);
    return out;
}

void ItemKirdir::Update() {
    if (SceneObject* inv = inventory.Get()) inv->SetActive(false);
    if (itemBasildi) {
        basGecenZaman += Time::deltaTime();
        // Changes the picture about every 0.1 s. The choice is for show only, as the real result
        // comes with itemKirildi. Range must exclude its upper end here, because size() is not a
        // valid index.
        if (basGecenZaman >= 0.1f) {
            basGecenZaman = 0;
            std::vector<std::string> c = Candidates();
            if (!c.empty()) {
                newItemArea->img->SetSprite(ScriptableItem::GetItem(c[static_cast<size_t>(Random::Range(0, static_cast<int>(c.size())))]).image);
                newItemArea->sceneObject().SetActive(true);
            }
        }
    }
    const ::ItemSlot* chosen = player && ItemSlot != -1 ? Workshop::SlotAt(*player, ItemSlot) : nullptr;
    // Only Type 2 lists what the break costs, and only while the placed slot still holds
    // something. The amounts below are fixed text.
    const bool showReq = Type == 2 && chosen && chosen->amount > 0;
    Active(ReqArea, showReq);
    if (showReq) {
        ReqRows[0]->SetText(Dil::Get(chosen->item.name()) + " x 3");
        ReqRows[1]->SetText(Dil::Get("gorev_toz_mavi") + " x 3");
        ReqRows[2]->SetText(Dil::Get("gorev_toz_siyah") + " x 10");
        ReqRows[3]->SetText("30.000.000 " + Dil::Get("dinar"));
    }
}

// The result is not known yet, so room for one silah_shard serves as the test. It runs first, so a
// full bag gives the message even before an item is committed.
void ItemKirdir::itemKirdir() {
    if (!player) return;
    if (!player->InventoryCanAdd(Item(ScriptableItem::GetItem(std::string("silah_shard"))), 1)) {
        if (Chat* c = Chat::Of(*player)) c->AddLogLocal(10, "Your inventory is full.", "");
        return;
    }
    // Needs a committed item and lets a second click on the same commit do nothing.
    if (!itemBasildi || itemBasildiKilit) return;
    itemBasildiKilit = true;
    refreshed = false;
    // Stored before the command goes out, so that the answer can find the window that asked.
    WorkshopState::Of(*player).itemKirdir = Handle<ItemKirdir>(this);
    PlayerCalls::SendCommand(*player, PlayerComp::Player, "CmditemKirdir", ItemSlot, Type);
}

// Clearing itemBasildi stops the flicker, so the real result stays visible, and it lets the
// delayed refresh run, which would return early otherwise. refreshed stays false for that half
// second and blocks new placements.
void ItemKirdir::itemKirildi(const std::string& itemName) {
    itemBasildiKilit = true;
    itemBasildi = false;
    newItemArea->item = ::ItemSlot(Item(ScriptableItem::GetItem(itemName)), 1);
    newItemArea->img->SetSprite(newItemArea->item.item.image());
    newItemArea->sceneObject().SetActive(true);
    Active(&itemArea->sceneObject(), false);
    ItemSlot = -1;
    After(0.5f, [this] { refresh(); });
}
