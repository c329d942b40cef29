#pragma once
// The two companion components of every entity: FastSync (state and current skill,
// to every observer) and OnlyOwnerSync (the player's private values, to the owner only).
#include <cstdint>

#include "net/game_types.h"
#include "net/network_behaviour.h"

class FastSync : public NetworkBehaviour {
public:
    FastSync() { SyncFields({&state, &currentSkill}); }
    FastSync(const FastSync& other) : NetworkBehaviour(other), state(other.state), currentSkill(other.currentSkill) {
        SyncFields({&state, &currentSkill});
    }

    SyncVar<int32_t> state{0};          // StateEnum, IDLE at first
    SyncVar<int32_t> currentSkill{-1};  // index into the entity's skills; -1 none
};

class OnlyOwnerSync : public NetworkBehaviour {
public:
    OnlyOwnerSync() { Bind(); }
    OnlyOwnerSync(const OnlyOwnerSync& other)
        : NetworkBehaviour(other), gold(other.gold), _experience(other._experience), _target(other._target),
          str(other.str), dex(other.dex), hp(other.hp), intt(other.intt), mp(other.mp), trash(other.trash),
          mallCoins(other.mallCoins) {
        Bind();
    }

    SyncVar<int64_t> gold;
    SyncVar<int64_t> _experience;
    SyncVar<Handle<NetworkIdentity>> _target;  // travels as its net id; on a client resolved when read
    SyncVar<uint8_t> str;
    SyncVar<uint8_t> dex;
    SyncVar<uint8_t> hp;
    SyncVar<uint8_t> intt;
    SyncVar<uint8_t> mp;
    SyncVar<ItemSlot> trash;
    SyncVar<int64_t> mallCoins;  // the owner's copy of Player.coins, for the item mall panel
    SyncList<ItemSlot> inventory;
    SyncList<Quest> quests;

private:
    void Bind() {
        syncMode = SyncMode::Owner;
        SyncLists({&inventory, &quests});
        SyncFields({&gold, &_experience, &_target, &str, &dex, &hp, &intt, &mp, &trash, &mallCoins});
    }
};
