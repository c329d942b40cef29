#pragma once
// Travel: the gate tables of the maps, the gate commands, the return to town, the warps inside a
// map, the map change (the client leaves, stores the zone and reconnects to that map's server)
// and the channel change.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Player;
class SceneObject;
class UIText;

// One destination of a map's gate table.
struct TeleportArea {
    std::string Name;
    int32_t zoneID = 0;
    int32_t transformID = 0;
    int32_t minLevel = 0, MaxLevel = 0;
    std::string Description;
    int32_t price = 0;
    bool Human = false, Vazez = false;
    bool BlockHuman = false, BlockVazez = false;
    bool PvP = false;
    Vector3 localPosition;
};

// The gate component of a map (tag "TeleportGate"), on server and client. On the client it also
// is the gate panel: the list of the NPC's gates, the description of the chosen one and the
// confirm button.
class TeleportGate : public Component {
public:
    TeleportGate() = default;
    explicit TeleportGate(const nlohmann::json& settings);

    std::vector<TeleportArea> teleports;
    int32_t simdikiTeleport = -1;

    // --- the panel (client) ---
    SceneObject* PANEL = nullptr;
    SceneObject* ListParent = nullptr;
    UIText* teleportDescription = nullptr;
    // The gate index of each entry shown, in list order.
    std::vector<int32_t> shownGates;

    void Start() override;
    void ShowTeleport(const std::string& list);
    void ShowGates(const std::string& list);
    void GateSec(int32_t index);
    void TeleportTo();
    void HidePanel();
    bool PanelShown() const;

    // The gate at that index, nullptr outside the table.
    const TeleportArea* Gate(int32_t index) const;

private:
    void BuildPanel();
};

// The client body of the map change (TargetTeleportTo): a component so that its 4 s wait is
// cancelled with it.
class MapChange : public Component {
public:
    void TeleportNow(Player& local, int32_t zone);
};

// The client's main scene: turns the stored zone into a map scene.
class LoadedGame : public Component {
public:
    struct Zone {
        std::string zoneName;
        int32_t zoneID = 0;
        std::string image;
    };
    LoadedGame() = default;
    explicit LoadedGame(const nlohmann::json& settings);
    std::vector<Zone> ZonesList;
    void Start() override;
    // The scene the zone loads (the stored zone is put back to 0 when outside 0 to 8).
    std::string SceneForStoredZone();
};

// Calls into events, parties and the client start (unset: nothing / the defaults stated).
struct TravelHooks {
    // EventSettings.IsLunarWarEnded and LunarWinnerNation.
    std::function<bool()> IsLunarWarEnded;
    std::function<int32_t()> LunarWinnerNation;
    // Player.PartyLeave.
    std::function<void(Player&)> PartyLeave;
    // Player.inCape: a raider of the cape raid, whose town button is held.
    std::function<bool(const Player&)> InCape;
    // Client: before the client closes the connection for a map change (the disconnect popup
    // is switched off there).
    std::function<void()> BeforeMapChange;
    // Client: loads a scene after a map or channel change; unset: Scene::LoadScene.
    std::function<void(const std::string&)> LoadScene;
    static TravelHooks& Current();
    static void ResetForTests();
};

namespace Travel {

// Zone number of a map scene, -1 for a scene without one.
int32_t ZoneOfScene(const std::string& scene);
// The gate component of the loaded scene, nullptr when none.
TeleportGate* Gates();

// --- commands (server bodies) ---
void CmdTeleportTo(Player& p, int32_t index);
void CmdTeleportToSameMap(Player& p, int32_t index);
void CmdTown(Player& p);
void CmdTeleportEnemyMap(Player& p);

// --- server operations for other features ---
void Teleport(Player& p, Vector3 position);
void TeleportPlayer(Player& p, Vector3 position);
void TownNoCmd(Player& p);
void TeleportHomeMap(Player& p);
void TeleportDizedaro(Player& p);
void TargetTeleportTo(Player& p, int32_t zone);
void ChangeObserverZone(Player& p, int32_t zone);
bool CanReachPosition(Player& p, Vector3 position);
void ChangePlayerCH(Player& p, int32_t channel);
// Set on arrival through a same-map gate; the safe-area trigger turns it into SafeArea.
bool TeleportSafeArea(const Player& p);
void SetTeleportSafeArea(Player& p, bool on);

// --- GM command bodies (the moderation interpreter calls them) ---
// "setPvpLimit": 1 switches the nation-balance rule of the PvP gates on, anything else off.
void SetPvpLimit(int32_t value);
// "setPvpLimitCount": the surplus of one nation the rule allows.
void SetPvpLimitCount(int32_t value);
// "chChange" and "tpto": ChangePlayerCH above.

// The PvP map's counts of online players by nation, written once per second on that map.
void WritePvpCounts();

// --- client ---
void TownAt(Player& local);
// Client body of TargetChangeCH: stores the channel's port value and reloads the map scene, whose
// network start then connects to the server of that channel.
void ChangeChannelClient(Player& local, int32_t channel);

}  // namespace Travel

// Components, remote calls and hooks of travel.
void RegisterTravelFeature();
