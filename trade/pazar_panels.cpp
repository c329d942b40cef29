/*
 * Builds and drives the client's market screens: the set-up panel, the close button, the sign
 * boards over sellers, the item tooltip, the viewer and the buy dialog. A seller collects pairs of
 * bag slot and price in the set-up panel, which sends them off as one open command. On the buyer's
 * side StallStep and PazarGosterici add a board for a seller in range, the board leads to the
 * viewer, and a click on an offer there fills the dialog that checks and sends the purchase.
 * Player stalls and offline merchants share the boards, the viewer and the dialog, and an AFK flag
 * tells which of the two handles to read. The targets are kept as handles and looked up again at
 * each use, since a seller can vanish while a screen is open.
 */
#include "trade/pazar_panels.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/presentation/camera.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "trade/goods_transfer.h"
#include "trade/offline_merchant.h"
#include "trade/pazar.h"

using nlohmann::json;

namespace {

// Serves both as the template to instantiate and as the child name by which StallStep finds the
// prop again, so the two uses must stay equal.
constexpr const char* kStallProp = "PazarProp";
// Compared in PazariAc with the full distance, height included, unlike the board range, which goes
// through FlatDistance.
constexpr float kSlaveMerchantRange = 2.0f;

// The inner pairs of numbers become JSON arrays, while the outer pairs, which begin with a string,
// become the members of an object.
json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}

// A widget: a rectangle with an image, optionally a button and a text child.
SceneObject& Widget(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, bool button = false,
                    const std::string& text = "") {
    json comps = json::array({Rect(pos, size), {{"type", "Image"}}});
    if (button) comps.push_back({{"type", "Button"}});
    json o = {{"name", name}, {"components", comps}};
    // A button gets its text child even when the text is empty, so that TextOf can find it and
    // fill it later; a plain widget without text gets none. The text ignores raycasts, which
    // leaves the click to the button under it.
    if (!text.empty() || button)
        o["children"] = json::array(
            {{{"name", "Text"},
              {"components", json::array({Rect({0, 0}, size), {{"type", "Text"}, {"text", text}, {"raycastTarget", false}}})}}});
    return Scene::CreateFromJson(o, &parent);
}

SceneObject& Group(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
    // json::array is spelled out because plain braces around a single json value may copy that
    // value instead of making a list of one.
    return Scene::CreateFromJson({{"name", name}, {"components", json::array({Rect(pos, size)})}}, &parent);
}

// Looks on the object itself first and then on its direct children, no deeper, and returns null
// when neither carries a text.
UIText* TextOf(SceneObject& o) {
    if (auto* t = o.GetComponent<UIText>()) return t;
    for (Transform* c : o.transform().children())
        if (auto* t = c->sceneObject().GetComponent<UIText>()) return t;
    return nullptr;
}

void ClearChildren(SceneObject& o) {
    // Works on a copy of the child list, because destroying a child takes it out of its parent's
    // list during the loop.
    std::vector<Transform*> kids = o.transform().children();
    for (Transform* c : kids) Scene::DestroyImmediate(c->sceneObject());
}

// A bag or offer cell at grid position i (columns of 7, 80 px apart).
Vector2 CellPos(size_t i) {
    // Cell 0 is at (-240, 250). Cell 9 is column 2 of row 1 and lands at (-80, 170).
    return {-240.0f + 80.0f * static_cast<float>(i % 7), 250.0f - 80.0f * static_cast<float>(i / 7)};
}

// Two separate marks can bar an item from sale: the tradable test and a nonzero cantTradable on
// the item itself. Both have to allow it.
bool Tradeable(const Item& item) { return item.tradable() && item.cantTradable == 0; }
bool Upgradable(const Item& item) { return item.data().IsUpgradable; }

// Takes its arguments by value, so flattening the height leaves the callers' positions alone. Two
// points straight above each other have distance 0.
float FlatDistance(Vector3 a, Vector3 b) {
    a.y = b.y = 0;
    return Vector3::Distance(a, b);
}

// A verified account may act; others get the verification dialog (not part of this panel).
bool TakeAction(Player& p) {
    if (p.IsActivated) return true;
    Log::Info("account not verified: stall action refused");
    return false;
}

}  // namespace

