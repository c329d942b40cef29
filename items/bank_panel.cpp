/*
 * Builds the client's bank window and keeps it in step with the local player. Create assembles the
 * node tree and wires the buttons; Update closes the window when it may not stay open and
 * regularly calls Redraw, which copies bag, bank and gold from the Player into the slot views. The
 * window does not change items or gold itself: it sends commands and shows whatever copies the
 * Player holds later. ClanBank decides which bank is drawn, explained by tooltips and named in
 * gold commands. The block page calls and SaveMe share lastCall, which holds a delayed save
 * request back.
 */
#include "items/bank_panel.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/bank.h"
#include "items/drag_routing.h"
#include "items/item_services.h"
#include "items/item_tooltip.h"
#include "net/fast_sync.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

using nlohmann::json;

namespace {

json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
// `extra` is an array of component objects appended after the RectTransform; the default gives a
// bare container.
SceneObject& Node(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, json extra = json::array()) {
    json comps = json::array({Rect(pos, size)});
    for (auto& c : extra) comps.push_back(c);
    return Scene::CreateFromJson({{"name", name}, {"components", comps}}, &parent);
}
// raycastTarget is off so that a label does not catch the pointer meant for the button or slot
// beneath it.
UIText& TextNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& text = "") {
    return *Node(parent, name, pos, size, json::array({{{"type", "Text"}, {"text", text}, {"raycastTarget", false}}}))
                .GetComponent<UIText>();
}
Button& ButtonNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& label) {
    SceneObject& o = Node(parent, name, pos, size, json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
    TextNode(o.transform(), "Text", {}, size, label);
    return *o.GetComponent<Button>();
}

// Lays 28 slots out as 7 columns by 4 rows, 60 units apart and centred on the container. Index 0
// lands at (-180, 90), index 9 at (-60, 30) and index 27 at (180, -90).
Vector2 Cell(int32_t i) { return {-180.0f + 60.0f * static_cast<float>(i % 7), 90.0f - 60.0f * static_cast<float>(i / 7)}; }

// A slot view from the template: image, button and drag component; the amount overlay as a child.
UIBankSlot& MakeSlot(Transform& parent, const char* tag, int32_t index, int32_t kategori, BankUI& ui) {
    // The name carries the index in the whole bank while the position uses the index in the page:
    // bank slot 30 is named "30" and sits in cell 2.
    SceneObject& o = Node(parent, std::to_string(index), Cell(index % BankUI::kPerPage), {56, 56},
                          json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
    // The tags are the slot kinds that appear in the drop route names, such as
    // OnDragAndDrop_InventorySlot_BankSlot.
    o.SetTag(tag);
    auto& v = o.AddComponent<UIBankSlot>();
    v.image = o.GetComponent<Image>();
    v.button = o.GetComponent<Button>();
    v.dragAndDropable = &o.AddComponent<UIDragAndDropable>();
    v.kategori = kategori;
    v.amountOverlay = &Node(o.transform(), "amountOverlay", {16, -16}, {24, 24});
    v.amountText = &TextNode(v.amountOverlay->transform(), "amountText", {}, {24, 24});
    // Both references stay valid because the button shares the view's object and the view lies
    // under the window. The index is looked up at click time.
    v.button->onClick.AddListener([&ui, &v] {
        int32_t i = DragRouting::SlotIndex(v.sceneObject());
        ui.showTooltip(i, v.kategori);
    });
    return v;
}

// An empty slot turns transparent and can be neither clicked nor dragged. A single piece shows its
// image without a number; the overlay appears from 2 upwards.
void Draw(UIBankSlot& v, const ItemSlot& s) {
    const bool filled = s.amount > 0;
    v.button->SetInteractable(filled);
    v.dragAndDropable->dragable = filled;
    v.image->SetColor(filled ? Color::white() : Color::clear());
    v.image->SetSprite(filled ? s.item.data().image : std::string());
    v.amountOverlay->SetActive(filled && s.amount > 1);
    v.amountText->SetText(std::to_string(s.amount));
}

// Views 0..n-1 of a container, made from the template until it holds n.
void Fill(BankUI& ui, SceneObject& container, const char* tag, int32_t first, int32_t kategori) {
    // Starts at the number of views already there, so once the container is full later redraws
    // create nothing.
    auto children = container.transform().children();
    for (int32_t i = static_cast<int32_t>(children.size()); i < BankUI::kPerPage; ++i)
        MakeSlot(container.transform(), tag, first + i, kategori, ui);
    // Read again because the first list was taken before the new views were added.
    children = container.transform().children();
    for (size_t i = BankUI::kPerPage; i < children.size(); ++i) Scene::Destroy(children[i]->sceneObject());
}

// Relies on children standing in index order, which Fill ensures by appending them that way.
UIBankSlot* ViewAt(SceneObject* container, int32_t i) {
    if (!container) return nullptr;
    auto children = container->transform().children();
    if (i < 0 || static_cast<size_t>(i) >= children.size()) return nullptr;
    return children[static_cast<size_t>(i)]->sceneObject().GetComponent<UIBankSlot>();
}

// A missing target, or one that is not an Npc, counts as out of reach.
bool NpcInReach(Player& p) {
    auto* npc = dynamic_cast<Npc*>(p.target());
    return npc && ClosestDistance(p, *npc) <= p.interactionRange;
}

void SendCommand(Player& p, const char* name, const auto&... args) { ItemCommands::Send(p, name, args...); }

}  // namespace

std::string BankGoldText(int64_t amount) {
    if (amount == 0) return "0";
    std::string digits = std::to_string(amount);
    // The sign is taken off before grouping; otherwise -450 would count as four characters and
    // come out as "-,450".
    const bool negative = digits[0] == '-';
    if (negative) digits.erase(0, 1);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with 6
        // left and one with 3 left, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

// The BankUI component sits on the root and the visible parts under `panel`, so hiding the panel
// does not stop Update and its timers. Slot views are not made here but by the first Redraw.
BankUI& BankUI::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "BankUI", {}, {1000, 560});
    auto& ui = root.AddComponent<BankUI>();
    ui.panel = &Node(root.transform(), "panel", {}, {1000, 560});
    Transform& pt = ui.panel->transform();
    ui.contentInv = &Node(pt, "contentInv", {-250, 20}, {440, 260});
    for (int32_t n = 0; n < kPages; ++n) {
        ui.contents[static_cast<size_t>(n)] = &Node(pt, "page" + std::to_string(n), {250, 20}, {440, 260});
        ui.contents[static_cast<size_t>(n)]->SetActive(n == 0);
    }
    ui.goldTextInv = &TextNode(pt, "goldTextInv", {-250, -160}, {300, 30});
    ui.goldText = &TextNode(pt, "goldText", {250, -160}, {300, 30});
    ui.sayfaText = &TextNode(pt, "sayfaText", {250, 180}, {80, 30});
    ButtonNode(pt, "left", {170, 180}, {50, 30}, "<").onClick.AddListener([&ui] { ui.LeftButton(); });
    ButtonNode(pt, "right", {330, 180}, {50, 30}, ">").onClick.AddListener([&ui] { ui.RightButton(); });
    ButtonNode(pt, "normalBank", {-100, 240}, {160, 40}, "Bank").onClick.AddListener([&ui] { ui.ShowNormalBank(); });
    ButtonNode(pt, "clanBank", {100, 240}, {160, 40}, "Clan bank").onClick.AddListener([&ui] { ui.ShowClanBank(); });
    ui.block = &Node(pt, "block", {}, {1000, 560});
    ui.block->SetActive(false);
    ui.block2 = &Node(pt, "block2", {}, {1000, 560});
    ui.block2->SetActive(false);

    // The gold dialog: two buttons choose the direction, the input takes the amount.
    SceneObject& dialog = Node(pt, "BankMoneyTransfer", {0, -220}, {420, 80});
    // The component lives on the outer node and only the inner `dialog` is hidden, the same split
    // as between root and panel.
    auto& t = dialog.AddComponent<BankMoneyTransfer>();
    t.bankUI = &ui;
    t.dialog = &Node(dialog.transform(), "dialog", {}, {420, 80});
    t.amount = Node(t.dialog->transform(), "amount", {-60, 0}, {200, 40}, json::array({{{"type", "Image"}}, {{"type", "InputField"}}}))
                   .GetComponent<InputField>();
    ButtonNode(t.dialog->transform(), "transfer", {140, 0}, {100, 40}, "OK").onClick.AddListener([&t] { t.TransferMoney(); });
    t.dialog->SetActive(false);
    ButtonNode(pt, "deposit", {-150, -220}, {120, 40}, "Deposit").onClick.AddListener([&t] { t.SetTransfer(true); });
    ButtonNode(pt, "withdraw", {150, -220}, {120, 40}, "Withdraw").onClick.AddListener([&t] { t.SetTransfer(false); });
    ui.transfer = &t;
    ui.panel->SetActive(false);
    return ui;
}

