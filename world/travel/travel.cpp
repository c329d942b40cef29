/*
 * Moves players within a map, between maps and between channels, holding both the server rules and
 * the client steps that carry them out. On the client the gate panel turns a click into a command;
 * the server checks the gate again, takes the fee, and then either warps the player on the spot or
 * sends the client a zone number. For another map the client stores that zone in the encrypted
 * prefs, disconnects and loads the main scene, where the stored zone is turned into a scene name.
 * The stored zone is thus the only link between the two maps and has to be saved before the scene
 * changes. Map servers share the PvP head counts and limits through the bus.
 */
#include "world/travel/travel.h"

#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "foundation/definition_json.h"
#include "foundation/dil.h"
#include "items/item_services.h"
#include "net/network_identity.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "server/db/shared_bus.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "world/npcs/npc_behaviour.h"

// A hook may be unset, so the code here tests each one before it calls it.
TravelHooks& TravelHooks::Current() {
    static TravelHooks h;
    return h;
}
// Assigns into the same object, so references from Current() stay valid but their hooks are gone.
void TravelHooks::ResetForTests() { Current() = TravelHooks{}; }

namespace {

// Where a same-map gate put the player, kept on the player's object.
class TravelState : public Component {
public:
    // Set when a same-map gate is used. A player without this component reads as false.
    bool TeleportSafeArea = false;
};

TravelState& StateOf(Player& p) {
    auto* s = p.GetComponent<TravelState>();
    return s ? *s : p.sceneObject().AddComponent<TravelState>();
}

// The key is a text key, not the text itself. A player without scripts gets no popup.
void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

// A player without the owner-only data counts as having 0 gold, so just a free gate lets it
// through.
int64_t Gold(const Player& p) { return p.onlyOwnerSync ? p.onlyOwnerSync->gold.Get() : 0; }
// Doesn't check the balance: callers compare Gold with the price first.
void TakeGold(Player& p, int64_t amount) {
    if (p.onlyOwnerSync) p.onlyOwnerSync->gold = p.onlyOwnerSync->gold.Get() - amount;
}

// The state and reach rules every gate command shares: a living player, not trading, at its
// stall or mining, with a live targeted NPC within reach that lists the gate.
const TeleportArea* GateFromNpc(Player& p, int32_t index) {
    StateEnum s = p.state();
    if (p.health() <= 0 || s == StateEnum::DEAD || s == StateEnum::TRADING || s == StateEnum::PAZAR ||
        s == StateEnum::MINING)
        return nullptr;
    NpcBehaviour* npc = NpcInReach(p);
    // The index comes from the client, so the NPC in reach must list it before the scene's table
    // is asked. The returned pointer leads into that table and is not owned by the caller.
    if (!npc || !npc->OffersGate(index)) return nullptr;
    TeleportGate* gates = Travel::Gates();
    return gates ? gates->Gate(index) : nullptr;
}

// The owner's own warp message goes out before the general one, and just TeleportPlayer asks for
// it.
void SendWarp(Player& p, Vector3 position, bool toOwner) {
    if (toOwner) PlayerCalls::Send(p, PlayerComp::Player, "TargetAgentWarp", position);
    PlayerCalls::Send(p, PlayerComp::Player, "RpcSendClient", position);
}

// The mover keeps its target across a jump. Without this it would still hold the one from before
// and could walk the player back.
void SetDestination(Player& p, Vector3 position) {
    if (PlayerMover* m = PlayerStates::Of(p).mover()) m->myDestination = position;
}

void WarpAgent(Player& p, Vector3 position) {
    if (auto* a = p.GetComponent<NavMeshAgent>(); a && a->enabled()) a->Warp(position);
}

// A set hook replaces the scene load altogether, it doesn't run in addition to it.
void LoadClientScene(const std::string& name) {
    if (auto& load = TravelHooks::Current().LoadScene) load(name);
    else Scene::LoadScene(name);
}

}  // namespace

// --- the gate table and panel ---

