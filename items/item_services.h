#pragma once
// What the inventory and loot code needs from the server around it: the
// settings record (drop factors, taxes, monster switches), the reward factors,
// the party record and the chat notices. The network manager and the social
// and chat features bind these; unbound, the defaults below answer.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/game_types.h"
#include "platform/math/vector.h"
#include "server/db/server_settings.h"

class Entity;
class Monster;
class Player;
class EquipmentItem;

struct ItemServices {
    // Chat.NoticeOnlyChat through that player's chat component.
    std::function<void(Player& via, const std::string& text)> NoticeOnlyChat;
    // Whether the player's connection observes the entity. Default: the
    // entity's observer table; an entity not spawned on a server has none, and
    // then every player counts as observing it.
    std::function<bool(const Entity& observed, const Player& player)> Observes;
    // Player.CoinCarpan / Player.DropCarpan. Defaults: the player's reward
    // factor rules.
    std::function<float(const Player&)> CoinCarpan;
    std::function<float(const Player&)> DropCarpan;
    // EquipmentItem.CanEquip. Default: level floor (none for "taki" and "kc_"
    // names) and the equipment slot's category.
    std::function<bool(const EquipmentItem&, const Player&, int32_t inventoryIndex, int32_t equipmentIndex)> CanEquip;
    // Party.RemoveMember on the player's party, then Player.BroadcastPartyChanges.
    // Default: removes the name from the list and copies the list to every
    // online member named in it.
    std::function<void(Player& of, const std::string& name)> RemovePartyMemberAndBroadcast;
    // Client: the loot chest on a corpse after the monster-dead call.
    std::function<void(Monster&)> ShowLootChest;
    // Client: after the monster-dead call the quest notice looks at the quest counts again.
    std::function<void(Player&)> LookupQuests;
    // SoundManager.PotCal(kind) on a client.
    std::function<void(int32_t kind)> PotCal;
    // Using a pet item from the bag (the pet feature summons its pet); unbound: nothing.
    std::function<void(Player&, int32_t inventoryIndex)> UsePetItem;

    static ItemServices& Current();
    static void ResetForTests();

    // The server's settings record; a process-wide default until the network
    // manager points it at its own.
    static ServerSettings& Settings();
    static void UseSettings(ServerSettings* settings);  // nullptr: back to the default
};

// The party loot turn (Party.LootSirasi) on the leader's copy: the first
// member not yet marked in the leader's `partyVerilen` is marked and returned;
// once all are marked the memory restarts with the leader alone.
struct PartyLootTurn {
    static std::string LootSirasi(const Party& party);
};

// Distance between the points of the two objects' collider bounds nearest to
// each other (positions when an object has no collider).
float ClosestDistance(const Entity& a, const Entity& b);
// The point of the entity's collider bounds nearest to p (its position
// without a collider).
Vector3 ClosestPointOnBounds(const Entity& e, const Vector3& p);

// The online party members of the player, in member order (the player
// included); just the player when not in a party.
std::vector<Player*> GetPartyMembersInProximity(Player& player);

// Chat log line helpers (no-ops while chat is unbound).
void ChatLog(Player& to, int32_t kind, const std::string& text, const std::string& targetName = "");
void ChatLogOnly(Player& to, const std::string& text);

// A state in which item moves and loot are allowed.
bool InItemState(const Entity& e);