namespace PazarPanels {

// An upgradable item shows its level instead of its count, and the level is stored from zero: arti
// 0 reads "+1". Other items show the amount, and an empty or sold-out slot gives an empty text.
std::string CellText(const ItemSlot& slot) {
    if (slot.amount <= 0) return "";
    if (Upgradable(slot.item)) return "+" + std::to_string(slot.item.arti + 1);
    return std::to_string(slot.amount);
}

// Zero gives an empty text, not "0". A comma goes in wherever the digits still to come are a
// multiple of three: 1234567 has seven digits, so commas fall before index 1 (six left) and index
// 4 (three left), giving "1,234,567". The sign is taken off first so that it doesn't count as a
// digit.
std::string Price(int64_t value) {
    if (value == 0) return "";
    std::string digits = std::to_string(value < 0 ? -value : value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

void AddLog(const std::string& text) {
    SceneObject* o = Scene::FindWithTag("LogScreen");
    UIText* t = o ? TextOf(*o) : nullptr;
    if (!t) {
        // Without a log screen the raw text goes to the engine log, so the message isn't lost.
        Log::Info("log: " + text);
        return;
    }
    std::string line = Dil::GetParcali(text);
    t->SetText(t->text().empty() ? line : t->text() + "\n" + line);
}

// Can be called again and again for the same player: the prop is looked up by name each time, so a
// second one isn't made, and AddBoard ignores a seller it already knows. It doesn't take boards
// down; PazarUI::Update does that itself.
void StallStep(Player& p, PazarSYNC& stall) {
    SceneObject* prop = nullptr;
    for (Transform* c : p.transform().children())
        if (c->sceneObject().name() == kStallProp) prop = &c->sceneObject();
    StateEnum s = p.state();
    if (s == StateEnum::PAZAR) {
        if (!prop) {
            SceneObject& made = Scene::Instantiate(kStallProp, &p.transform());
            made.SetName(kStallProp);
        }
        Player* local = Utils::ClientLocalPlayer();
        // Asked again at each step on purpose. A board removed because the viewer walked off comes
        // back this way once the seller is in range again.
        if (local && FlatDistance(local->position(), p.position()) <= kBoardRange)
            if (PazarGosterici* g = PazarGosterici::Find()) g->GostericiEkle(p, stall.isBuyPazar);
    } else if (prop && s != StateEnum::GREETINGS1 && s != StateEnum::GREETINGS2) {
        // The two greeting states keep a prop that is already there, so a seller who greets
        // somebody doesn't lose it, but they don't create one.
        Scene::Destroy(*prop);
    }
}

void Register() {
    if (!Scene::IsRegistered("PazarGosterici")) Scene::RegisterComponent<PazarGosterici>("PazarGosterici");
}

}  // namespace PazarPanels

// ------------------------------------------------------------------ set-up panel

PazarKurUI& PazarKurUI::Create(Transform& canvas) {
    // Builds the whole panel once and leaves it hidden until Open. The listeners hold a reference
    // to the component, which is sound because their buttons are descendants of the object that
    // carries it.
    SceneObject& root = Widget(canvas, "PazarKurUI", {0, 0}, {700, 600});
    auto& ui = root.AddComponent<PazarKurUI>();
    ui.offerList = &Group(root.transform(), "Offers", {0, -200}, {700, 200});
    ui.pazaraKoyPanel = &Widget(root.transform(), "PazaraKoyPanel", {0, -70}, {300, 60});
    SceneObject& field = Scene::CreateFromJson(
        {{"name", "pazarFiyat"},
         {"components", json::array({Rect({-60, 0}, {160, 50}), {{"type", "Image"}}, {{"type", "InputField"}, {"text", "0"}}})}},
        &ui.pazaraKoyPanel->transform());
    ui.pazarFiyat = field.GetComponent<InputField>();
    ui.pazarKoyButton = Widget(ui.pazaraKoyPanel->transform(), "pazarKoyButton", {90, 0}, {100, 50}, true, "ok").GetComponent<Button>();
    // Stays hidden until toPazar has a cell to set a price for.
    ui.pazaraKoyPanel->SetActive(false);
    ui.pazariAc = Widget(root.transform(), "pazariAc", {270, -70}, {140, 60}, true, "open_market").GetComponent<Button>();
    ui.OneSlaveMerchantOneMeter = &Widget(root.transform(), "OneSlaveMerchantOneMeter", {0, 0}, {400, 120}, false,
                                           "one_slave_merchant_in_2_meter");
    ui.OneSlaveMerchantOneMeter->SetActive(false);
    ui.AlreadySlaveMerchant = &Widget(root.transform(), "AlreadySlaveMerchant", {0, 120}, {460, 200}, false,
                                      "only_one_slave_merchant_one_time");
    ui.teleportToMerchant = Widget(ui.AlreadySlaveMerchant->transform(), "teleport", {-110, -60}, {180, 60}, true, "teleport")
                                .GetComponent<Button>();
    ui.closeMerchant = Widget(ui.AlreadySlaveMerchant->transform(), "close", {110, -60}, {180, 60}, true, "close_market")
                           .GetComponent<Button>();
    ui.teleportToMerchant->onClick.AddListener([&ui] { ui.TeleportToMySlaveMerchant(); });
    ui.closeMerchant->onClick.AddListener([&ui] { ui.CloseMySlaveMerchant(); });
    ui.AlreadySlaveMerchant->SetActive(false);
    ui.pazarKoyButton->onClick.AddListener([&ui] { ui.pazaraKoy(); });
    ui.pazariAc->onClick.AddListener([&ui] { ui.PazariAc(); });
    root.SetActive(false);
    return ui;
}

// Each opening starts from an empty offer list, since Rebuild drops whatever was chosen before.
void PazarKurUI::Open() {
    sceneObject().SetActive(true);
    Rebuild();
}

void PazarKurUI::Close() { sceneObject().SetActive(false); }

namespace {
// The set-up panel that asked whether the account has an offline merchant.
Handle<PazarKurUI>& Asking() {
    // The answer comes back through a function that isn't told which panel asked. A handle is kept
    // rather than a pointer, so that a panel destroyed in the meantime reads as null.
    static Handle<PazarKurUI> h;
    return h;
}
// A merchant command of the local player's client, written to the call trace as well while a
// test records it.
void SendMerchantCommand(Player& p, const char* name) {
    CallTrace::Record("client", name);
    PlayerCalls::SendCommand(p, PlayerComp::PlayerScripts, name);
}
}  // namespace

// Depends on Rebuild having stored the panel in Asking; without one the answer is dropped. A yes
// brings up the notice with its teleport and close buttons, a no hides it.
void PazarKurUI::AnswerIsThereAnySlaveMerchant(bool isThere) {
    PazarKurUI* ui = Asking().Get();
    if (!ui) return;
    if (isThere) ui->IsThereAlreayASlaveMerchant();
    else ui->AlreadySlaveMerchant->SetActive(false);
}

void PazarKurUI::IsThereAlreayASlaveMerchant() {
    // Over the inventory cells, which the panel makes anew at each opening.
    AlreadySlaveMerchant->transform().SetAsLastSibling();
    AlreadySlaveMerchant->SetActive(true);
}

// Sends the command and closes without waiting for a result. With no local player nothing is sent,
// but the panel still closes.
void PazarKurUI::TeleportToMySlaveMerchant() {
    if (Player* local = Utils::ClientLocalPlayer())
        SendMerchantCommand(*local, "CmdTeleportToMineSlaveMerchant");
    AlreadySlaveMerchant->SetActive(false);
    Close();
}

void PazarKurUI::CloseMySlaveMerchant() {
    if (Player* local = Utils::ClientLocalPlayer())
        SendMerchantCommand(*local, "CmdCloseSlaveMerchant");
    AlreadySlaveMerchant->SetActive(false);
    Close();
}

void PazarKurUI::Rebuild() {
    player = Utils::ClientLocalPlayer();
    // The cells are direct children of the panel, next to its buttons and notices, so they are
    // removed one by one from the list; ClearChildren on the panel would take the rest with them.
    for (PazarItem* c : cells) Scene::DestroyImmediate(c->sceneObject());
    cells.clear();
    ClearChildren(*offerList);
    pazardakiItemler.clear();
    // Would otherwise still point at one of the cells just destroyed, and pazaraKoy would read it.
    choosing = nullptr;
    pazaraKoyPanel->SetActive(false);
    AlreadySlaveMerchant->SetActive(false);
    OnlyOwnerSync* own = player ? GoodsTransfer::Owner(*player) : nullptr;
    // Without the owner's data there is no bag to show, and the panel stays up with no cells.
    if (!own) return;
    if (IsSlaveMerchant) {
        // Set before the command goes out, so the panel can already be found whenever the answer
        // arrives.
        Asking() = Handle<PazarKurUI>(this);
        SendMerchantCommand(*player, "CmdGetIsThereAnySlaveMerchant");
    }
    for (int32_t i = 0; i < GoodsTransfer::kBagSlots; ++i) {
        const ItemSlot* s = GoodsTransfer::BagSlot(*player, i);
        // Every bag index gets a cell, empty ones too, so the position in the grid always matches
        // the slot number.
        SceneObject& cell = Widget(transform(), "Inv" + std::to_string(i), CellPos(static_cast<size_t>(i)), {70, 70}, true);
        auto& item = cell.AddComponent<PazarItem>();
        item.slot = i;
        item.panel = this;
        item.mySlot = &cell;
        cells.push_back(&item);
        if (!s || s->amount <= 0) {
            // The loop goes on before a listener is attached, so a click on an empty cell does
            // nothing.
            cell.GetComponent<Image>()->SetAlpha(0);  // an empty slot shows no icon
            continue;
        }
        // A copy taken at opening time. Changes in the bag after that don't reach the cell until
        // the next Rebuild.
        item.item = *s;
        item.amount = s->amount;
        item.isTradeable = Tradeable(s->item);
        item.isUpgradable = Upgradable(s->item);
        cell.GetComponent<Image>()->SetSprite(s->item.image());
        if (UIText* t = TextOf(cell)) t->SetText(PazarPanels::CellText(*s));
        cell.GetComponent<Button>()->onClick.AddListener([&item] { item.toPazar(); });
    }
}

void PazarKurUI::Update() {
    Player* local = Utils::ClientLocalPlayer();
    if (!local) {
        Close();
        return;
    }
    StateEnum s = local->state();
    // PAZAR is in this list so that the panel also goes away once the player's own stall is open.
    if (s == StateEnum::TRADING || s == StateEnum::MINING || s == StateEnum::PAZAR) Close();
    // The search by name runs while the handle is empty; once the anvil is found, a frame only has
    // to check whether it is showing.
    if (!magicAnvil) magicAnvil = Handle<SceneObject>(Scene::Find("MagicAnvil"));
    if (SceneObject* anvil = magicAnvil.Get(); anvil && anvil->activeInHierarchy()) Close();
}

// The limit is tested here, before the price box opens, and not in pazaraKoy. That holds because
// pazaraKoy adds one offer per choice and then clears the choice. Clicking another cell while the
// box is open simply replaces the choice.
void PazarItem::toPazar() {
    if (!isTradeable || !panel) return;
    if (panel->pazardakiItemler.size() > PazarPanels::kMaxOffers - 1) return;
    panel->choosing = this;
    panel->pazaraKoyPanel->SetActive(true);
}

// Turns the chosen cell and the typed price into an offer. A refused price returns early and
// leaves the box and the choice as they are, so the player can correct the number.
void PazarKurUI::pazaraKoy() {
    PazarItem* cell = choosing;
    if (!cell) return;
    int64_t price = 0;
    try {
        size_t used = 0;
        price = std::stoll(pazarFiyat->text(), &used);
        // stoll stops at the first character it can't use: "12abc" gives 12 with used at 2 of 5
        // characters, and is refused here. Empty text and numbers too large for 64 bits throw
        // instead and end in the catch.
        if (used != pazarFiyat->text().size()) return;  // not a number
    } catch (const std::exception&) {
        return;
    }
    if (price <= 0) return;
    pazardakiItemler.emplace_back(cell->slot, price);
    // The index of the new offer, which sets its place in rows of eight: the tenth offer has n =
    // 9, so column 1 of row 1, at (-220, -80).
    size_t n = pazardakiItemler.size() - 1;
    SceneObject& entry = Widget(offerList->transform(), "Offer" + std::to_string(cell->slot),
                                {-300.0f + 80.0f * static_cast<float>(n % 8), -80.0f * static_cast<float>(n / 8)},
                                {70, 70}, true, PazarPanels::CellText(cell->item));
    entry.GetComponent<Image>()->SetSprite(cell->item.item.image());
    auto& offer = entry.AddComponent<PazardakiItem>();
    // The way back to the bag cell, which geriCek needs to show the cell again when the offer is
    // withdrawn.
    offer.gelen = cell;
    entry.GetComponent<Button>()->onClick.AddListener([&offer] { offer.geriCek(); });
    // Hidden so that the slot cannot be chosen twice.
    cell->mySlot->SetActive(false);
    pazarFiyat->SetText("0");
    pazaraKoyPanel->SetActive(false);
    choosing = nullptr;
}

void PazardakiItem::geriCek() {
    if (gelen && gelen->panel) gelen->panel->Remove(*gelen, sceneObject());
}

// Undoes pazaraKoy: the pair goes, the bag cell returns and the entry disappears. The slot is
// enough to find the pair, because a cell on offer is hidden and can't be chosen again.
void PazarKurUI::Remove(PazarItem& cell, SceneObject& entry) {
    std::erase_if(pazardakiItemler, [&](const auto& e) { return e.first == cell.slot; });
    cell.mySlot->SetActive(true);
    // This runs from the entry's own click listener, so DestroyImmediate would remove the object
    // while its listener is still at work.
    Scene::Destroy(entry);
}

void PazarKurUI::PazariAc() {
    Player* local = Utils::ClientLocalPlayer();
    if (!local) return;
    for (SceneObject* o : Scene::FindAllWithTag("AFKMerchant")) {
        if (Vector3::Distance(o->transform().position(), local->position()) <= kSlaveMerchantRange) {
            // The check covers an ordinary stall as well as an offline merchant. It returns
            // without closing, so the offers stay and the player can step away and try again.
            OneSlaveMerchantOneMeter->SetActive(true);
            if (PopupManager* pm = PopupManager::Instance()) pm->ShowPopup("one_slave_merchant_in_2_meter");
            return;
        }
    }
    if (TakeAction(*local)) {
        // The same panel serves both kinds of sale; IsSlaveMerchant decides whether the list opens
        // the player's own stall or an offline merchant.
        if (!IsSlaveMerchant) Pazar::acPazari(*local, pazardakiItemler);
        else OfflineMerchant::SendOpen(*local, pazardakiItemler);
    }
    // Also reached when the account check refuses, in which case the chosen offers are gone at the
    // next opening.
    Close();
}

// ------------------------------------------------------------------ close button

PazarKapatButton& PazarKapatButton::Create(Transform& canvas) {
    // The component sits on a holder and switches only the button below it, so bringing the button
    // back doesn't depend on a hidden object being updated.
    SceneObject& holder = Group(canvas, "PazarKapat", {0, 0}, {1, 1});
    auto& b = holder.AddComponent<PazarKapatButton>();
    b.myButton = Widget(holder.transform(), "PazarKapatButton", {800, 450}, {160, 60}, true, "close_market").GetComponent<Button>();
    b.myButton->onClick.AddListener([] {
        if (Player* local = Utils::ClientLocalPlayer()) Pazar::kapatPazari(*local);
    });
    b.myButton->sceneObject().SetActive(false);
    return b;
}

void PazarKapatButton::Update() {
    // Looks at the state on one call in eleven, so the button can lag a few frames behind the
    // stall.
    if (++i % 11 != 0) return;
    Player* local = Utils::ClientLocalPlayer();
    myButton->sceneObject().SetActive(local && local->state() == StateEnum::PAZAR);
}

// ------------------------------------------------------------------ sign boards

PazarGosterici* PazarGosterici::Find() {
    // Found by tag, which both Create and Start see to. Null means that the scene has no board
    // section, and callers have to expect that.
    SceneObject* o = Scene::FindWithTag("PazarSection");
    return o ? o->GetComponent<PazarGosterici>() : nullptr;
}

PazarGosterici& PazarGosterici::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "PazarSection", {0, 0}, {1920, 1080});
    root.SetTag("PazarSection");
    auto& g = root.AddComponent<PazarGosterici>();
    g.Build(canvas);
    return g;
}

