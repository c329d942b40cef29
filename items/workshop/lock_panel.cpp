/*
 * Lets the player pick a bag item and ask for its lock to be switched. Create builds the window
 * once and wires the taps; a tap on a cell stores the chosen slot, and Rebuild redraws cells and
 * button from the bag twice a second. LockItem first checks the pass code over the web and, on a
 * yes, sends the command with the same slot and code. The answer box stays closed to input until a
 * refusal or Answered enables its button.
 */
#include "items/workshop/lock_panel.h"

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/workshop/workshop_common.h"
#include "items/workshop/workshop_ui.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"

using namespace WorkshopUI;

// Copies the tapped item's picture and name to the side panel and stores its slot, which LockItem
// and Rebuild read later. An empty slot or an unsellable item leaves the earlier choice in place.
void LockItemCell::toPazar() {
    Player* p = lockItem ? lockItem->myPlayer : nullptr;
    const ItemSlot* s = p ? Workshop::SlotAt(*p, slot) : nullptr;
    if (!s || s->amount <= 0 || !s->item.sellable()) return;
    lockItem->SellPanelItemIcon->SetSprite(s->item.image());
    lockItem->SellPanelItemName->SetText(Dil::Get(s->item.name()));
    lockItem->SellPanelSelectedInventoryID = slot;
}

LockItemUI& LockItemUI::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "LockItemUI", {}, {1000, 800});
    auto& u = root.AddComponent<LockItemUI>();
    Transform& t = root.transform();
    u.InventoryParent = &Node(t, "InventoryParent", {-150, 50}, {460, 260});
    // Cells are added in slot order because Cell finds them by their position among the children;
    // another child placed before them would shift every lookup.
    for (int32_t i = 0; i < Workshop::kBagSlots; ++i) {
        Button& b = ButtonNode(u.InventoryParent->transform(), "cell" + std::to_string(i), CellPosition(i, {-186, 93}), {60, 60});
        auto& c = b.sceneObject().AddComponent<LockItemCell>();
        c.slot = i;
        c.button = &b;
        c.icon = b.GetComponent<Image>();
        c.text = Caption(b);
        c.Locked = &Node(b.transform(), "Locked", {20, 20}, {10, 10});
        c.lockItem = &u;
        // Capturing the cell by reference works because it refers to the component itself, not to
        // a loop variable that ends with the pass.
        OnClick(b, [&c] { c.toPazar(); });
    }
    u.SellPanelItemIcon = &ImageNode(t, "ItemIcon", {300, 250}, {80, 80});
    u.SellPanelItemName = &TextNode(t, "ItemName", {300, 170}, {250, 30});
    u.passcode = &InputNode(t, "passcode", {300, 50}, {250, 50});
    u.button = &ButtonNode(t, "LockButton", {300, -50}, {250, 60}, "");
    u.ButtonHover = u.button->GetComponent<Image>();
    u.ButtonText = Caption(*u.button);
    OnClick(*u.button, [&u] { u.LockItem(); });
    u.SellPanelResponse = &Node(t, "Response", {0, -300}, {600, 150});
    u.SellPanelResponseText = &TextNode(u.SellPanelResponse->transform(), "text", {0, 30}, {500, 40});
    u.SellPanelResponseButton = &ButtonNode(u.SellPanelResponse->transform(), "close", {0, -40}, {150, 50}, "OK");
    // The close button starts disabled and the box hidden; LockItem opens the box when a request
    // goes out.
    u.SellPanelResponseButton->SetInteractable(false);
    OnClick(*u.SellPanelResponseButton, [&u] { u.SellPanelResponse->SetActive(false); });
    u.SellPanelResponse->SetActive(false);
    return u;
}

// Walks the children and returns the one whose position equals the slot, or nullptr when the slot
// is negative or past the last child.
LockItemCell* LockItemUI::Cell(int32_t slot) const {
    int32_t i = 0;
    for (Transform* c : InventoryParent->transform().children())
        if (i++ == slot) return c->sceneObject().GetComponent<LockItemCell>();
    return nullptr;
}

void LockItemUI::Start() {
    myPlayer = Utils::ClientLocalPlayer();
    Rebuild();
}

