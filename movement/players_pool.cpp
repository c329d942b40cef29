/*
 * Reuses player objects across network spawns. Start builds the stacks and registers the handlers;
 * a spawn message then runs through SpawnHandler to Get, which pops, places and activates an
 * object, and a removal runs through Return, which deactivates it and pushes it back. The
 * template, asset id and client must be set before Start.
 */
#include "movement/players_pool.h"

#include "entities/player.h"
#include "net/messages.h"
#include "net/network_client.h"
#include "platform/engine/scene.h"
#include "platform/prefs/prefs.h"

ObjectPool::ObjectPool(std::function<SceneObject&()> create) : create_(std::move(create)) { Push(create_()); }

// Takes the object returned last, discards handles whose object has been destroyed, and makes a
// new one when none is left, so the pool has no upper limit. A default-built pool has no create
// function to fall back on.
SceneObject& ObjectPool::Pop() {
    while (!stack_.empty()) {
        SceneObject* o = stack_.back().Get();
        stack_.pop_back();
        if (o) return *o;
    }
    return create_();
}

namespace {

SceneObject& Place(SceneObject& o, Vector3 position, Quaternion rotation) {
    // The position is set before activation so that a component reading it in OnEnable starts from
    // the spawn point and not from where the object was last used.
    o.transform().SetPositionAndRotation(position, rotation);
    o.SetActive(true);
    return o;
}

SceneObject& MakeInactive(const std::string& templ, int32_t count) {
    SceneObject& o = Scene::Instantiate(templ);
    o.SetName(templ + "_pooled_" + std::to_string(count));
    o.SetActive(false);
    return o;
}

}  // namespace

// --- one pool ---

PlayersPool* PlayersPool::singleton = nullptr;

SceneObject& PlayersPool::CreateNew() {
    SceneObject& o = MakeInactive(playerTemplate, currentCount);
    // Counts objects made, not idle ones; the first name ends in _pooled_0.
    ++currentCount;
    return o;
}

void PlayersPool::Start() {
    pool = ObjectPool([this]() -> SceneObject& { return CreateNew(); });
    singleton = this;
    if (client)
        client->RegisterSpawnHandler(
            assetId, [this](const ObjectSpawnMessage& m) { return SpawnHandler(m); },
            [this](SceneObject& o) { UnspawnHandler(o); });
}

void PlayersPool::OnDestroy() {
    if (client) client->UnregisterSpawnHandler(assetId);
    // A pool that has since taken over the singleton keeps it.
    if (singleton == this) singleton = nullptr;
}

SceneObject* PlayersPool::SpawnHandler(const ObjectSpawnMessage& m) { return &Get(m.position, m.rotation); }

SceneObject& PlayersPool::Get(Vector3 position, Quaternion rotation) { return Place(pool.Pop(), position, rotation); }

void PlayersPool::Return(SceneObject& o) {
    o.SetActive(false);
    pool.Push(o);
}

// --- one pool per nation ---

PlayersPoolNew* PlayersPoolNew::singleton = nullptr;

SceneObject& PlayersPoolNew::Create(bool elf) {
    SceneObject& o = MakeInactive(playerTemplate, currentCount);
    if (isModActive) {
        Player* p = o.GetComponent<Player>();
        const std::string& modTemplate = elf ? ModCharacterElf : ModCharacterOrk;
        if (p && Scene::TemplateExists(modTemplate)) {
            p->CustomController.clear();
            // The mod character is a child of the pooled object, so it is reused along with it;
            // without a template the plain player is kept.
            SceneObject& mod = Scene::Instantiate(modTemplate, &o.transform());
            mod.SetName(elf ? "Human" : "Vazez");
        }
    }
    ++currentCount;
    return o;
}

void PlayersPoolNew::Start() {
    // Must precede the pools, since each one creates its first object while being built and Create
    // reads this flag.
    isModActive = Prefs::GetString("mods").find("di-rezuvariro") != std::string::npos;
    poolElf = ObjectPool([this]() -> SceneObject& { return CreateNewElf(); });
    poolOrk = ObjectPool([this]() -> SceneObject& { return CreateNewOrk(); });
    singleton = this;
    if (client)
        client->RegisterSpawnHandler(
            assetId, [this](const ObjectSpawnMessage& m) { return SpawnHandler(m); },
            [this](SceneObject& o) { UnspawnHandler(o); });
}

void PlayersPoolNew::OnDestroy() {
    if (client) client->UnregisterSpawnHandler(assetId);
    if (singleton == this) singleton = nullptr;
}

SceneObject* PlayersPoolNew::SpawnHandler(const ObjectSpawnMessage& m) {
    return &Get(m.position, m.rotation, m.nation);
}

SceneObject& PlayersPoolNew::Get(Vector3 position, Quaternion rotation, uint8_t nation) {
    return Place(nation == 1 ? poolElf.Pop() : poolOrk.Pop(), position, rotation);
}

void PlayersPoolNew::Return(SceneObject& o) {
    o.SetActive(false);
    // The player's nation at this moment picks the stack; an object without a Player goes to
    // poolOrk.
    Player* p = o.GetComponent<Player>();
    (p && p->nation.Get() == 1 ? poolElf : poolOrk).Push(o);
}
