// The client's presentation per frame with 100 characters in view, all wearing a full kit and
// fighting: state changes that start cast animations, equipment glow, effects on their mounts
// and floating damage numbers, as a share of a frame at 60 frames a second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/draw_list.h"
#include "presentation/area_effects.h"
#include "presentation/character_animation.h"
#include "presentation/equipment_visuals.h"
#include "presentation/sound_manager.h"
#include "presentation/weather_manager.h"

namespace {

// Both pointers are borrowed from components on the fighter's scene object, so a Fighter is usable
// only until the scene is cleared at the end of the benchmark.
struct Fighter {
    Player* player;
    FastSync* fast;
};

// Everything varies by index so that the crowd is mixed but the same on each run. Fighter 37, for
// example, is a Rogue (37 % 4 = 1) of nation 2, standing at x = 14, z = 6 in rows of ten spaced
// two units apart.
Fighter MakeFighter(int i) {
    static const char* kinds[4][2] = {{"Warrior", "sword_warrior"}, {"Rogue", "dagger_rogue"}, {"Mage", "staff_mage"}, {"Priest", "mace_priest"}};
    static const char* suffix[4] = {"W", "A", "M", "P"};
    static const char* armour[4] = {"armor_warrior", "armor_rogue", "armor_mage", "armor_priest"};
    int k = i % 4;
    SceneObject& o = SceneObject::Create("Fighter" + std::to_string(i));
    o.transform().SetPosition({static_cast<float>(i % 10) * 2.0f, 0, static_cast<float>(i / 10) * 2.0f});
    SceneObject::Create("Human", &o.transform());
    SceneObject::Create("Vazez", &o.transform()).SetActive(false);
    Fighter f{nullptr, &o.AddComponent<FastSync>()};
    Player& p = o.AddComponent<Player>();
    f.player = &p;
    p.className = kinds[k][0];
    p.nation = static_cast<uint8_t>(1 + i % 2);
    // Cleared first so that entry n of equipmentInfo describes slot n of equipment; the loop below
    // appends to both in step.
    p.equipmentInfo.clear();
    std::string s = suffix[k];
    // The order of this list fixes the slot numbers: the armour category lands at 3 and the weapon
    // at 6, the indices the Set calls below rely on. Moving an entry means changing those too.
    for (const std::string& cat : std::vector<std::string>{"Helmet" + s, "Necklace", "Earring", "Armor" + s, "Earring", "Talisman", "Weapon" + s, "Gloves" + s,
                            "Shield" + s, "Pants" + s, "Ring", "Ring", "Boots" + s}) {
        EquipmentInfo e;
        e.requiredCategory = cat;
        // rfind with position 0 is a prefix test, needed because the class letter is appended, as
        // in "HelmetW". Five of the thirteen slots get the flag.
        e.giysi = cat.rfind("Helmet", 0) == 0 || cat.rfind("Armor", 0) == 0 || cat.rfind("Gloves", 0) == 0 ||
                  cat.rfind("Pants", 0) == 0 || cat.rfind("Boots", 0) == 0;
        p.equipmentInfo.push_back(e);
        p.equipment.Add(ItemSlot{});
    }
    ItemSlot weapon{Item(ScriptableItem::GetItem(std::string(kinds[k][1]))), 1};
    // Gives 6 to 10. The cycle of five runs out of step with the four classes, so any twenty
    // fighters in a row cover every pairing of class and value.
    weapon.item.arti = 6 + i % 5;
    p.equipment.Set(6, weapon);
    p.equipment.Set(3, ItemSlot{Item(ScriptableItem::GetItem(std::string(armour[k]))), 1});
    // The benchmark loop casts with currentSkill 0, so there has to be an entry at that index.
    p.skills.push_back(Skill(ScriptableSkill::Get(std::string("mage_fire_ball"))));
    o.AddComponent<CharacterAnimation>();
    return f;
}

void BM_PresentationFrame(benchmark::State& state) {
    Engine::ResetForTests();
    Log::SetSink([](LogLevel l, const std::string& t) {
        if (l == LogLevel::Error) std::fprintf(stderr, "%s\n", t.c_str());
    });
    NetSide::clientActive = true;
    NetSide::serverActive = false;
    RegisterEquipmentComponents();
    SceneObject::Create("EquipmentManager").AddComponent<EquipmentManager>();
    SceneObject::Create("ParlamaManager").AddComponent<ParlamaManager>();
    auto& fx = SceneObject::Create("AreaEffectManager").AddComponent<AreaEffects>();
    SceneObject::Create("SoundManager").AddComponent<SoundManager>();
    SceneObject::Create("WeatherManager").AddComponent<WeatherManager>().SetWeather(0);
    std::vector<Fighter> fighters;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) fighters.push_back(MakeFighter(i));
    const double step = 1.0 / 60.0;
    // One simulated second passes before measuring, which keeps the first frames after spawning
    // out of the figures.
    for (int i = 0; i < 60; ++i) FrameLoop::Step(step);
    DrawList list;
    double total = 0;
    long frame = 0;
    for (auto _ : state) {
        // Each fighter casts and rests in turn, is struck and sees its damage number.
        for (std::size_t i = 0; i < fighters.size(); ++i) {
            // The index shifts each fighter's phase in a 40-frame cycle: fighter 0 casts at frame
            // 0 and rests at 20, fighter 5 rests at 15 and casts at 35. With 100 fighters, two or
            // three start casting in each frame, so the load stays even.
            if ((frame + static_cast<long>(i)) % 40 == 0) {
                fighters[i].fast->currentSkill = 0;
                fighters[i].fast->state = static_cast<int32_t>(StateEnum::CASTING);
            } else if ((frame + static_cast<long>(i)) % 40 == 20) {
                fighters[i].fast->state = static_cast<int32_t>(StateEnum::IDLE);
            }
        }
        // The clock starts after the state changes are written, so the counter covers the reaction
        // to them and not the writes. Hits follow a 30-frame cycle, three or four per frame with
        // 100 fighters.
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < fighters.size(); ++i)
            if ((frame + static_cast<long>(i)) % 30 == 0) {
                fx.GiveEffectOnMount(*fighters[i].player, "hit", 0);
                fx.GiveNumberOnPosition("damage", fighters[i].player->transform().position(), "123");
            }
        FrameLoop::Step(step);
        // The list is reused between frames and must be emptied, or it would still hold the draws
        // of earlier frames.
        list.Clear();
        WorldVisuals::RunProviders(list);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frame;
    }
    // Mean seconds per frame over the frame's length: a mean of 0.5 ms gives 0.03.
    state.counters["share_of_60fps_frame"] = total / static_cast<double>(state.iterations()) / step;
    Scene::LoadEmptyScene("");
    Engine::ResetForTests();
    NetSide::clientActive = false;
}

BENCHMARK(BM_PresentationFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