TeleportGate::TeleportGate(const nlohmann::json& j) {
    if (!j.contains("teleports")) return;
    for (const auto& g : j["teleports"]) {
        TeleportArea a;
        ReadField(g, "Name", a.Name);
        ReadField(g, "zoneID", a.zoneID);
        ReadField(g, "transformID", a.transformID);
        ReadField(g, "minLevel", a.minLevel);
        ReadField(g, "MaxLevel", a.MaxLevel);
        ReadField(g, "Description", a.Description);
        ReadField(g, "price", a.price);
        ReadField(g, "Human", a.Human);
        ReadField(g, "Vazez", a.Vazez);
        ReadField(g, "BlockHuman", a.BlockHuman);
        ReadField(g, "BlockVazez", a.BlockVazez);
        ReadField(g, "PvP", a.PvP);
        // Taken only as an array of exactly three numbers; with another shape the gate keeps its
        // default position.
        if (g.contains("localPosition") && g["localPosition"].is_array() && g["localPosition"].size() == 3)
            a.localPosition = Vector3{g["localPosition"][0].get<float>(), g["localPosition"][1].get<float>(),
                                      g["localPosition"][2].get<float>()};
        // The place in the JSON becomes the gate's index, which NPC lists and client commands use.
        // An entry put in the middle shifts the index of those after it.
        teleports.push_back(a);
    }
}

const TeleportArea* TeleportGate::Gate(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(teleports.size())) return nullptr;
    return &teleports[static_cast<size_t>(index)];
}

void TeleportGate::Start() {
    // A process that is client and server at once skips this; ShowTeleport then builds the panel
    // when it is first needed.
    if (NetSide::clientActive && !NetSide::serverActive) BuildPanel();
    // Just the cz server counts, once a second. Servers that check a PvP gate read its numbers
    // from the bus.
    if (NetSide::serverActive && NetSide::sceneName == "cz")
        Repeat(1.0f, 1.0f, [] { Travel::WritePvpCounts(); }, "PvpCounts");
}

namespace {
RectTransform& Rect(SceneObject& o, Vector2 anchored, Vector2 size) {
    auto* r = o.GetComponent<RectTransform>();
    if (!r) r = &o.AddComponent<RectTransform>();
    r->SetAnchoredPosition(anchored);
    r->SetSizeDelta(size);
    return *r;
}
}  // namespace

// The panel: a canvas with the gate list on the left, the description on the right and the
// confirm button below it.
void TeleportGate::BuildPanel() {
    // Both Start and ShowTeleport come here, so a second call must not build a second panel.
    if (PANEL) return;
    SceneObject& panel = SceneObject::Create("TeleportPanel");
    panel.AddComponent<Canvas>();
    Rect(panel, Vector2::zero, {800, 600});
    PANEL = &panel;
    SceneObject& list = SceneObject::Create("List", &panel.transform());
    Rect(list, {-200, 0}, {300, 500});
    ListParent = &list;
    SceneObject& desc = SceneObject::Create("Description", &panel.transform());
    Rect(desc, {150, 50}, {350, 300});
    teleportDescription = &desc.AddComponent<UIText>();
    teleportDescription->SetSupportRichText(true);
    teleportDescription->SetRaycastTarget(false);
    SceneObject& confirm = SceneObject::Create("Confirm", &panel.transform());
    Rect(confirm, {150, -200}, {200, 60});
    confirm.AddComponent<Image>();
    // The listener holds a bare pointer to this gate, so the button must not be clicked after the
    // gate is gone.
    confirm.AddComponent<Button>().onClick.AddListener([this] { TeleportTo(); });
    panel.SetActive(false);
}

bool TeleportGate::PanelShown() const { return PANEL && PANEL->activeSelf(); }

void TeleportGate::HidePanel() {
    if (PANEL) PANEL->SetActive(false);
}

void TeleportGate::ShowTeleport(const std::string& list) {
    BuildPanel();
    PANEL->SetActive(true);
    ShowGates(list);
}

void TeleportGate::ShowGates(const std::string& list) {
    // Destroy may take effect later, so it is the detaching that lowers childCount and lets the
    // loop end.
    while (ListParent->transform().childCount() > 0) {
        SceneObject& child = ListParent->transform().GetChild(0).sceneObject();
        child.transform().SetParent(nullptr);
        Scene::Destroy(child);
    }
    shownGates.clear();
    std::stringstream in(list);
    // Bad pieces are passed over one by one: with three gates, "0,,x,7,2" shows gates 0 and 2.
    for (std::string piece; std::getline(in, piece, ',');) {
        if (piece.empty()) continue;
        int32_t index = 0;
        try {
            index = std::stoi(piece);
        } catch (const std::exception&) {
            continue;
        }
        const TeleportArea* gate = Gate(index);
        if (!gate) continue;
        SceneObject& entry = SceneObject::Create("TeleportSlot" + std::to_string(index), &ListParent->transform());
        // The row follows from the gates shown so far, giving 220, 150, 80 and so on, so a skipped
        // piece leaves no gap.
        Rect(entry, {0, 220.0f - 70.0f * static_cast<float>(shownGates.size())}, {280, 60});
        entry.AddComponent<Image>();
        entry.AddComponent<Button>().onClick.AddListener([this, index] { GateSec(index); });
        SceneObject& text = SceneObject::Create("Text", &entry.transform());
        Rect(text, Vector2::zero, {280, 60});
        auto& t = text.AddComponent<UIText>();
        // The text covers its whole button and would otherwise take the clicks meant for it.
        t.SetRaycastTarget(false);
        t.SetText(gate->Name);
        shownGates.push_back(index);
    }
}