void BankUI::OnDestroy() {
    // Clears the pointer only while it still names this panel, since another one may have
    // registered itself since.
    if (player)
        if (auto* s = player->GetComponent<PlayerBankState>(); s && s->bankUI == this) s->bankUI = nullptr;
}

void BankUI::Update() {
    // The timers run before the early returns, so a pending save request fires even with the panel
    // closed. A negative time means not armed.
    const float now = Time::time();
    if (hidePrivateAt_ >= 0 && now >= hidePrivateAt_) {
        hidePrivateAt_ = -1;
        HideBlockPrivate();
    }
    if (saveAt_ >= 0 && now >= saveAt_) {
        saveAt_ = -1;
        SaveMe();
    }
    // Asked every frame: the local player's object goes with its connection.
    if (Player* local = Utils::ClientLocalPlayer(); local != player) {
        // Takes over a new player, or null when there is none, and leaves the work to the next
        // frame.
        player = local;
        return;
    }
    if (!player) return;
    if (!panel->activeSelf()) return;
    if (!NpcInReach(*player)) return panel->SetActive(false);
    if (player->isInGloryArena) panel->SetActive(false);
    PlayerBankState::Of(*player).bankUI = this;
    const StateEnum s = player->state();
    if (s == StateEnum::MINING || s == StateEnum::PAZAR || s == StateEnum::TRADING || (PazarKurUI && PazarKurUI->activeSelf()))
        panel->SetActive(false);
    // Ten open frames raise the counter to 10 and return; the 11th makes it 11, resets it and
    // draws. Frames with the panel closed do not count.
    if (++sayac <= 10) return;
    sayac = 0;
    Redraw(*player);
}