void PazarGosterici::Start() {
    // Build sets the viewer, so a viewer here means that Create has done the work already. A
    // component that came with the scene has none yet and is built now, provided it has a parent
    // to serve as canvas.
    if (viewer) return;
    if (sceneObject().tag().empty()) sceneObject().SetTag("PazarSection");
    if (Transform* canvas = transform().parent()) Build(*canvas);
}

// The tooltip, its blocker and the viewer are placed on the canvas, beside this object and not
// among its children, which Board searches by name.
void PazarGosterici::Build(Transform& canvas) {
    PazarGosterici& g = *this;
    SceneObject& tip = Widget(canvas, "PazarTooltip", {0, 200}, {500, 300});
    g.tooltip = &tip.AddComponent<PazarTooltip>();
    g.tooltip->pazargosterici = &g;
    g.tooltip->koruyucu = &Widget(canvas, "PazarTooltipBlocker", {0, 0}, {1920, 1080});
    // Made the first sibling, so that the full-screen blocker is ordered behind the tooltip and
    // the other children of the canvas.
    g.tooltip->koruyucu->transform().SetSiblingIndex(0);
    // The single space matters: an empty text would give a widget without a text child, TextOf
    // would return null, and Show writes to the result unchecked.
    g.tooltip->header = TextOf(Widget(tip.transform(), "Header", {0, 120}, {480, 50}, false, " "));
    g.tooltip->text = TextOf(Widget(tip.transform(), "Body", {0, 0}, {480, 180}, false, " "));
    Button* open = Widget(tip.transform(), "PazariniAc", {0, -120}, {200, 50}, true, "open_market").GetComponent<Button>();
    open->onClick.AddListener([t = g.tooltip] { t->PazariniAc(); });
    g.tooltip->koruyucu->GetComponent<Button>();
    g.tooltip->Hide();

    SceneObject& v = Widget(canvas, "PazarGosterUI", {0, 0}, {1400, 700});
    g.viewer = &v.AddComponent<PazarGosterUI>();
    g.viewer->inventoryGrid = &Group(v.transform(), "Inventory", {-350, 0}, {640, 600});
    g.viewer->offerGrid = &Group(v.transform(), "Offers", {350, 0}, {640, 600});
    g.viewer->tooltipText = TextOf(Widget(v.transform(), "Tooltip", {0, 300}, {600, 80}, false, " "));
    // A child of the viewer, so closing the viewer hides the dialog with it.
    SceneObject& d = Widget(v.transform(), "PAZARSATINAL", {350, -300}, {600, 90});
    g.viewer->buy = &d.AddComponent<PAZARSATINAL>();
    PAZARSATINAL& buy = *g.viewer->buy;
    buy.fiyatYeri = &Widget(d.transform(), "fiyatYeri", {-200, 0}, {180, 80}, false, " ");
    buy.satinAlYeri = &Group(d.transform(), "satinAlYeri", {100, 0}, {400, 80});
    buy.satinAlButton = Widget(buy.satinAlYeri->transform(), "SatinAl", {-100, 0}, {160, 70}, true, "buy").GetComponent<Button>();
    buy.amountEntry = &Group(buy.satinAlYeri->transform(), "AmountEntry", {100, 0}, {200, 80});
    buy.amountText = Scene::CreateFromJson({{"name", "amountText"},
                                            {"components", json::array({Rect({-40, 0}, {110, 70}), {{"type", "Image"}},
                                                                        {{"type", "InputField"}, {"text", "1"}}})}},
                                           &buy.amountEntry->transform())
                         .GetComponent<InputField>();
    buy.amountOkButton = Widget(buy.amountEntry->transform(), "AmountOk", {60, 0}, {70, 70}, true, "ok").GetComponent<Button>();
    buy.satinAlButton->onClick.AddListener([&buy] { buy.SatinAlBasla(); });
    buy.amountOkButton->onClick.AddListener([&buy] {
        int32_t n = 0;
        try {
            // Text that isn't a number, or one too large for an int, throws and the click is
            // ignored. Zero and negative numbers pass through and are turned down in satinAl.
            n = std::stoi(buy.amountText->text());
        } catch (const std::exception&) {
            return;
        }
        buy.satinAl(n);
    });
    buy.amountEntry->SetActive(false);
    buy.fiyatYeri->SetActive(false);
    buy.satinAlYeri->SetActive(false);
    g.viewer->afkMerchantClose = Widget(v.transform(), "afkMerchantClose", {450, 320}, {160, 50}, true, "close_market").GetComponent<Button>();
    g.viewer->afkMerchantClose->onClick.AddListener([viewer = g.viewer] {
        if (Player* local = Utils::ClientLocalPlayer())
            SendMerchantCommand(*local, "CmdCloseSlaveMerchant");
        viewer->Close();
    });
    g.viewer->afkMerchantClose->sceneObject().SetActive(false);
    Button* close = Widget(v.transform(), "Close", {650, 320}, {80, 50}, true, "X").GetComponent<Button>();
    close->onClick.AddListener([viewer = g.viewer] { viewer->Close(); });
    v.SetActive(false);
}