void TeleportGate::GateSec(int32_t index) {
    const TeleportArea* gate = Gate(index);
    if (!gate) return;
    // Remembers the choice that TeleportTo sends when the confirm button is clicked.
    simdikiTeleport = index;
    Player* local = nullptr;
    for (Player* p : Scene::FindComponents<Player>(false))
        if (p->isLocalPlayer()) local = p;
    int32_t level = local ? local->level.Get() : 0;
    std::string key = gate->Name;
    // Makes the text key: a gate named "Dark Cave" looks up "dark_cave_desc". The cast to unsigned
    // char is needed because tolower is undefined for negative values.
    for (char& c : key) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The colour is a hint for the player; CmdTeleportTo applies the level range itself. Without a
    // local player the level is 0, so a gate from level 1 shows red.
    std::string colour = gate->minLevel <= level && level <= gate->MaxLevel ? "#88ed3b" : "#ff0000";
    std::string levels = Dil::Get("teleport_gate_desc_level");
    auto replace = [&](const std::string& from, const std::string& to) {
        if (size_t at = levels.find(from); at != std::string::npos) levels.replace(at, from.size(), to);
    };
    replace("(level1)", std::to_string(gate->minLevel));
    replace("(level2)", std::to_string(gate->MaxLevel));
    std::string text = Dil::Get(key + "_desc") + "\n<color=" + colour + ">" + levels + "</color>\n" +
                       Dil::Get("teleport_fee") + ": " + std::to_string(gate->price) + " " + Dil::Get("coins");
    if (teleportDescription) teleportDescription->SetText(text);
}

void TeleportGate::TeleportTo() {
    HidePanel();
    const TeleportArea* gate = Gate(simdikiTeleport);
    if (!gate) return;
    Player* local = nullptr;
    for (Player* p : Scene::FindComponents<Player>(false))
        if (p->isLocalPlayer()) local = p;
    if (!local) return;
    // The stored zone tells which map the client is on and so picks the command. The server
    // compares the gate with its own scene again.
    if (EncryptedPrefs::GetInt("zone") == gate->zoneID)
        PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdTeleportToSameMap", simdikiTeleport);
    else
        PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdTeleportTo", simdikiTeleport);
}

void MapChange::TeleportNow(Player& local, int32_t zone) {
    if (auto& before = TravelHooks::Current().BeforeMapChange) before();
    PlayerCalls::SendCommand(local, PlayerComp::PlayerScripts, "CmdDisconnectFromServer");
    // Saved before the wait starts, since LoadedGame reads this value once the main scene is up.
    EncryptedPrefs::SetInt("zone", zone);
    EncryptedPrefs::Save();
    Log::Info("map change to zone " + std::to_string(zone));
    After(4.0f, [] { LoadClientScene("mainScene"); }, "TeleportYukle");
}

// --- the main scene's zone list ---

LoadedGame::LoadedGame(const nlohmann::json& j) {
    if (!j.contains("ZonesList")) return;
    for (const auto& z : j["ZonesList"]) {
        Zone e;
        ReadField(z, "zoneName", e.zoneName);
        ReadField(z, "zoneID", e.zoneID);
        ReadField(z, "image", e.image);
        ZonesList.push_back(e);
    }
}

std::string LoadedGame::SceneForStoredZone() {
    int zone = EncryptedPrefs::GetInt("zone");
    // The stored zone is used as a position in ZonesList, not matched against zoneID, so the list
    // must stand in zone order. A stored 9, or a zone past the end of a short list, is reset to 0
    // in the prefs too, so the next start doesn't meet it again.
    if (zone < 0 || zone > 8 || zone >= static_cast<int>(ZonesList.size())) {
        EncryptedPrefs::SetInt("zone", 0);
        EncryptedPrefs::Save();
        return "rizador";
    }
    return ZonesList[static_cast<size_t>(zone)].zoneName;
}

