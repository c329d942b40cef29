/*
 * Connects game events to what the client shows and plays. Registration makes the component types
 * known to the scene system, and binding stores lambdas in shared hook objects that other code can
 * call without depending on this view. The lambdas that need effects, sound or weather look their
 * target up at call time, so binding may happen before a scene holds one. A driver placed in a
 * scene then equips the players it finds.
 */
#include "presentation/presentation_driver.h"

#include "chat/chat_hooks.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "events/event_panels.h"
#include "items/item_services.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "presentation/area_effects.h"
#include "presentation/character_animation.h"
#include "presentation/character_preview.h"
#include "presentation/equipment_visuals.h"
#include "presentation/small_visuals.h"
#include "presentation/sound_manager.h"
#include "presentation/spectator_cameras.h"
#include "presentation/weather_manager.h"

void PresentationDriver::Update() {
    // A process that runs the server adds no animation components.
    if (NetSide::serverActive) return;
    // The search repeats on each update, so a player who appears later is picked up too; the
    // component check keeps a second animation from being added.
    for (Player* p : Scene::FindComponents<Player>())
        if (!p->GetComponent<CharacterAnimation>()) p->sceneObject().AddComponent<CharacterAnimation>();
}

void BindPresentationHooks() {
    auto& e = EntityHooks::Current();
    e.GiveEffectOnMount = [](Entity& mount, const std::string& id, float life) {
        if (auto* fx = AreaEffects::Find()) fx->GiveEffectOnMount(mount, id, life);
    };
    e.ShowAreaEffect = [](Entity&, int32_t id, Vector3 at) {
        if (auto* fx = AreaEffects::Find()) fx->ShowAreaEffect(id, at);
    };
    // One hit gives two independent reactions, so a scene without a sound manager still shows the
    // number, and the reverse.
    e.DamageToEnemy = [](Entity& enemy, int32_t amount) {
        if (auto* fx = AreaEffects::Find()) fx->GiveNumberOnPosition("damage", enemy.transform().position(), std::to_string(amount));
        if (auto* s = SoundManager::Find()) s->AudioCal("hit");
    };
    auto& c = ChatHooks::Current();
    c.GiveNumberOnPosition = [](const std::string& style, Vector3 at, const std::string& text) {
        if (auto* fx = AreaEffects::Find()) fx->GiveNumberOnPosition(style, at, text);
    };
    c.AudioCal = [](const std::string& kind) {
        if (auto* s = SoundManager::Find()) s->AudioCal(kind);
    };
    c.Vibrate = [] { Handheld::Vibrate(); };
    ItemServices::Current().PotCal = [](int32_t kind) {
        if (auto* s = SoundManager::Find()) s->PotCal(kind);
    };
    EventPanelHooks::Current().VSArenaCinematic = [](SceneObject& eventManager, bool on) { SwitchArenaCinematic(eventManager, on); };
    PlayerClientHooks::Current().SetWeather = [](int32_t weather) {
        if (auto* w = WeatherManager::Find()) w->SetWeather(weather);
    };
}

void RegisterPresentationVisuals() {
    RegisterEquipmentComponents();
    RegisterAreaEffectComponents();
    RegisterSoundComponents();
    RegisterWeatherComponents();
    RegisterSpectatorCameraComponents();
    RegisterCharacterPreviewComponents();
    RegisterSmallVisualComponents();
    // The name check makes a repeated call harmless for the driver's own type.
    if (!Scene::IsRegistered("PresentationDriver")) Scene::RegisterComponent<PresentationDriver>("PresentationDriver");
}