// Relies on AddBoard naming each board after its key.
PazarUI* PazarGosterici::Board(const std::string& key) const {
    for (Transform* c : transform().children())
        if (c->sceneObject().name() == key) return c->sceneObject().GetComponent<PazarUI>();
    return nullptr;
}

void PazarGosterici::AddBoard(const std::string& key, const std::string& templateName,
                              const std::function<void(PazarUI&)>& owner) {
    // A key stays listed until Forget removes it, and while it is listed no second board is made
    // for that seller.
    if (std::find(eklenenler.begin(), eklenenler.end(), key) != eklenenler.end()) return;
    eklenenler.push_back(key);
    SceneObject& board = Scene::Instantiate(templateName, &transform());
    board.SetName(key);
    auto& ui = board.AddComponent<PazarUI>();
    // The owner must be set before the Refresh and Update calls at the end: Refresh reads the
    // offers through it, and Update destroys a board whose owner it can't find.
    owner(ui);
    ui.key = key;
    ui.pazarGosterici = this;
    size_t n = 0;
    for (Transform* c : board.transform().children()) {
        SceneObject& cell = c->sceneObject();
        // Children without a button are decoration and don't use up a number, so the nth button
        // shows the nth offer. Buttons beyond kBoardCells stay unwired.
        if (n >= PazarPanels::kBoardCells || !cell.GetComponent<Button>()) continue;
        auto& item = cell.AddComponent<PazarUIItem>();
        item.slot = static_cast<int32_t>(n);
        item.pazarUI = &ui;
        cell.GetComponent<Button>()->onClick.AddListener([&item] { item.goster(); });
        ui.slots[n++] = &cell;
    }
    if (Button* b = board.GetComponent<Button>()) b->onClick.AddListener([&ui] { ui.PazarGoster(); });
    // Fills and places the board at once, so it doesn't show the template's contents at the
    // template's position until the next frame.
    ui.Refresh();
    ui.Update();
}

