/*
 * Puts monsters into a running map by pack rings, game master commands, a boss timer and a summon
 * table. All of them create the object from a scene template, place it, and hand it to the network
 * server through SpawnNetworked. Rings fill themselves some time after the scene starts or on
 * request for a realm, while the boss timer schedules its own next run after each one. The command
 * functions look up the manager object by its tag on each call and do nothing when the scene has
 * none.
 */
#include "world/spawning/spawning.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "foundation/definition_json.h"
#include "items/item_services.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/nav/navmesh.h"
#include "platform/prefs/prefs.h"
#include "server/db/shared_bus.h"
#include "world/monster_behaviour.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Moves a point to the walkable mesh if there is some within the given distance; otherwise the
// point comes back unchanged, so callers always get a position.
Vector3 Snap(Vector3 p, float within) {
    NavMeshHit hit;
    if (NavMesh::SamplePosition(p, hit, within, NavMesh::AllAreas)) return hit.position;
    return p;
}

void SetZone(MonsterBehaviour& m, int32_t zone) { m.ChangeObserverZone(zone); }

// Returns null for an empty name, an unknown template or a template without a MonsterBehaviour.
// The result exists only in the local scene until the caller passes it to SpawnNetworked.
MonsterBehaviour* Make(const std::string& templateName, Vector3 at) {
    if (templateName.empty() || !Scene::TemplateExists(templateName)) return nullptr;
    SceneObject& o = Scene::Instantiate(templateName, at, Quaternion::identity);
    o.SetName(templateName);
    auto* m = o.GetComponent<MonsterBehaviour>();
    if (!m) {
        // The instance is already in the scene at this point, so it has to be destroyed or it
        // would stay behind without an owner.
        Scene::Destroy(o);
        return nullptr;
    }
    return m;
}

// Notice keys of the shared preference bus, read and cleared by each map's event clock.
void Notice(const std::string& scene, const std::string& text) { SharedBus::Current().Write(scene + "_notice_onlyChat", text); }

// Reaches only the players online in this process; other maps get their text through Notice.
void NoticeOnServer(const std::string& text) {
    for (Player* p : Player::onlinePlayersList())
        if (p) ChatLogOnly(*p, text);
}

}  // namespace

// Returns a reference to the stored pointer, so the same function both reads and sets the server.
// It is null until someone sets it.
NetworkServer*& SpawnServer() {
    static NetworkServer* server = nullptr;
    return server;
}

// Prefers the server that was set explicitly. Without one it borrows the server of any identity
// already spawned, and if there is none the object stays local. Does nothing outside a server.
void SpawnNetworked(SceneObject& object) {
    if (!NetSide::serverActive) return;
    if (NetworkServer* server = SpawnServer()) {
        server->Spawn(object);
        return;
    }
    for (NetworkIdentity* id : Scene::FindComponents<NetworkIdentity>(false))
        if (id && id->server()) {
            id->server()->Spawn(object);
            return;
        }
}

// --- pack rings ---

MobEditor::MobEditor(const nlohmann::json& j) {
    ReadField(j, "SpawnRange", SpawnRange);
    ReadField(j, "RangeBias", RangeBias);
    ReadField(j, "SlotCount", SlotCount);
    ReadField(j, "SlotMonsterCount", SlotMonsterCount);
    ReadField(j, "SlotOwnRange", SlotOwnRange);
    ReadField(j, "SpawnMonster", SpawnMonster);
    ReadField(j, "isPvPSplitted", isPvPSplitted);
}

// Only a server fills the ring, 10 s after the start; clients see the monsters through the
// network.
void MobEditor::Start() {
    if (NetSide::serverActive) After(10.0f, [this] { SpawnMonsters(); }, "SpawnMonsters");
}

MonsterBehaviour* MobEditor::Spawn(const std::string& templateName, Vector3 position) {
    MonsterBehaviour* m = Make(templateName, position);
    if (!m) return nullptr;
    SpawnNetworked(m->sceneObject());
    m->CursedValleyProbability = ItemServices::Settings().CursedValleySealProbability;
    // Keeps a handle to each monster the ring has made, twins included.
    spawned.emplace_back(m);
    return m;
}