void LoadedGame::Start() {
    if (NetSide::serverActive) return;
    LoadClientScene(SceneForStoredZone());
}

// --- server bodies ---

namespace Travel {

// An unknown scene gives -1, which matches no gate with a zone of 0 or more.
int32_t ZoneOfScene(const std::string& scene) {
    static const std::map<std::string, int32_t> zones = {{"rizador", 0}, {"cz", 1},       {"zerararo", 2},
                                                         {"emc", 3},     {"vuvoda", 5},   {"dungeons", 7},
                                                         {"desert", 8}};
    auto it = zones.find(scene);
    return it == zones.end() ? -1 : it->second;
}

TeleportGate* Gates() {
    SceneObject* o = Scene::FindWithTag("TeleportGate");
    return o ? o->GetComponent<TeleportGate>() : nullptr;
}

void CmdTeleportTo(Player& p, int32_t index) {
    const TeleportArea* gate = GateFromNpc(p, index);
    if (!gate) return;
    // Collected in a flag instead of returning at once, so a player on channel 2 with 100 points
    // sees both popups.
    bool admitted = true;
    if (gate->PvP) {
        if (p.channel >= 2 && p.GM.Get() != 2) {
            Popup(p, "pvp_is_only_ch_1");
            admitted = false;
        }
        if (p.nationalPoint < 300) {
            Popup(p, "need_300wp_for_pvp");
            admitted = false;
        }
        SharedBus& bus = SharedBus::Current();
        if (bus.ReadInt("pvpLimit") == 1) {
            int limit = bus.ReadInt("pvpLimitCount", 30);
            int human = bus.ReadInt("czHuman"), vazez = bus.ReadInt("czVazez");
            // Just the larger side is held back. With a limit of 30, counts of 50 to 20 still
            // admit nation 1, since 30 is not above 30; 51 to 20 refuses it, while nation 2 can
            // still enter.
            bool full = (p.nation.Get() == 1 && human - vazez > limit) || (p.nation.Get() == 2 && vazez - human > limit);
            if (full) {
                Popup(p, "pvp_full_atm");
                admitted = false;
            }
        }
    }
    bool side = p.nationTXT == "Vazez" ? gate->Vazez : gate->Human;
    int32_t lvl = p.level.Get();
    bool open = side && gate->minLevel <= lvl && lvl <= gate->MaxLevel && Gold(p) >= gate->price;
    if (!admitted || !open) return;
    // Payment comes after the last check, so a refused player loses nothing.
    TakeGold(p, gate->price);
    p.zone = gate->zoneID;
    TargetTeleportTo(p, gate->zoneID);
}

void CmdTeleportToSameMap(Player& p, int32_t index) {
    const TeleportArea* gate = GateFromNpc(p, index);
    if (!gate) return;
    // Only gates into this map: a cross-map gate sent here would skip its own rules.
    if (gate->zoneID != ZoneOfScene(NetSide::sceneName)) return;
    if (Gold(p) < gate->price) return;
    // Inside a map the two block flags decide by nation number, not the Human and Vazez flags that
    // cross-map gates use.
    if (gate->BlockHuman && p.nation.Get() == 1) return;
    if (gate->BlockVazez && p.nation.Get() == 2) return;
    p.GhostModeRemain = 1.0f;
    p.GhostMode = true;
    TakeGold(p, gate->price);
    SetTeleportSafeArea(p, true);
    p.zone = gate->zoneID;
    Vector3 to = gate->localPosition;
    // The table holds positions relative to the gate object. With that object at (100, 0, 50),
    // unrotated and unscaled, a local (5, 0, 0) becomes (105, 0, 50).
    if (SceneObject* o = Scene::FindWithTag("TeleportGate")) to = o->transform().TransformPoint(gate->localPosition);
    Teleport(p, to);
}

void CmdTown(Player& p) {
    PlayerStates& s = PlayerStates::Of(p);
    if (!s.startSet || p.inVsEvent) return;
    // What the town button leaves to the client is repeated here, and the dead stay put.
    auto& inCape = TravelHooks::Current().InCape;
    if (p.health() <= 0 || p.state() == StateEnum::DEAD || p.state() == StateEnum::MINING || p.inForgottenTemple ||
        (inCape && inCape(p)))
        return;
    // Within 2 seconds of the last damage the player gets a chat line and stays, so town is no way
    // out of a fight.
    if (p.scripts && p.scripts->SinceLastDamage() < 2.0f) {
        ChatLogOnly(p, "cant_town_because_damage");
        return;
    }
    TownNoCmd(p);
}

void CmdTeleportEnemyMap(Player& p) {
    auto& h = TravelHooks::Current();
    // An unset hook counts as a war still running, so the gate stays shut.
    if (!h.IsLunarWarEnded || !h.IsLunarWarEnded()) return;
    auto* npc = NpcInReach(p);
    if (!npc || !npc->isLunarEnemyGate || p.health() <= 0) return;
    int32_t winner = h.LunarWinnerNation ? h.LunarWinnerNation() : 0;
    if (p.nation.Get() != winner) return;
    // Sends the winner to the other side's map: nation 1 to zone 2 and nation 2 to zone 3, the
    // reverse of TeleportHomeMap.
    if (p.nation.Get() == 1) TargetTeleportTo(p, 2);
    else if (p.nation.Get() == 2) TargetTeleportTo(p, 3);
}

// Uses the position as given, with no search for the nearest walkable point, so callers must pass
// one the player can stand on.
void Teleport(Player& p, Vector3 position) {
    if (!p.ServerOnly("void Player::Teleport(Vector3)")) return;
    SetDestination(p, position);
    p.transform().SetPosition(position);
    SendWarp(p, position, false);
    WarpAgent(p, position);
}

void TeleportPlayer(Player& p, Vector3 position) {
    SetDestination(p, position);
    p.transform().SetPosition(position);
    NavMeshHit hit;
    if (NavMesh::SamplePosition(position, hit, 30.0f, NavMesh::AllAreas)) p.transform().SetPosition(hit.position);
    WarpAgent(p, position);
    SendWarp(p, position, true);
}

void TownNoCmd(Player& p) {
    if (!p.ServerOnly("void Player::TownNoCmd()")) return;
    PlayerStates& s = PlayerStates::Of(p);
    if (!s.startSet) return;
    s.CancelAction();
    SetDestination(p, s.start);
    Vector3 u = Random::insideUnitSphere();
    // Spreads arrivals up to 5 units around the start and keeps its height. From (10, 0, 20) with
    // u = (0.6, 0.5, -0.2) the player lands at (13, 0, 19).
    Vector3 to{s.start.x + 5 * u.x, s.start.y, s.start.z + 5 * u.z};
    WarpAgent(p, to);
    p.transform().SetPosition(to);
    SendWarp(p, to, false);
}

// Moves nothing on the server. It tells the client to go, and the client then disconnects and
// reconnects by itself.
void TargetTeleportTo(Player& p, int32_t zone) {
    CallTrace::Record(p.entityName(), [&] { return "TargetTeleportTo(" + std::to_string(zone) + ")"; });
    PlayerCalls::Send(p, PlayerComp::Player, "TargetTeleportTo", zone);
}

void TeleportHomeMap(Player& p) {
    // Below level 35 the nation doesn't matter. From 35 on, a nation other than 1 or 2 is sent
    // nowhere.
    if (p.level.Get() < 35) TargetTeleportTo(p, 0);
    else if (p.nation.Get() == 1) TargetTeleportTo(p, 3);
    else if (p.nation.Get() == 2) TargetTeleportTo(p, 2);
}

void TeleportDizedaro(Player& p) { TargetTeleportTo(p, 0); }

void ChangeObserverZone(Player& p, int32_t zone) {
    if (auto* id = p.GetComponent<NetworkIdentity>()) id->observerZone = zone;
    if (auto& leave = TravelHooks::Current().PartyLeave) leave(p);
}

bool CanReachPosition(Player& p, Vector3 position) {
    auto* a = p.GetComponent<NavMeshAgent>();
    if (!a) return false;
    NavMeshPath path;
    // A partial path, one that ends short of the target, counts as not reachable.
    return a->CalculatePath(position, path) && path.status == NavMeshPathStatus::PathComplete;
}

void ChangePlayerCH(Player& p, int32_t channel) {
    if (!p.ServerOnly("void Player::ChangePlayerCH(int)")) return;
    PlayerCalls::Send(p, PlayerComp::Player, "TargetChangeCH", channel);
}

bool TeleportSafeArea(const Player& p) {
    auto* s = p.GetComponent<TravelState>();
    return s && s->TeleportSafeArea;
}
void SetTeleportSafeArea(Player& p, bool on) { StateOf(p).TeleportSafeArea = on; }

void TownAt(Player& local) {
    if (local.state() == StateEnum::MINING || local.inForgottenTemple) return;
    // A maximum of 0 gives a ratio of 0 instead of a division by zero. The limit is strict: 60 of
    // 100 health is refused, 61 is enough.
    float ratio = local.healthMax.Get() > 0
                      ? static_cast<float>(local.health()) / static_cast<float>(local.healthMax.Get())
                      : 0.0f;
    if (ratio > 0.6f) PlayerCalls::SendCommand(local, PlayerComp::Player, "CmdTown");
    else Log::Info("<color=#ff0000>" + Dil::Get("hp_not_enought_for_town") + "</color>");
}

void SetPvpLimit(int32_t value) { SharedBus::Current().WriteInt("pvpLimit", value == 1 ? 1 : 0); }
void SetPvpLimitCount(int32_t value) { SharedBus::Current().WriteInt("pvpLimitCount", value); }

void WritePvpCounts() {
    int human = 0, vazez = 0;
    for (Player* p : Player::onlinePlayersList()) {
        if (!p) continue;
        if (p->nation.Get() == 1) ++human;
        else if (p->nation.Get() == 2) ++vazez;
    }
    try {
        SharedBus& bus = SharedBus::Current();
        // The default of -1 differs from any real count, so a missing key is written even when the
        // count is 0. After that the bus is written just on a change, though this runs every
        // second.
        if (bus.ReadInt("czHuman", -1) != human) bus.WriteInt("czHuman", human);
        if (bus.ReadInt("czVazez", -1) != vazez) bus.WriteInt("czVazez", vazez);
    } catch (const std::exception& e) {
        // A bus failure is logged and dropped, and the next run a second later tries again.
        Log::Warning(std::string("PvP counts not written: ") + e.what());
    }
}

void ChangeChannelClient(Player&, int32_t channel) {
    // Channel 2, for example, is stored as 23. It must be saved before the scene reloads, so the
    // fresh start can read it.
    EncryptedPrefs::SetInt("serverPort", channel + 21);
    EncryptedPrefs::Save();
    Log::Info("channel change to " + std::to_string(channel));
    LoadClientScene(Scene::activeSceneName());
}

}  // namespace Travel