// Keyed by the seller's name; the flag only picks the template.
void PazarGosterici::GostericiEkle(Player& seller, bool isBuyPazar) {
    AddBoard(seller.entityName(), isBuyPazar ? orginalObjBuyPazar : orginalObj,
             [&seller](PazarUI& ui) { ui.player = Handle<Player>(seller); });
}

void PazarGosterici::Update() {
    const float now = Time::time();
    // NextLook holds the time of the last look, so merchants are searched for at most once a
    // second.
    if (now - NextLook < 1.0f) return;
    NextLook = now;
    Player* local = Utils::ClientLocalPlayer();
    if (!local) return;
    for (OfflineSlaveMerchant* m : OfflineMerchant::InScene())
        if (FlatDistance(m->transform().position(), local->position()) <= PazarPanels::kBoardRange) GostericiEkleAfkPazar(*m);
}

void PazarGosterici::GostericiEkleAfkPazar(OfflineSlaveMerchant& merchant) {
    // Keyed by the owner's character id as text, the same key OpenMerchantViewer uses to mark the
    // visit.
    AddBoard(std::to_string(merchant.PazarOwnerCharID.Get()), orginalObjBuyPazar, [&merchant](PazarUI& ui) {
        ui.afkMerchant = Handle<OfflineSlaveMerchant>(&merchant);
        ui.isAFKMerchant = true;
    });
}

