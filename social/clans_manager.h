#pragma once
// The clans of this map server's players, kept in memory. A clan is loaded when
// one of its members logs in; every 5 s the shared queue of clan updates is read
// from the last handled id, and each queued clan is reloaded from the database
// and pushed to its members online here. This queue is the only way clan
// changes travel between map servers.
#include <cstdint>
#include <map>
#include <string>

#include "net/game_types.h"
#include "platform/engine/scene_object.h"

class Player;

class ClansManager : public Component {
public:
    static constexpr float PollSeconds = 5;

    // The process's manager, made on first use; on a server its poll starts then,
    // from the highest id already queued.
    static ClansManager& Current();

    // Loads one clan into ClanList unless cached; true when its row was found.
    bool GetClan(const std::string& clanName);
    // One read of the queue and the reloads it asks for.
    void GetClansWhichUpdated();
    // Login: the player's copy from the cache (loaded on a miss); an unknown
    // clan empties the player's clan name.
    void LoadClan(Player& p);

    std::map<std::string, Guild> ClanList;
    int32_t LastID = 0;

private:
    void StartPolling();
    bool polling_ = false;
};
