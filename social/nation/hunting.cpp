// National points bought at the nation's NPC, their display sync, and the automatic hunting
// switch with its per-second countdown.
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "items/item_services.h"
#include "platform/engine/log.h"
#include "social/nation/nation.h"
#include "world/npcs/npc_behaviour.h"

namespace Nation {

namespace {

using C = PlayerComp;

void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

// Recomputes the maximum health every 10 s while the mode is on.
class KummandHealthTimer : public Component {};

}  // namespace

// Every refusal is silent. The cap is compared before the purchase and not after it, so the total
// may end above it: 499 points still buy 100 more and give 599, and the next request is refused.
void CmdBuyNationalPoints(Player& p) {
    // Sold at the national point seller only, as its dialogue offers them.
    NpcBehaviour* seller = NpcInReach(p);
    if (!seller || !seller->isNpSeller) return;
    if (p.nationalPoint >= kNationalPointCap || !p.onlyOwnerSync) return;
    const int64_t gold = p.onlyOwnerSync->gold.Get();
    if (gold < kNationalPointPrice) return;
    p.onlyOwnerSync->gold = gold - kNationalPointPrice;
    p.nationalPoint += kNationalPointsBought;
}

// Only reports the two totals; buying points does not send them by itself.
void CmdSyncNationalPoints(Player& p) {
    Tell(p, false, "TargetSyncNationalPoints",
         [&] { return std::to_string(p.nationalPoint) + ", " + std::to_string(p.nationalPointMounthly); },
         std::vector<int64_t>{p.nationalPoint, p.nationalPointMounthly});
}

// The channel setting is checked before the player's own block, and both before the direction of
// the switch, so they also answer a request to turn it off. Turning it off leaves kummandLeft as
// it is, so the rest can be used later.
void CmdKummandSet(Player& p, bool on) {
    if (!ItemServices::Settings().IsKummandWorking) {
        Popup(p, "kummand_not_working_this_channel");
        return;
    }
    if (p.scripts && p.scripts->KummandDeactivated) {
        Popup(p, "kummand_not_working_atm");
        return;
    }
    PlayerStates& st = PlayerStates::Of(p);
    if (!on) {
        p.kummand = false;
        st.kummandDecrase = false;
    } else if (p.kummandLeft <= 0) {
        Popup(p, "must_drink_kummand_potion");
    } else {
        p.kummand = true;
        st.kummandDecrase = true;
        Tell(p, false, "TargetKummandOpen", "");
    }
    SetMaxHPForKummand(p);
}

void KummandDecrase(Player& p) {
    if (!NetSide::serverActive) {
        Log::Warning("KummandDecrase runs only on the server");
        return;
    }
    PlayerStates& st = PlayerStates::Of(p);
    auto stop = [&] {
        st.kummandDecrase = false;
        Tell(p, false, "TargetKummandClose", "");
        p.kummand = false;
    };
    if (p.inForgottenTemple) stop();
    if (p.kummandLeft <= 0) {
        stop();
        return;
    }
    --p.kummandLeft;
    // Reports only multiples of ten: from 25 the client hears 20, 10 and 0. The close message
    // follows one call later, when the count is found at 0.
    if (p.kummandLeft % 10 == 0) Tell(p, false, "TargetKummandSetKummandKalan", [&] { return std::to_string(p.kummandLeft); }, p.kummandLeft);
}

void SetMaxHPForKummand(Player& p) {
    p.SetMaxHP();
    KummandHealthTimer* t = p.GetComponent<KummandHealthTimer>();
    if (!t) t = &p.sceneObject().AddComponent<KummandHealthTimer>();
    // Drops the pending run before a new one is set, so repeated switching leaves one chain of
    // timers and not several. With the mode off the chain ends here.
    t->Cancel("SetMaxHPForKummand");
    if (!p.kummand.Get()) return;
    // The handle lets the timer find out that the player is gone; a plain reference could dangle
    // after ten seconds.
    Handle<Player> h(p);
    t->After(10.0f, [h] {
        if (Player* x = h.Get()) SetMaxHPForKummand(*x);
    }, "SetMaxHPForKummand");
}

}  // namespace Nation