void BankUI::Redraw(Player& p) {
    // The arrow buttons change simdiSayfa alone; the page itself switches here, at the next
    // redraw.
    SceneObject* page = contents[static_cast<size_t>(simdiSayfa)];
    if (!page->activeSelf())
        for (int32_t n = 0; n < kPages; ++n) contents[static_cast<size_t>(n)]->SetActive(n == simdiSayfa);
    sayfaText->SetText(std::to_string(simdiSayfa + 1));
    Fill(*this, *contentInv, "InventorySlot", 0, 0);
    // Before the owner data exists the bag is drawn as empty slots and its gold as 0.
    const auto* bag = p.onlyOwnerSync ? &p.onlyOwnerSync->inventory : nullptr;
    for (int32_t i = 0; i < kPerPage; ++i)
        if (UIBankSlot* v = BagView(i))
            Draw(*v, bag && static_cast<size_t>(i) < bag->size() ? (*bag)[static_cast<size_t>(i)] : ItemSlot());
    goldTextInv->SetText(BankGoldText(p.onlyOwnerSync ? p.onlyOwnerSync->gold.Get() : 0));
    const auto& bank = ClanBank ? p.clanBank : p.bank;
    // Hidden pages are drawn too, so BankView works for all pages and turning one needs no extra
    // drawing.
    for (int32_t n = 0; n < kPages; ++n) {
        Fill(*this, *contents[static_cast<size_t>(n)], "BankSlot", n * kPerPage, 4);
        for (int32_t i = 0; i < kPerPage; ++i) {
            const int32_t at = n * kPerPage + i;
            if (UIBankSlot* v = BankView(at))
                Draw(*v, static_cast<size_t>(at) < bank.size() ? bank[static_cast<size_t>(at)] : ItemSlot());
        }
    }
    goldText->SetText(BankGoldText(ClanBank ? p.clanBankMoney : p.bankMoney));
}