void MobEditor::Ring(bool useZone, int32_t zone) {
    if (!NetSide::serverActive || SlotCount <= 0) return;
    // The cast comes before the division, so the fraction is kept: a range of 10 with a bias of 4
    // gives a radius of 2.5.
    float r = static_cast<float>(SpawnRange) / RangeBias;
    Vector3 centre = transform().position();
    for (int32_t i = 0; i < SlotCount; ++i) {
        // Spreads the slots evenly around the circle: with four slots the angles are 0, 90, 180
        // and 270 degrees. SlotCount is above zero here, so the division holds.
        float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(SlotCount);
        Vector3 slot{centre.x + r * std::cos(theta), centre.y, centre.z + r * std::sin(theta)};
        for (int32_t k = 0; k < SlotMonsterCount; ++k) {
            // Each monster is scattered around its slot by up to SlotOwnRange, then pulled onto
            // the mesh. The scatter also changes the height, which the snap corrects where it
            // finds mesh.
            Vector3 p = Snap(slot + Random::insideUnitSphere() * static_cast<float>(SlotOwnRange), 100.0f);
            MonsterBehaviour* m = Spawn(SpawnMonster, p);
            if (!m) continue;
            // Without a zone from the caller, a split ring makes two monsters at the same point,
            // one for zone 1 and one for zone 2. An unsplit ring leaves the zone as the template
            // has it.
            if (!useZone) {
                if (isPvPSplitted) {
                    SetZone(*m, 1);
                    if (MonsterBehaviour* twin = Spawn(SpawnMonster, p)) SetZone(*twin, 2);
                }
            } else if (isPvPSplitted) {
                SetZone(*m, zone);
                // The twin takes the next zone number: a call with zone 3 fills zones 3 and 4, so
                // callers must leave the following number free for it.
                if (MonsterBehaviour* twin = Spawn(SpawnMonster, p)) SetZone(*twin, zone + 1);
            } else if (zone != 0) {
                // Zone 0 is skipped, which leaves an unsplit monster in the zone it was created
                // with.
                SetZone(*m, zone);
            }
        }
    }
}

void MobEditor::SpawnMonsters() { Ring(false, 0); }
void MobEditor::SpawnMonstersWithObs(int32_t zone) { Ring(true, zone); }

// --- GM spawns and groups ---

SpawnMobs::SpawnMobs(const nlohmann::json& j) {
    if (j.contains("spawnables"))
        for (const auto& e : j["spawnables"]) {
            Spawnable s;
            ReadField(e, "template", s.templateName);
            ReadField(e, "MonsterID", s.MonsterID);
            spawnables.push_back(s);
        }
    if (j.contains("MonsterGroups"))
        for (const auto& g : j["MonsterGroups"]) {
            MonsterGroup m;
            ReadField(g, "Parent", m.Parent);
            ReadField(g, "GroupID", m.GroupID);
            MonsterGroups.push_back(m);
        }
}

// The first entry with the id wins. No match gives an empty name, which Make turns into null.
std::string SpawnMobs::TemplateFor(const std::string& id) const {
    for (const Spawnable& s : spawnables)
        if (s.MonsterID == id) return s.templateName;
    return {};
}

// Places the monster exactly where the player stands, without snapping to the mesh.
MonsterBehaviour* SpawnMobs::Spawn(Player& player, const std::string& id) {
    MonsterBehaviour* m = Make(TemplateFor(id), player.position());
    if (m) SpawnNetworked(m->sceneObject());
    return m;
}

void SpawnMobs::SpawnBoss(Player& player, const std::string& id) {
    // Announced also when no template matched: the game master's word is the event.
    Spawn(player, id);
    // Scenes other than the two named here fall through to the last place name.
    std::string place = NetSide::sceneName == "zerararo" ? "Zerararo Castle"
                        : NetSide::sceneName == "vuvoda" ? "Vuvoda"
                                                         : "Zo Zader Castle";
    std::string text = "A Special Monster has Spawned in " + place;
    Notice("cz", text);
    Notice("rizador", text);
    Prefs::Save();
    NoticeOnServer(text);
}