void PazarGosterici::OpenMerchantViewer(OfflineSlaveMerchant& merchant, PazarUI* board) {
    IsVisited[std::to_string(merchant.PazarOwnerCharID.Get())] = true;
    if (board) board->Dim(true);
    if (viewer) viewer->OpenMerchant(merchant);
}

// Lets AddBoard accept the key again. IsVisited isn't touched, so a board that returns later is
// still dimmed.
void PazarGosterici::Forget(const std::string& key) { std::erase(eklenenler, key); }

void PazarGosterici::OpenViewer(Player& seller, PazarUI* board) {
    // Recorded under the board's key, so that Refresh finds it; dimming the board here just makes
    // it visible at once.
    IsVisited[seller.entityName()] = true;
    if (board) board->Dim(true);
    if (viewer) viewer->Open(seller);
}

void PazarUI::Update() {
    Player* local = Utils::ClientLocalPlayer();
    if (isAFKMerchant) {
        OfflineSlaveMerchant* m = afkMerchant.Get();
        if (!m || !local || FlatDistance(m->transform().position(), local->position()) > PazarPanels::kBoardRange) {
            // Forget has to go with the Destroy. If the key stayed listed, AddBoard would refuse
            // this merchant a new board when the player comes back.
            if (pazarGosterici) pazarGosterici->Forget(key);
            Scene::Destroy(sceneObject());
            return;
        }
        if (Camera* cam = Camera::main()) {
            Vector3 at = cam->WorldToScreenPoint(m->transform().position());
            if (auto* rt = GetComponent<RectTransform>()) rt->SetScreenPosition({at.x, at.y + 150.0f});
        }
        if (Time::time() - lastRefresh >= 1.0f) Refresh();
        return;
    }
    Player* seller = player.Get();
    // Any state other than PAZAR ends the board, the greeting states included, although StallStep
    // keeps the prop during those.
    if (!seller || !local || seller->state() != StateEnum::PAZAR ||
        FlatDistance(seller->position(), local->position()) > PazarPanels::kBoardRange) {
        if (pazarGosterici) pazarGosterici->Forget(key);
        Scene::Destroy(sceneObject());
        return;
    }
    if (Camera* cam = Camera::main()) {
        // Two offsets of different kinds: the first raises the point in the world, before
        // projection, and the second lifts the board on the screen, where it doesn't shrink with
        // distance.
        Vector3 plate = cam->WorldToScreenPoint(seller->position() + Vector3{0, PazarPanels::kNamePlateHeight, 0});
        if (auto* rt = GetComponent<RectTransform>()) rt->SetScreenPosition({plate.x, plate.y + PazarPanels::kBoardLift});
    }
    float now = Time::time();
    if (now - lastRefresh >= 1.0f) Refresh();
}

void PazarUI::Refresh() {
    lastRefresh = Time::time();
    Player* seller = player.Get();
    PazarSYNC* stall = seller ? PazarSYNC::Of(*seller) : nullptr;
    OfflineSlaveMerchant* m = isAFKMerchant ? afkMerchant.Get() : nullptr;
    for (size_t i = 0; i < slots.size(); ++i) {
        // Entries can be null when the template has fewer buttons than the board has cells.
        if (!slots[i]) continue;
        const ItemSlot* offer = m ? (i < m->Offers() ? &m->pazarItems[i] : nullptr)
                                  : (stall && i < stall->Offers() ? &stall->pazarItems[i] : nullptr);
        // A sold-out offer hides its cell without moving the others up: amounts 5, 0 and 2 show
        // cells 0 and 2. That keeps a cell's number equal to the index in the offer list, which
        // goster relies on.
        bool shown = offer && offer->amount > 0;
        slots[i]->SetActive(shown);
        if (!shown) continue;
        const ItemSlot& s = *offer;
        slots[i]->GetComponent<Image>()->SetSprite(s.item.image());
        if (UIText* t = TextOf(*slots[i])) t->SetText(PazarPanels::CellText(s));
    }
    // Applied at each refresh, so a board made anew for a seller already visited starts out
    // dimmed.
    Dim(pazarGosterici && pazarGosterici->IsVisited.count(key) > 0);
}

void PazarUI::Dim(bool visited) {
    float a = visited ? 0.5f : 1.0f;
    if (auto* img = GetComponent<Image>()) img->SetAlpha(a);
    for (SceneObject* s : slots)
        if (s)
            if (auto* img = s->GetComponent<Image>()) img->SetAlpha(a);
}

void PazarUI::PazarGoster() {
    if (isAFKMerchant) {
        if (OfflineSlaveMerchant* m = afkMerchant.Get(); m && pazarGosterici) pazarGosterici->OpenMerchantViewer(*m, this);
        return;
    }
    if (Player* seller = player.Get(); seller && pazarGosterici) pazarGosterici->OpenViewer(*seller, this);
}

void PazarUIItem::goster() {
    // A merchant's cell opens its viewer at once.
    if (pazarUI && pazarUI->isAFKMerchant) return pazarUI->PazarGoster();
    Player* seller = pazarUI ? pazarUI->player.Get() : nullptr;
    PazarSYNC* stall = seller ? PazarSYNC::Of(*seller) : nullptr;
    // The list may have become shorter since the last refresh, so the index is tested again. A
    // stall that was found also proves that pazarUI isn't null, which makes the last test
    // possible.
    if (!stall || static_cast<size_t>(slot) >= stall->Offers() || !pazarUI->pazarGosterici) return;
    if (PazarTooltip* t = pazarUI->pazarGosterici->tooltip) t->Show(*seller, pazarUI, stall->pazarItems[static_cast<size_t>(slot)]);
}