UIBankSlot* BankUI::BagView(int32_t i) const { return ViewAt(contentInv, i); }
UIBankSlot* BankUI::BankView(int32_t i) const {
    // Index 30 maps to page 1, view 2, and 167 to page 5, view 27; 168 is out of range.
    if (i < 0 || i >= kPages * kPerPage) return nullptr;
    return ViewAt(contents[static_cast<size_t>(i / kPerPage)], i % kPerPage);
}

void BankUI::ShowNormalBank() {
    ClanBank = false;
    panel->SetActive(true);
}

void BankUI::ShowClanBank() {
    ClanBank = true;
    // `player` stays null until Update has run once, hence the fallback. Until the answer arrives
    // the panel shows the clan copy the client already holds.
    if (Player* p = player ? player : Utils::ClientLocalPlayer()) SendCommand(*p, "CmdSyncClanBank");
    panel->SetActive(true);
}

void BankUI::LeftButton() {
    if (simdiSayfa > 0) --simdiSayfa;
}
void BankUI::RightButton() {
    if (simdiSayfa <= kPages - 2) ++simdiSayfa;
}

// lastCall is a moment in the future: save requests are dropped until it has passed.
void BankUI::ShowBlockPage() { lastCall = Time::time() + kBlockSeconds; }

// Hidden at second 0, saves are held until 6.9 and the request is due at 7.0, so it just gets
// through. A ShowBlockPage at second 3 moves the hold to 9.9; the request at 7.0 is then dropped
// and not repeated.
void BankUI::HideBlockPage() {
    const float now = Time::time();
    lastCall = now + kBlockSeconds;
    hidePrivateAt_ = now + 0.2f;
    saveAt_ = now + 7.0f;
}

void BankUI::HideBlockPrivate() { block2->SetActive(false); }

void BankUI::SaveMe() {
    if (Time::time() <= lastCall || ClanBank || !player) return;
    SendCommand(*player, "CmdSaveMe");
}

void BankUI::showTooltip(int32_t icopy, int32_t kategori) {
    if (!iTooltip) return;
    // A bank slot shows the slot of the bank on display.
    Player* p = player ? player : Utils::ClientLocalPlayer();
    // Null makes the tooltip use the personal bank, so this must be set anew on each call, or a
    // clan bank pointer would linger.
    iTooltip->bankOnDisplay = ClanBank && p ? &p->clanBank : nullptr;
    iTooltip->showMyToolTip(icopy, kategori, &sceneObject(), ItemSlot());
}

// Clears the field so an amount typed for one direction is not carried into the other.
void BankMoneyTransfer::SetTransfer(bool invToBankGelen) {
    invToBank = invToBankGelen;
    amount->SetText("");
    if (dialog) dialog->SetActive(true);
}

void BankMoneyTransfer::TransferMoney() {
    const std::string& text = amount->text();
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a positive int32: trailing characters, an empty field or a number too
    // large all stop here, leaving text and dialog as they were so the entry can be corrected.
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return;
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    SendCommand(*p, invToBank ? "CmdSwapMoneyInvToBank" : "CmdSwapMoneyBankToInv", value, bankUI && bankUI->ClanBank);
    amount->SetText("");
    if (dialog) dialog->SetActive(false);
}