// The unnamed number is the nation passed by the callers; it has no effect on the spawn. The
// position may move up to 500 units to reach the mesh.
MonsterBehaviour* SpawnMobs::SpawnBossForManager(Vector3 position, int32_t, const std::string& templateName,
                                                 bool respawn) {
    MonsterBehaviour* m = Make(templateName, Snap(position, 500.0f));
    if (!m) return nullptr;
    // Set before the object goes to the network server, so the monster is already configured when
    // it is spawned.
    m->respawn = respawn;
    SpawnNetworked(m->sceneObject());
    return m;
}

// Group names are unique, and a name in use is refused with a chat line. An id without a template
// ends the call silently.
void SpawnMobs::SpawnAGroup(const std::string& name, const std::string& id, int32_t radius, int32_t count,
                            Player& player) {
    for (const auto& [n, list] : SpawnedMonsters)
        if (n == name) {
            ChatLogOnly(player, "Already have a group named.");
            return;
        }
    std::string t = TemplateFor(id);
    if (t.empty()) return;
    std::vector<Handle<MonsterBehaviour>> list;
    Vector3 at = player.position();
    for (int32_t i = 0; i < count; ++i) {
        Vector3 u = Random::insideUnitSphere();
        // Only x and z of the random point are used, so the group spreads flat around the player:
        // radius 10 and u.x 0.5 shift a monster 5 units along x.
        Vector3 p = Snap({at.x + u.x * static_cast<float>(radius), at.y, at.z + u.z * static_cast<float>(radius)}, 100.0f);
        if (MonsterBehaviour* m = Make(t, p)) {
            list.emplace_back(m);
            SpawnNetworked(m->sceneObject());
        }
    }
    SpawnedMonsters.emplace_back(name, std::move(list));
}

void SpawnMobs::DestroyAGroup(const std::string& name) {
    for (auto it = SpawnedMonsters.begin(); it != SpawnedMonsters.end(); ++it) {
        if (it->first != name) continue;
        if (it->second.empty()) return;
        // Monsters may have died since the group was made; their handles give null and are
        // skipped.
        for (const auto& h : it->second)
            if (MonsterBehaviour* m = h.Get()) {
                auto* id = m->GetComponent<NetworkIdentity>();
                // A networked monster must be removed through its server so that clients drop it
                // too; one that was never spawned there is only taken out of the scene.
                if (id && id->server()) id->server()->Destroy(m->sceneObject());
                else Scene::Destroy(m->sceneObject());
            }
        // Erasing invalidates the iterator, so the function returns at once instead of continuing
        // the loop.
        SpawnedMonsters.erase(it);
        return;
    }
}

std::string SpawnMobs::GroupNames() const {
    std::string out;
    // The number is the size of the stored list, so monsters killed since still count. A group of
    // three reads "-wolves(3)" on its own line.
    for (const auto& [name, list] : SpawnedMonsters) out += "\n-" + name + "(" + std::to_string(list.size()) + ")";
    return out;
}

// Several entries may share an id, and each one is applied. Only direct children of the parent
// object are changed; a parent not in the scene is skipped.
void SpawnMobs::ChangeMonsterGroupsObserverZone(const std::string& id, int32_t zone) {
    for (const MonsterGroup& g : MonsterGroups) {
        if (g.GroupID != id) continue;
        SceneObject* parent = Scene::Find(g.Parent);
        if (!parent) continue;
        for (Transform* child : parent->transform().children())
            if (auto* ni = child->sceneObject().GetComponent<NetworkIdentity>()) ni->observerZone = zone;
    }
}

// --- the boss timer ---

BossSpawnArea::BossSpawnArea(const nlohmann::json& j) { ReadField(j, "range", range); }

BossManager::BossManager(const nlohmann::json& j) {
    ReadField(j, "spawnables", spawnables);
    ReadField(j, "SpawnMinMinute", SpawnMinMinute);
    ReadField(j, "SpawnMaxMinute", SpawnMaxMinute);
}

// Draws in seconds, so bosses do not keep to whole minutes: limits of 30 and 60 minutes become
// 1800 and 3600.
float BossManager::Delay() const {
    return static_cast<float>(DrawInt(SpawnMinMinute * 60, SpawnMaxMinute * 60));
}