namespace {
// The item tooltip's text: header and body split at the first "|".
std::pair<std::string, std::string> TooltipText(const ItemSlot& s) {
    const std::string& name = s.item.name();
    // The bar between name and description is the split point. Only the first bar counts, so one
    // inside the description stays in the body; the expiry line is added after it and belongs to
    // the body too.
    std::string t = (name.find("kc_") != std::string::npos ? "<size=45><color=#ff3030>" : "<size=45><color=#dec257>") +
                    Dil::Get(name) + "</color></size>|" + Dil::Get(name + "_desc");
    if (!s.item.lastTime.empty())
        t += "\n<color=#ffff00>" + Dil::Get("expiry_date") + ": (TSI)" + s.item.lastTime + "</color>";
    size_t bar = t.find('|');
    if (bar == std::string::npos) return {"", ""};
    return {t.substr(0, bar), t.substr(bar + 1)};
}
}  // namespace

void PazarTooltip::Show(Player& seller, PazarUI* board, const ItemSlot& item) {
    player = Handle<Player>(seller);
    pazarup = board;
    auto [h, b] = TooltipText(item);
    header->SetText(h);
    text->SetText(b);
    koruyucu->SetActive(true);
    sceneObject().SetActive(true);
}

void PazarTooltip::Hide() {
    sceneObject().SetActive(false);
    if (koruyucu) koruyucu->SetActive(false);
}

// The tooltip closes in any case; if the seller is gone by now, that is all that happens.
void PazarTooltip::PazariniAc() {
    Player* seller = player.Get();
    Hide();
    if (seller && pazargosterici) pazargosterici->OpenViewer(*seller, pazarup);
}

// ------------------------------------------------------------------ viewer and buy dialog

void PazarGosterUI::OpenMerchant(OfflineSlaveMerchant& merchant) {
    // The other kind of target is emptied here, and Open does the reverse, so the viewer never
    // holds a player and a merchant together.
    player = Handle<Player>();
    afkMerchant = Handle<OfflineSlaveMerchant>(&merchant);
    isAfkMerchant = true;
    sceneObject().SetActive(true);
    if (buy) {
        // Takes away a price and buy button left over from the seller looked at before.
        buy->fiyatYeri->SetActive(false);
        buy->satinAlYeri->SetActive(false);
        buy->amountEntry->SetActive(false);
    }
    Player* local = Utils::ClientLocalPlayer();
    if (afkMerchantClose)
        afkMerchantClose->sceneObject().SetActive(local && local->account == merchant.PazarOwnerAccount.Get());
    Rebuild();
}

void PazarGosterUI::Open(Player& seller) {
    player = Handle<Player>(seller);
    afkMerchant = Handle<OfflineSlaveMerchant>();
    isAfkMerchant = false;
    if (afkMerchantClose) afkMerchantClose->sceneObject().SetActive(false);
    sceneObject().SetActive(true);
    if (buy) {
        buy->fiyatYeri->SetActive(false);
        buy->satinAlYeri->SetActive(false);
        buy->amountEntry->SetActive(false);
    }
    Rebuild();
}

void PazarGosterUI::Close() { sceneObject().SetActive(false); }

void PazarGosterUI::Update() {
    // Only the handle that matches the mode is tested, because the other one is empty by design.
    if (isAfkMerchant ? !afkMerchant.Get() : !player.Get()) {
        Close();
        return;
    }
    float now = Time::time();
    if (now - lastUpdate >= 0.5f) Rebuild();
}

// Destroys and remakes all cells, twice a second while the viewer updates, so that sales and
// changes in the bag show up. Nothing may hold on to a cell across this call; the buy dialog
// survives because Fill copies what it needs.
void PazarGosterUI::Rebuild() {
    lastUpdate = Time::time();
    ClearChildren(*inventoryGrid);
    ClearChildren(*offerGrid);
    offers.clear();
    if (Player* local = Utils::ClientLocalPlayer()) {
        for (int32_t i = 0; i < GoodsTransfer::kBagSlots; ++i) {
            const ItemSlot* s = GoodsTransfer::BagSlot(*local, i);
            SceneObject& cell = Widget(inventoryGrid->transform(), "Inv" + std::to_string(i), CellPos(static_cast<size_t>(i)),
                                       {70, 70}, false, s ? PazarPanels::CellText(*s) : "");
            if (!s || s->amount <= 0) cell.GetComponent<Image>()->SetAlpha(0);
            else cell.GetComponent<Image>()->SetSprite(s->item.image());
        }
    }
    Player* seller = player.Get();
    PazarSYNC* stall = seller ? PazarSYNC::Of(*seller) : nullptr;
    OfflineSlaveMerchant* m = isAfkMerchant ? afkMerchant.Get() : nullptr;
    // The player's own bag is already drawn at this point; only the offers stay empty when there
    // is no stall to read.
    if (!stall && !m) return;
    const size_t count = m ? m->Offers() : stall->Offers();
    for (size_t i = 0; i < count; ++i) {
        const ItemSlot& s = m ? m->pazarItems[i] : stall->pazarItems[i];
        SceneObject& cell = Widget(offerGrid->transform(), "Offer" + std::to_string(i), CellPos(i), {70, 70}, true,
                                   PazarPanels::CellText(s));
        auto& si = cell.AddComponent<SatisItem>();
        si.item = s;
        si.amount = s.amount;
        si.fiyat = m ? m->pazarItemsFiyat[i] : stall->pazarItemsFiyat[i];
        // The index in the offer list, and the number that a purchase sends. SLOT beside it is the
        // place of the goods behind the offer and isn't used for buying here.
        si.fakeSlot = static_cast<int32_t>(i);
        si.SLOT = m ? m->pazarItemsTradingShackID[i] : stall->pazarItemsSlot[i];
        si.isTradeable = Tradeable(s.item);
        si.viewer = this;
        offers.push_back(&si);
        // A sold-out offer keeps a blank cell that can't be clicked, so the offers after it stay
        // where the player last saw them.
        if (s.amount <= 0) {
            cell.GetComponent<Image>()->SetAlpha(0);
            cell.GetComponent<Button>()->SetInteractable(false);
            continue;
        }
        cell.GetComponent<Image>()->SetSprite(s.item.image());
        cell.GetComponent<Button>()->onClick.AddListener([&si] { si.satinAl(); });
    }
}

