/*
 * Puts a chest on a dead monster on the client and runs the collect button that asks the server
 * for all its loot, along with two small bag indicators. Register binds LootChest::Show to the
 * loot code's hook; Show attaches a ChestTrigger, which shows or hides the one UICollectButton as
 * the local player crosses the chest's reach. A click goes through Collect, which sends
 * CollectAllInLoot and marks the monster looted. MonsterChest, kept on the monster, carries the
 * chest and that mark between them.
 */
#include "items/loot_chest.h"

#include <nlohmann/json.hpp>

#include "entities/monster.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "items/drag_routing.h"
#include "items/item_services.h"
#include "net/network_identity.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

LootChestHooks& LootChestHooks::Current() {
    static LootChestHooks h;
    return h;
}
void LootChestHooks::ResetForTests() { Current() = LootChestHooks{}; }

// Adds the state on first request, so merely asking whether a chest was looted creates a component
// with default values.
MonsterChest& MonsterChest::Of(Monster& m) {
    if (auto* c = m.GetComponent<MonsterChest>()) return *c;
    return m.sceneObject().AddComponent<MonsterChest>();
}

namespace {

// Shows the collect button while the local player stands at the chest.
class ChestTrigger : public Component {
public:
    Handle<Monster> monster;
    // The result of the last distance test, so Update acts only when the player crosses the border
    // and not on each frame.
    bool inside = false;
    void Update() override {
        Player* p = Utils::ClientLocalPlayer();
        Monster* m = monster.Get();
        auto* button = Scene::FindComponent<UICollectButton>(true);
        // Leaves before `inside` is updated, so a crossing that happens while the button or player
        // is missing is picked up once they exist.
        if (!p || !m || !button) return;
        const bool now = (p->transform().position() - sceneObject().transform().position()).magnitude() <= UICollectButton::kReach;
        if (now == inside) return;
        inside = now;
        if (now) button->CollectButtonShow(*m);
        else if (button->target.Get() == m) button->CollectButtonHide();
    }
};

}  // namespace

namespace LootChest {

void Show(Monster& m) {
    SceneObject& chest = SceneObject::Create("Chest", &m.transform());
    SceneObject::Create("chest_ustkapak", &chest.transform()).SetActive(false);  // the lid shut
    const Vector3 s = m.transform().lossyScale();
    // Cancels the monster's scale so that chests come out the same size: a monster scaled by 2
    // gives a local scale of 0.5. An axis scaled to 0 uses 1 instead, which avoids dividing by
    // zero.
    chest.transform().SetLocalScale({s.x != 0 ? 1 / s.x : 1, s.y != 0 ? 1 / s.y : 1, s.z != 0 ? 1 / s.z : 1});
    chest.AddComponent<ChestTrigger>().monster = Handle<Monster>(&m);
    // Recorded on the monster because CollectButtonShow looks for the lid through chestNow.
    MonsterChest& c = MonsterChest::Of(m);
    c.isChestHere = true;
    c.chestNow = &chest;
    if (auto& f = LootChestHooks::Current().RefreshQuestNotices) f();
}

void Register() { ItemServices::Current().ShowLootChest = &Show; }

}  // namespace LootChest

UICollectButton& UICollectButton::Create(Transform& canvas) {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", "UICollectButton"},
         {"components", {{{"type", "RectTransform"}, {"sizeDelta", {160, 60}}}, {{"type", "Image"}}, {{"type", "Button"}}}}},
        &canvas);
    auto& ui = o.AddComponent<UICollectButton>();
    ui.button = o.GetComponent<Button>();
    ui.button->onClick.AddListener([&ui] { ui.Collect(); });
    // The Button sits on the same object as this component, which therefore starts hidden until a
    // chest is reached.
    ui.button->sceneObject().SetActive(false);
    return ui;
}

// A looted chest leaves the button visible but not clickable. It disappears 15 seconds after it
// was shown; the trigger reacts only to crossings, so the player has to step out and back in to
// see it again.
void UICollectButton::Update() {
    if (Monster* m = target.Get()) button->SetInteractable(!MonsterChest::Of(*m).isChestLootedLocal);
    if (button->sceneObject().activeSelf() && Time::time() - LastOpenTime > kShownSeconds) button->sceneObject().SetActive(false);
}

void UICollectButton::Collect() {
    Monster* m = target.Get();
    if (!m || MonsterChest::Of(*m).isChestLootedLocal) return;
    if (Player* p = Utils::ClientLocalPlayer()) ItemCommands::Send(*p, "CollectAllInLoot", m->GetComponent<NetworkIdentity>());
    // Set at the click without waiting for the server, so a second click sends nothing.
    MonsterChest::Of(*m).isChestLootedLocal = true;
    lidOpen = true;
    // `chest` is the lid object, created inactive by Show; activating it shows the chest open.
    if (chest) chest->SetActive(true);
}

// Points the button at a monster and restarts its display time. The target and lid must be set
// before the last line, because Collect reads both.
void UICollectButton::CollectButtonShow(Monster& m) {
    target = Handle<Monster>(&m);
    MonsterChest& c = MonsterChest::Of(m);
    // Cleared first, so a monster without a chest does not keep the previous monster's lid.
    chest = nullptr;
    if (c.chestNow)
        for (Transform* t : c.chestNow->transform().children())
            if (t->sceneObject().name() == "chest_ustkapak") chest = &t->sceneObject();
    lidOpen = false;
    LastOpenTime = Time::time();
    button->sceneObject().SetActive(true);
    if (CollectImmediately) Collect();
}

void UICollectButton::CollectButtonHide() {
    button->sceneObject().SetActive(false);
    // With the target gone, a later Collect does nothing and Update stops asking about the old
    // monster.
    target = Handle<Monster>();
}

void UIInventoryFullNotification::Update() {
    // Limits the work to once a second. The pass that first finds the local player returns at
    // once, so the images are set one second later.
    if (Time::time() <= nextControl) return;
    nextControl = Time::time() + 1.0f;
    if (!player) {
        player = Utils::ClientLocalPlayer();
        return;
    }
    const bool room = player->InventorySlotsFree() > 0;
    if (NormalImage) NormalImage->SetActive(room);
    if (InventoryFullNotification) InventoryFullNotification->SetActive(!room);
}

// Calls made while the overlay is showing are ignored, even with other arguments; HideOverlay has
// to come first to change its look. An interactable slot is tinted by interactSuccess, others get
// the normal sprite and colour.
void UIInventorySlotOverlay::ShowOverlay(bool interactable, bool interactSuccess) {
    if (Showed) return;
    Showed = true;
    if (interactable) {
        image->SetSprite("");
        image->SetColor(interactSuccess ? InteractCan : InteractCanNot);
    } else {
        image->SetSprite(normalImage);
        image->SetColor(normal);
    }
}

void UIInventorySlotOverlay::HideOverlay() {
    if (!Showed) return;
    Showed = false;
    // Only the colour changes, by default to a clear one; the sprite stays set until the next
    // ShowOverlay.
    image->SetColor(hide);
}