void BossManager::StartBossTimer(int32_t minMinutes, int32_t maxMinutes) {
    spawnMobs = GetComponent<SpawnMobs>();
    // The areas are collected anew on each start, so a restart does not list them twice.
    SpawnAreas.clear();
    for (SceneObject* o : Scene::FindAllWithTag("BossSpawnArea"))
        if (auto* a = o->GetComponent<BossSpawnArea>()) SpawnAreas.push_back(a);
    SpawnMinMinute = minMinutes;
    SpawnMaxMinute = maxMinutes;
    SpawnIsActive = true;
    const std::string& scene = NetSide::sceneName;
    // The scene decides which routine runs. In a scene not named here the timer counts as active,
    // but nothing is scheduled.
    if (scene == "vuvoda") Schedule("SpawnVuvodaBoss");
    else if (scene == "cz") Schedule("SpawnCzBoss");
    else if (scene == "zerararo" || scene == "emc") Schedule("SpawnEmcLuferBoss");
}

// Cancels all three names, since it does not record which one was started. The flag also stops a
// routine that still gets to run.
void BossManager::StopBossTimer() {
    SpawnIsActive = false;
    for (const char* r : {"SpawnVuvodaBoss", "SpawnCzBoss", "SpawnEmcLuferBoss"}) Cancel(r);
}

void BossManager::Schedule(const std::string& routine) {
    // The name doubles as the key for Cancel. It is captured by value because the call outlives
    // this function's argument.
    After(Delay(), [this, routine] { Run(routine); }, routine);
}

// Picks an area and a template independently, each at random, then a flat offset within the area's
// range. Returns null when there are no areas, templates or spawner. Such bosses do not respawn;
// the timer brings the next one.
MonsterBehaviour* BossManager::OneBoss(int32_t nation) {
    if (SpawnAreas.empty() || spawnables.empty() || !spawnMobs) return nullptr;
    BossSpawnArea* area = SpawnAreas[static_cast<size_t>(Random::Range(0, static_cast<int>(SpawnAreas.size())))];
    const std::string& t = spawnables[static_cast<size_t>(Random::Range(0, static_cast<int>(spawnables.size())))];
    Vector3 u = Random::insideUnitSphere();
    Vector3 c = area->transform().position();
    return spawnMobs->SpawnBossForManager({c.x + u.x * area->range, c.y, c.z + u.z * area->range}, nation, t, false);
}

void BossManager::Run(const std::string& routine) {
    if (!SpawnIsActive) return;
    if (routine == "SpawnVuvodaBoss") {
        // Makes five separate attempts with a new area and template each time. A failed attempt is
        // skipped without a notice.
        for (int i = 0; i < 5; ++i) {
            MonsterBehaviour* m = OneBoss(2);
            if (!m) continue;
            m->ChangeObserverZone(0);
            for (const char* map : {"rizador", "zerararo", "emc", "vuvoda"})
                Notice(map, "Özel bir yaratık Burakuru haritasında ortaya çıktı.");
            Prefs::Save();
        }
    } else if (routine == "SpawnCzBoss") {
        // The notice goes out only if a boss was really made.
        if (OneBoss(0)) {
            Notice("cz", "notice_bosscz");
            Prefs::Save();
        }
    } else {
        OneBoss(0);
    }
    // Scheduled again with a new random delay, even when nothing spawned, so one failed run does
    // not end the cycle.
    Schedule(routine);
}

// --- the summon table ---

MonsterSummonSystem::MonsterSummonSystem(const nlohmann::json& j) {
    if (!j.contains("monsterSpawnProbabilities")) return;
    for (const auto& g : j["monsterSpawnProbabilities"]) {
        MonsterGroup group;
        ReadField(g, "GroupID", group.GroupID);
        ReadField(g, "byProbability", group.byProbability);
        if (g.contains("monsters"))
            for (const auto& m : g["monsters"]) {
                MonsterSpawnProbability e;
                ReadField(m, "monster", e.monster);
                ReadField(m, "spawnProbability", e.spawnProbability);
                group.monsters.push_back(e);
            }
        monsterSpawnProbabilities.push_back(group);
    }
}

