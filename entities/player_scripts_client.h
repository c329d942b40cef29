#pragma once
// What the server's calls leave on a client: the state the client's panels read (popups,
// cooldowns, the skill tree, the weather, the idle disconnect) and the hooks the client
// library fills to show them. The bodies run only on a client.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Player;

struct PlayerClientState {
    std::vector<std::string> popups;             // keys shown, oldest first
    std::map<int32_t, float> skillCooldowns;     // skill index -> cooldown time last started
    std::map<int32_t, int32_t> cooldownPresses;  // skill index -> references added when pressed
    std::vector<uint8_t> attributes;             // the attribute points of the last update
    int32_t weather = -1;                        // last weather id, -1 before any
    bool disconnectedForAfk = false;
    bool prepared = false;                       // TargetPrepareClient arrived

    static PlayerClientState& Current();
    static void ResetForTests();
};

struct PlayerClientHooks {
    // The popup panel; unset: the scene's popup manager, else a log line.
    std::function<void(const std::string& key)> ShowPopup;
    // The skill bar: every slot of that skill starts the cooldown.
    std::function<void(Player&, int32_t skillIndex, float cooldown)> SetSkillCooldown;
    std::function<void(Player&, int32_t skillIndex)> CooldownSetWhenPressed;
    // The scene's weather manager.
    std::function<void(int32_t weather)> SetWeather;
    // Disconnects from the server and quits the application.
    std::function<void()> DisconnectAndQuit;

    static PlayerClientHooks& Current();
    static void ResetForTests();
};

// Binds the client bodies of the player's calls of the player core and its companion, the
// companion's commands, and the flash teleport's client road.
void RegisterPlayerScriptsCalls();