void SatisItem::satinAl() {
    if (!isTradeable || !viewer) return;
    Player* seller = viewer->player.Get();
    OfflineSlaveMerchant* m = viewer->isAfkMerchant ? viewer->afkMerchant.Get() : nullptr;
    Player* local = Utils::ClientLocalPlayer();
    if ((!seller && !m) || !local) return;
    // The price of one piece, whatever amount is bought later. The fraction is cut off for display
    // and comparison: 1500.7 shows as "1,500", in green if the buyer holds at least 1500 gold and
    // in red otherwise.
    const float total = Pazar::Total(fiyat, 1);
    const int64_t gold = GoodsTransfer::Gold(*local);
    const std::string price = PazarPanels::Price(static_cast<int64_t>(total));
    if (viewer->tooltipText)
        viewer->tooltipText->SetText(Dil::Get(item.item.name()) + " " +
                                     (static_cast<int64_t>(total) <= gold ? "<color=#ADFF2F>" : "<color=#ff0000>") + price +
                                     "</color>");
    if (viewer->buy) {
        if (m) viewer->buy->Fill(*this, *m);
        else viewer->buy->Fill(*this, *seller);
    }
}

void PAZARSATINAL::Fill(const SatisItem& cell, OfflineSlaveMerchant& merchant) {
    Player* local = Utils::ClientLocalPlayer();
    if (!local) return;
    // Reuses the player overload for the shared fields, with the local player passed merely to
    // fill the parameter. The lines after it must stay after it, because that overload sets
    // PazarPlayer and clears the merchant fields.
    Fill(cell, *local);
    PazarPlayer = Handle<Player>();
    afkMerchant = Handle<OfflineSlaveMerchant>(&merchant);
    isAfkMerchant = true;
}

void PAZARSATINAL::Fill(const SatisItem& cell, Player& seller) {
    // Values are copied and no pointer to the cell is kept, since the viewer's next Rebuild
    // destroys it.
    slot = cell.fakeSlot;
    fiyat = cell.fiyat;
    item = cell.item;
    amont = cell.amount;
    PazarPlayer = Handle<Player>(seller);
    afkMerchant = Handle<OfflineSlaveMerchant>();
    isAfkMerchant = false;
    fiyatYeri->SetActive(true);
    if (UIText* t = TextOf(*fiyatYeri)) t->SetText(PazarPanels::Price(static_cast<int64_t>(fiyat)));
    satinAlYeri->SetActive(true);
    amountEntry->SetActive(false);
}

void PAZARSATINAL::Update() {
    // Stops at exactly zero, so a long frame can't push the wait below it.
    if (pazarSayac > 0) pazarSayac = std::max(0.0f, pazarSayac - Time::deltaTime());
}

void PAZARSATINAL::SatinAlBasla() {
    // With several pieces left the amount is asked for first, and the ok button goes on to
    // satinAl. A single piece is bought directly.
    if (amont > 1) {
        amountEntry->SetActive(true);
        return;
    }
    Player* local = Utils::ClientLocalPlayer();
    if (local && TakeAction(*local)) satinAl(1);
}

// Runs the client's own checks in turn, then sends one request. A refusal leaves the dialog open,
// so the player can change the amount and try again after the wait.
void PAZARSATINAL::satinAl(int32_t amount) {
    Player* local = Utils::ClientLocalPlayer();
    Player* seller = PazarPlayer.Get();
    OfflineSlaveMerchant* merchant = isAfkMerchant ? afkMerchant.Get() : nullptr;
    if (!local || (!seller && !merchant)) return;
    if (pazarSayac > 0) {
        PazarPanels::AddLog("<color=#ff0000> wait_3_sec_for_buy </color>");
        return;
    }
    if (amont <= 0) return;
    // Starts before the remaining checks, so an attempt refused for gold, bag space or buying from
    // oneself also costs the three seconds.
    pazarSayac = 3;
    const float total = Pazar::Total(fiyat, amount);
    // The order counts: the total is converted to an integer only after Chargeable has accepted
    // it, because converting a float that doesn't fit is undefined in C++. An amount below 1 gets
    // the same message as too little gold.
    if (amount < 1 || !Pazar::Chargeable(total) || static_cast<int64_t>(total) > GoodsTransfer::Gold(*local)) {
        PazarPanels::AddLog("<color=#ff0000> dont_have_enough_money </color>");
        return;
    }
    if (!local->InventoryCanAdd(item.item, amount)) {
        PazarPanels::AddLog("<color=#ff0000> inventory_full </color>");
        return;
    }
    // A merchant is recognised by its owner's name, a stall by being the local player's own
    // object.
    if (merchant ? merchant->PazarOwner.Get() == local->entityName() : seller == local) {
        PazarPanels::AddLog("<color=#ff0000> cannot_buy_self </color>");
        return;
    }
    // What goes out is the total for the whole amount, not the unit price: 4 pieces at 2.5 send
    // 10.
    if (merchant) OfflineMerchant::SendBuy(*local, *merchant, slot, total, amount);
    else Pazar::SendItemSatinAl(*local, seller->entityName(), slot, total, amount);
    // Hidden at once, without waiting for an answer, so the next purchase begins with a fresh
    // click on an offer.
    fiyatYeri->SetActive(false);
    satinAlYeri->SetActive(false);
    amountEntry->SetActive(false);
}