// Needs a SpawnMobs on the same object, which does the spawning. The list holds only monsters that
// were made, so it is empty for an unknown id.
std::vector<MonsterBehaviour*> MonsterSummonSystem::SummonMonster(const std::string& id, Player& player) {
    std::vector<MonsterBehaviour*> out;
    SpawnMobs* mobs = GetComponent<SpawnMobs>();
    if (!mobs) return out;
    for (const MonsterGroup& g : monsterSpawnProbabilities) {
        if (g.GroupID != id) continue;
        if (g.byProbability) {
            // The probabilities work as rising thresholds, not separate weights. With 0.3 and 1.0,
            // a draw of 0.2 takes the first monster and 0.5 the second. An entry no higher than
            // one before it can never be picked, and a draw above them all summons nothing from
            // this group.
            float r = static_cast<float>(Random::Range(0, 1000)) / 1000.0f;
            for (const MonsterSpawnProbability& e : g.monsters)
                if (r < e.spawnProbability) {
                    if (MonsterBehaviour* m = mobs->SpawnBossForManager(player.position(), 0, e.monster, false))
                        out.push_back(m);
                    // One pick ends the whole call, even if its template could not be spawned;
                    // later groups with the same id are not tried.
                    return out;
                }
        } else {
            // Without probabilities the group is summoned whole, one monster per entry.
            for (const MonsterSpawnProbability& e : g.monsters)
                if (MonsterBehaviour* m = mobs->SpawnBossForManager(player.position(), 0, e.monster, false))
                    out.push_back(m);
        }
    }
    return out;
}

// Fills every ring in the scene at once for one realm, without the start delay.
void SpawnRingsForRealm(int32_t zone) {
    for (MobEditor* ring : Scene::FindComponents<MobEditor>()) ring->SpawnMonstersWithObs(zone);
}

// --- scene lookups and GM bodies ---

SpawnMobs* SceneSpawnMobs() {
    SceneObject* o = Scene::FindWithTag("SpawnManager");
    return o ? o->GetComponent<SpawnMobs>() : nullptr;
}

BossManager* SceneBossManager() {
    SceneObject* o = Scene::FindWithTag("SpawnManager");
    return o ? o->GetComponent<BossManager>() : nullptr;
}

namespace SpawnCommands {
void Spawn(Player& gm, const std::string& id) {
    if (SpawnMobs* s = SceneSpawnMobs()) s->Spawn(gm, id);
}
void SpawnBoss(Player& gm, const std::string& id) {
    if (SpawnMobs* s = SceneSpawnMobs()) s->SpawnBoss(gm, id);
}
void SpawnGroup(Player& gm, const std::string& name, const std::string& id, int32_t radius, int32_t count) {
    if (SpawnMobs* s = SceneSpawnMobs()) s->SpawnAGroup(name, id, radius, count, gm);
}
void DestroySpawnedGroup(const std::string& name) {
    if (SpawnMobs* s = SceneSpawnMobs()) s->DestroyAGroup(name);
}
// An empty string means either no manager in the scene or no groups.
std::string GetSpawnedMonstersName(Player&) {
    SpawnMobs* s = SceneSpawnMobs();
    return s ? s->GroupNames() : std::string();
}
void ChangeGroupObsZone(const std::string& group, int32_t zone) {
    if (SpawnMobs* s = SceneSpawnMobs()) s->ChangeMonsterGroupsObserverZone(group, zone);
}
void StartBossTimer(int32_t minMinutes, int32_t maxMinutes) {
    if (BossManager* b = SceneBossManager()) b->StartBossTimer(minMinutes, maxMinutes);
}
void StopBossTimer() {
    if (BossManager* b = SceneBossManager()) b->StopBossTimer();
}
}  // namespace SpawnCommands

// Each type is checked first, so calling this more than once does not register a component twice.
void RegisterSpawningFeature() {
    if (!Scene::IsRegistered("MobEditor")) Scene::RegisterComponent<MobEditor>("MobEditor");
    if (!Scene::IsRegistered("SpawnMobs")) Scene::RegisterComponent<SpawnMobs>("SpawnMobs");
    if (!Scene::IsRegistered("BossManager")) Scene::RegisterComponent<BossManager>("BossManager");
    if (!Scene::IsRegistered("BossSpawnArea")) Scene::RegisterComponent<BossSpawnArea>("BossSpawnArea");
    if (!Scene::IsRegistered("MonsterSummonSystem"))
        Scene::RegisterComponent<MonsterSummonSystem>("MonsterSummonSystem");
}
