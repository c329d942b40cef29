#pragma once
// Taking gold and items from a dead monster: take-all, the gold button and one
// item, with the king's tax, party gold shares, items for every party member
// and the party's loot turn. Only the killer and its party may take the loot.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/game_types.h"
#include "platform/engine/scene_object.h"

class Monster;
class NetworkConnection;
class NetworkIdentity;
class Player;

// Who may take a corpse's loot, kept on the monster's object from its death to
// its revival.
class MonsterLootRight : public Component {
public:
    Handle<Player> killer;
    std::string killerName;
    bool open = false;  // false: no kill recorded this life

    static MonsterLootRight& Of(Monster& monster);
    void Grant(Player& k);
    void Close();
    // The killer, or a member of the killer's party.
    bool MayLoot(const Player& looter) const;

    // Server: the corpse's loot is kept in owner-only state, and a monster has no owner. Those who
    // may take it get a copy whenever it changes (and when they come into view), nobody else.
    void Update() override;

private:
    std::map<std::string, std::string> shownTo_;  // looter name -> the loot it was last sent
};

namespace Loot {

constexpr float kTakeAllRange = 40.0f;
constexpr float kOneItemRange = 10.0f;

// Gold or any loot slot with an amount above 0.
bool HasLoot(const Monster& monster);

// Take-all gold and items (also the automatic looting at death).
void TakeLootGoldTarget(Player& looter, Monster* monster);
void TakeLootItemTarget(Player& looter, Monster* monster, bool fromAutoChest);
// Command bodies.
void CollectAllInLoot(Player& looter, NetworkIdentity* monster);
void CmdTakeLootGold(Player& looter);
void CmdTakeLootItem(Player& looter, int32_t index);

// The monster-dead call on `to`'s client, sent on the killer's player object.
void TargetRpcOnMonsterDead(Player& killer, Player& to, Monster& monster);
// Client body: clears the target when it is that monster and marks the chest.
void TargetRpcOnMonsterDeadClient(Player& self, NetworkIdentity* monster);

// The loot copy of a corpse for one looter's client, and its client body: the monster's own loot
// state on that client, as the loot window reads it.
void SendLootView(Monster& monster, Player& to);
void TargetLootViewClient(Monster& monster, int64_t gold, const std::vector<ItemSlot>& loot);
void RegisterLootView();

}  // namespace Loot