// --- registration ---

namespace {

void TargetTeleportToClient(Player& p, int32_t zone) {
    // The wait and the scene change belong to the player's own client, so a call for another
    // player's object is ignored.
    if (!p.isLocalPlayer()) return;
    try {
        // Not on the player: its object goes with the connection, the wait must not.
        auto* change = Scene::FindComponent<MapChange>();
        if (!change) change = &SceneObject::Create("MapChange").AddComponent<MapChange>();
        change->TeleportNow(p, zone);
    } catch (const std::exception& e) {
        Log::Error("map change of " + p.entityName() + " on " + NetSide::sceneName + ": " + e.what());
    }
}

void TargetChangeCHClient(Player& p, int32_t channel) {
    if (p.isLocalPlayer()) Travel::ChangeChannelClient(p, channel);
}

}  // namespace

// The names must match the strings given to Send and SendCommand above, so a rename has to change
// both ends. The two component types are checked first, which lets this run more than once.
void RegisterTravelFeature() {
    if (!Scene::IsRegistered("TeleportGate")) Scene::RegisterComponent<TeleportGate>("TeleportGate");
    if (!Scene::IsRegistered("LoadedGame")) Scene::RegisterComponent<LoadedGame>("LoadedGame");
    PlayerCalls::Command(PlayerComp::Player, "CmdTeleportTo", &Travel::CmdTeleportTo);
    PlayerCalls::Command(PlayerComp::Player, "CmdTeleportToSameMap", &Travel::CmdTeleportToSameMap);
    PlayerCalls::Command(PlayerComp::Player, "CmdTown", &Travel::CmdTown);
    PlayerCalls::Command(PlayerComp::Player, "CmdTeleportEnemyMap", &Travel::CmdTeleportEnemyMap);
    PlayerCalls::Client(PlayerComp::Player, "TargetTeleportTo", &TargetTeleportToClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetChangeCH", &TargetChangeCHClient);
}