void LockItemUI::Update() {
    // The local player may not exist yet when Start runs, so it is looked up again until found.
    if (!myPlayer) myPlayer = Utils::ClientLocalPlayer();
    if (Time::time() < NextUpdateTime) return;
    // At time 10.0 the next redraw comes no earlier than 10.5. NextUpdateTime starts at 0, so the
    // first frame redraws at once.
    NextUpdateTime = Time::time() + 0.5f;
    Rebuild();
}

void LockItemUI::Rebuild() {
    if (!myPlayer) return;
    for (int32_t i = 0; i < Workshop::kBagSlots; ++i) {
        LockItemCell* c = Cell(i);
        if (!c) continue;
        const ItemSlot* s = Workshop::SlotAt(*myPlayer, i);
        if (!s || s->amount <= 0) {
            // Empty cells are hidden rather than removed, which keeps child positions equal to bag
            // slots.
            c->button->sceneObject().SetActive(false);
            continue;
        }
        c->button->sceneObject().SetActive(true);
        c->icon->SetSprite(s->item.image());
        c->Locked->SetActive(s->item.cantTradable == 2);
        c->text->SetText(SlotText(*s));
        // Unsellable items stay visible but cannot be tapped, matching the test in toPazar.
        c->button->SetInteractable(s->item.sellable());
    }
    // The button follows the item now in the chosen slot, so its caption changes after a switch
    // without another tap. With nothing chosen the slot is -1, SlotAt gives null and the button
    // stays as it was.
    const ItemSlot* chosen = Workshop::SlotAt(*myPlayer, SellPanelSelectedInventoryID);
    if (!chosen || chosen->amount <= 0) return;
    const uint8_t lock = chosen->item.cantTradable;
    if (lock == 2) {
        // Colour and caption show the action on offer, not the present state: a locked item offers
        // unbinding.
        ButtonHover->SetColor(unLockColor);
        ButtonText->SetText(Dil::Get("unbind_item"));
        button->SetInteractable(true);
    } else if (lock != 0) {
        // Any value other than 0 and 2 cannot be switched, so the button is disabled.
        button->SetInteractable(false);
        ButtonText->SetText(Dil::Get("non_tradeable"));
    } else {
        ButtonHover->SetColor(lockColor);
        ButtonText->SetText(Dil::Get("bind_item"));
        button->SetInteractable(true);
    }
}

void LockItemUI::LockItem() {
    const std::string code = passcode->text();
    // The length is counted in UTF-16 units, not bytes. A wrong length, no player or no chosen
    // slot returns before the box opens.
    if (Text::Utf16Length(code) != 6 || !myPlayer || SellPanelSelectedInventoryID < 0) return;
    SellPanelResponse->SetActive(true);
    SellPanelResponseText->SetText("Please wait.");
    SellPanelResponseButton->SetInteractable(false);
    WebForm form;
    form.AddField("username", EncryptedPrefs::GetString("username"));
    form.AddField("passcode", code);
    Handle<LockItemUI> self(this);
    // Slot and code are captured by value, so choosing another item or editing the field while the
    // request runs does not alter what the command sends.
    const int32_t slot = SellPanelSelectedInventoryID;
    WebApi::Post("/lockItemPasscode.php", std::move(form), [self, slot, code](bool ok, const std::string& reply) {
        LockItemUI* u = self.Get();
        if (!u || !ok) return;  // a transport error leaves the box as it is
        if (reply.find("yes") != std::string::npos) {
            Player* p = u->myPlayer;
            if (!p) return;
            // Stored before the command leaves, so that the window is already registered when the
            // server's response comes back.
            WorkshopState::Of(*p).lockItemUI = self;
            PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdLockItem", slot, code);
        } else {
            u->SellPanelResponseText->SetText(Dil::Get("passcode_wrong"));
            u->SellPanelResponseButton->SetInteractable(true);
        }
    });
}

// Runs when the server has answered the lock command; it replaces the waiting text and lets the
// player close the box.
void LockItemUI::Answered() {
    SellPanelResponseText->SetText(Dil::Get("bonding_done"));
    SellPanelResponseButton->SetInteractable(true);
}
