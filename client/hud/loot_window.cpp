/*
 * Keeps the loot window in step with the dead monster the local player has targeted, and runs the
 * minimap's zoom and scene name. RegisterLootWindow registers both components and gives
 * LocalControl a callback that opens the loot window. From then on UILoot::Update decides each
 * frame whether the window may stay open and refills its gold and item rows from the monster's
 * owner-synced loot. A click on a row changes nothing here: it sends a command through
 * PlayerCalls.
 */
#include "client/hud/loot_window.h"

#include <vector>

#include "client/hud/control.h"
#include "client/hud/hud_refs.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "items/loot.h"
#include "net/fast_sync.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/presentation/camera.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "world/monster_behaviour.h"

namespace {
// Looks on the object itself first, then on its direct children, and gives null when neither has a
// Button.
Button* ButtonIn(SceneObject& o) {
    if (auto* b = o.GetComponent<Button>()) return b;
    for (Transform* c : o.transform().children())
        if (auto* b = c->sceneObject().GetComponent<Button>()) return b;
    return nullptr;
}
}  // namespace

UILoot::UILoot(const nlohmann::json& j)
    : panel_(Json::GetString(j, "panel")),
      goldSlot_(Json::GetString(j, "goldSlot")),
      goldText_(Json::GetString(j, "goldText")),
      itemSlotPrefab_(Json::GetString(j, "itemSlotPrefab")),
      content_(Json::GetString(j, "content")) {}

UILoot* UILoot::Instance() { return Scene::FindComponent<UILoot>(true); }

void UILoot::Show() { HudRefs::Show(HudRefs::Object(*this, panelO_, panel_), true); }

void UILoot::Update() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    SceneObject* panel = HudRefs::Object(*this, panelO_, panel_);
    if (!panel || !panel->activeSelf()) return;
    auto* m = dynamic_cast<MonsterBehaviour*>(p->target());
    // One failed condition closes the window. The cast also gives null when there is no target,
    // and onlyOwnerSync has to be tested before it is dereferenced below.
    if (!m || m->health() != 0 || ClosestDistance(*p, *m) > 10.0f || !Loot::HasLoot(*m) || !m->onlyOwnerSync) {
        HudRefs::Show(panel, false);
        return;
    }
    const OnlyOwnerSync& loot = *m->onlyOwnerSync;
    SceneObject* gold = HudRefs::Object(*this, goldSlotO_, goldSlot_);
    const int64_t g = loot.gold.Get();
    HudRefs::Show(gold, g >= 1);
    if (gold && g >= 1) {
        // This runs each frame while there is gold, so the listener is set, not added: added ones
        // would pile up and repeat the command on a single click.
        if (Button* b = ButtonIn(*gold))
            Extensions::SetListener(b->onClick, [p] { PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdTakeLootGold"); });
        if (auto* t = HudRefs::Get<UIText>(*this, goldTextO_, goldText_); t && t->text() != std::to_string(g))
            t->SetText(std::to_string(g));
    }
    std::vector<ItemSlot> items;
    for (const ItemSlot& s : loot.inventory)
        if (s.amount > 0) items.push_back(s);
    SceneObject* content = HudRefs::Object(*this, contentO_, content_);
    SceneObject* prefab = HudRefs::Object(*this, itemSlotPrefabO_, itemSlotPrefab_);
    if (!content || !prefab) return;
    // One child more than there are items is asked for, because child 0 is not used as an item
    // row: with 3 items the rows are children 1 to 3.
    UIUtils::BalancePrefabs(*prefab, static_cast<int>(items.size()) + 1, content->transform());
    for (size_t k = 0; k < items.size(); ++k) {
        SceneObject& entry = content->transform().GetChild(static_cast<int>(k) + 1).sceneObject();
        entry.SetName(std::to_string(k + 1));
        // The command takes the index in the full inventory, while items leaves out empty slots.
        // With amounts 0, 3, 0, 5 and two different items, rows k = 0 and 1 get indexes 1 and 3.
        int32_t index = -1;
        for (size_t at = 0; at < loot.inventory.size() && index < 0; ++at)
            if (loot.inventory[at].amount > 0 && loot.inventory[at].item == items[k].item) index = static_cast<int32_t>(at);
        if (Button* b = ButtonIn(entry)) {
            b->SetInteractable(p->InventoryCanAdd(items[k].item, items[k].amount));
            Extensions::SetListener(b->onClick,
                                    [p, index] { PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdTakeLootItem", index); });
        }
        if (auto* image = entry.GetComponent<Image>()) {
            image->SetSprite(items[k].item.data().image);
            image->SetColor(Color::white());
        }
    }
}

UIMinimap::UIMinimap(const nlohmann::json& j)
    : zoomMin(Json::GetFloat(j, "zoomMin", 5)),
      zoomMax(Json::GetFloat(j, "zoomMax", 50)),
      zoomStepSize(Json::GetFloat(j, "zoomStepSize", 5)),
      panel_(Json::GetString(j, "panel")),
      sceneText_(Json::GetString(j, "sceneText")),
      plus_(Json::GetString(j, "plusButton")),
      minus_(Json::GetString(j, "minusButton")),
      camera_(Json::GetString(j, "minimapCamera")) {}

// A smaller orthographicSize shows less of the world, so plus subtracts. With the default limits
// and step, plus takes a size of 7 to max(5, 2) = 5, and minus takes 48 to min(50, 53) = 50.
void UIMinimap::Start() {
    if (auto* b = HudRefs::Get<Button>(*this, plusO_, plus_))
        b->onClick.AddListener([this] {
            if (auto* c = HudRefs::Get<Camera>(*this, cameraO_, camera_)) c->orthographicSize = std::max(zoomMin, c->orthographicSize - zoomStepSize);
        });
    if (auto* b = HudRefs::Get<Button>(*this, minusO_, minus_))
        b->onClick.AddListener([this] {
            if (auto* c = HudRefs::Get<Camera>(*this, cameraO_, camera_)) c->orthographicSize = std::min(zoomMax, c->orthographicSize + zoomStepSize);
        });
}

void UIMinimap::Update() {
    const bool shown = Utils::ClientLocalPlayer() != nullptr;
    HudRefs::Show(HudRefs::Object(*this, panelO_, panel_), shown);
    if (!shown) return;
    if (auto* t = HudRefs::Get<UIText>(*this, sceneTextO_, sceneText_); t && t->text() != Scene::activeSceneName())
        t->SetText(Scene::activeSceneName());
}

void RegisterLootWindow() {
    if (!Scene::IsRegistered("UILoot")) Scene::RegisterComponent<UILoot>("UILoot");
    if (!Scene::IsRegistered("UIMinimap")) Scene::RegisterComponent<UIMinimap>("UIMinimap");
    // The window is looked up at each call, so the callback keeps no pointer that could outlive
    // the component.
    LocalControl::SetOpenLoot([] {
        if (UILoot* l = UILoot::Instance()) l->Show();
    });
}
