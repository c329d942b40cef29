/*
 * Turns a player's landed hit into rewards on the server. DealDamageAt applies the damage, then
 * hands the target to the monster or the player branch, which pays only when health has reached
 * zero and a flag on the victim shows the kill is still unpaid. Monster kills pay experience by
 * damage dealt, alone or pooled by party; enemy player kills pay national points and advance item
 * counters. ExpCarpan and NPCarpan scale those payouts. Settings and hooks are process-wide, while
 * the counters sit in a component on the player.
 */
#include "entities/player_combat.h"

#include <cmath>
#include <cstdlib>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player_calls.h"
#include "entities/monster.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fixed_call_ids.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"

CombatSettings& CombatSettings::Current() {
    static CombatSettings s;
    return s;
}
void CombatSettings::ResetForTests() { Current() = CombatSettings(); }

CombatHooks& CombatHooks::Current() {
    static CombatHooks h;
    return h;
}
void CombatHooks::ResetForTests() { Current() = CombatHooks(); }

PlayerCombat& PlayerCombat::Of(Player& player) {
    PlayerCombat* c = player.GetComponent<PlayerCombat>();
    return c ? *c : player.sceneObject().AddComponent<PlayerCombat>();
}

namespace PlayerCombatRules {

namespace {

void Log(Player& p, int32_t kind, const std::string& text) {
    if (EntityHooks::Current().ChatTargetAddLog) EntityHooks::Current().ChatTargetAddLog(p, kind, text, "");
}

// Nations count from 1 and the list from 0: nation 2 with {0, 10} reads entry 1 and gives 0.1.
// Nation 0 or one past the list gives no bonus.
float KingEvent(const std::vector<float>& list, const Player& p) {
    int32_t i = static_cast<int32_t>(p.nation.Get()) - 1;
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] / 100.0f : 0.0f;
}

bool Observes(Monster& m, Player& p) {
    if (CombatHooks::Current().Observes) return CombatHooks::Current().Observes(m, p);
    NetworkIdentity* id = m.GetComponent<NetworkIdentity>();
    auto* conn = p.connectionToClient();
    if (!id || !conn) return false;
    for (const auto& [cid, c] : id->observers())
        if (c == conn) return true;
    return false;
}

bool EarnsExperience(const Player& p) { return p.health() >= 1 && !(p.scripts && p.scripts->DontEarnExp); }

void GiveExperience(Player& p, int32_t amount) {
    p.SetExperience(p.experience() + amount);
    Log(p, 11, std::to_string(amount));
}

void GiveSymbol(Player& p) {
    int32_t count = PlayerCombat::Of(p).NpBonusArea > 0 ? 2 : 1;
    if (p.scripts) p.scripts->GiveItemWithName("gorev_AverdGahSymbol", count, 0);
}

// Points for each member, not for the party as a whole; the size includes members who are offline.
// Sizes outside 2 to 8 get 56, the same as a lone killer.
int32_t PartyBase(size_t length) {
    switch (length) {
        case 2: return 48;
        case 3: return 36;
        case 4: return 32;
        case 5: return 28;
        case 6: return 26;
        case 7: case 8: return 23;
        default: return 56;
    }
}

void PayNationalPoints(Player& member, int32_t n) {
    member.nationalPoint += n;
    member.nationalPointMounthly += n;
    auto& h = CombatHooks::Current();
    if (h.IncreaseNP)
        h.IncreaseNP(member.entityName(), n, member.nation.Get(), member.level.Get(), member.className);
    if (h.AddKilltoPkKillEvent) h.AddKilltoPkKillEvent(member);
    Log(member, 5, std::to_string(n));
}

}  // namespace

// The limits are tested from the largest down: a base of 100 gives 50 at gap 10 and stays 100 at
// gap 1. Callers pass the absolute difference, so higher and lower monsters are cut alike.
int32_t GapScaled(int32_t base, int32_t gap) {
    if (gap >= 14) return static_cast<int32_t>(static_cast<float>(base) * 0.2f);
    if (gap >= 8) return static_cast<int32_t>(static_cast<float>(base) * 0.5f);
    if (gap >= 2) return static_cast<int32_t>(static_cast<float>(base) * 0.8f);
    return base;
}

void DealDamageAt(Player& p, Entity& target, Entity* caster, const Skill& skill, float katsayi) {
    if (!p.ServerOnly("void Player::DealDamageAt(Entity,Entity,Skill,float)")) return;
    // Damage comes first because both reward functions read the target's health after the hit.
    p.Entity::DealDamageAt(target, caster, skill, katsayi);
    if (auto* m = dynamic_cast<Monster*>(&target)) OnDamageDealtToMonster(p, *m);
    else if (auto* v = dynamic_cast<Player*>(&target)) OnDamageDealtToPlayer(p, *v);
    if (CombatHooks::Current().PetAggro) CombatHooks::Current().PetAggro(p, target);
}

void OnDamageDealtToMonster(Player& K, Monster& M) {
    if (!K.ServerOnly("void Player::OnDamageDealtToMonster(Monster)")) return;
    Fault::Guard(K.entityName(), NetSide::sceneName, [&] {
        MonsterReward* reward = M.GetComponent<MonsterReward>();
        if (M.health() != 0 || (reward && reward->HeisDead2)) return;
        if (!reward) reward = &M.sceneObject().AddComponent<MonsterReward>();
        // Set before any payout, so a further hit on the dead monster returns above instead of
        // paying again.
        reward->HeisDead2 = true;
        auto& h = CombatHooks::Current();
        auto& sharing = PlayerCombat::Of(K).PartyExpSharing;
        // The map lives on the killer's component and still holds the sums of the previous kill.
        sharing.clear();
        if (reward->FTMonster && h.FTKillCount) h.FTKillCount(K);
        if (K.isInMonsterStone && h.PlayerKilledAMonster) h.PlayerKilledAMonster(K, M);

        float global = CombatSettings::Current().GlobalEXP;
        // Integer division drops the remainder, so a reward below 100 gives 0. With a reward of
        // 10000 the unit is 100; a lone player who dealt 500 of 1000 health gets base 50, and 200
        // after the factor 4 below, when the level gap and the other factors are neutral.
        auto unit = static_cast<int32_t>(reward->rewardExperience / 100);
        float healthMax = static_cast<float>(M.healthMax.Get());
        std::map<std::string, Player*> partyOf;  // a damage dealer of each party
        for (const auto& [name, damage] : M.damageFromPlayers) {
            Player* P = Player::FindOnline(name);
            if (!P) continue;
            if (!P->PartyMembers().empty()) {
                const std::string& leader = P->PartyMembers().front();
                sharing[leader] += static_cast<int32_t>(damage);
                partyOf.try_emplace(leader, P);
                continue;
            }
            if (!Observes(M, *P)) continue;
            auto base = static_cast<int32_t>(static_cast<float>(damage) / healthMax * static_cast<float>(unit));
            base = GapScaled(base, std::abs(P->level.Get() - M.level.Get()));
            auto amount = static_cast<int32_t>(ExpCarpan(*P) * static_cast<float>(base * 4) * global);
            if (EarnsExperience(*P)) GiveExperience(*P, amount);
        }
        for (const auto& [leader, D] : sharing) {
            // The leader's own list; when the leader has left this server, the
            // list of a member who dealt the damage.
            Player* holder = Player::FindOnline(leader);
            // Never null here: the branch that adds a leader to sharing also adds a dealer to
            // partyOf.
            if (!holder) holder = partyOf[leader];
            const std::vector<std::string> members = holder->PartyMembers();
            std::vector<Player*> present;
            int32_t levels = 0;
            for (const std::string& n : members)
                if (Player* X = Player::FindOnline(n)) {
                    present.push_back(X);
                    levels += X->level.Get();
                }
            if (present.empty()) continue;
            // Members who are online but do not observe the monster still count in this average,
            // though the loop below pays them nothing: levels 60, 70 and 71 give 67.
            int32_t A = levels / static_cast<int32_t>(present.size());
            auto base = static_cast<int32_t>(static_cast<float>(D) / healthMax * static_cast<float>(unit));
            base = GapScaled(base, std::abs(A - M.level.Get()));
            // Each paid member gets this whole share; it is not divided by the party size. A base
            // of 100 gives 500 to each before factors.
            auto share5 = static_cast<int32_t>(static_cast<float>(base) * 5.0f);
            for (Player* X : present) {
                if (!Observes(M, *X) || !EarnsExperience(*X)) continue;
                GiveExperience(*X, static_cast<int32_t>(ExpCarpan(*X) * static_cast<float>(share5) * global));
            }
        }
        // Quest credit follows the killing hit, not the damage list: K alone, or K's party.
        if (h.IncreaseQuestKillCounterFor) {
            if (K.PartyMembers().empty()) {
                h.IncreaseQuestKillCounterFor(K, reward->MonsterID);
            } else {
                for (Player* X : GetPartyMembersInProximity(K)) h.IncreaseQuestKillCounterFor(*X, reward->MonsterID);
            }
        }
    });
}

void OnDamageDealtToPlayer(Player& K, Player& V) {
    if (!K.ServerOnly("void Player::OnDamageDealtToPlayer(Player)")) return;
    Fault::Guard(K.entityName(), NetSide::sceneName, [&] {
        auto& h = CombatHooks::Current();
        if (V.health() == 0 && !V.AlreadyDead) {
            V.AlreadyDead = true;
            PVPTYPE mode = K.scripts ? K.scripts->pvpType() : PVPTYPE::NOPVP;
            if (mode == PVPTYPE::EVERYONE) {
                if (K.inVsEvent && h.VSRemovePlayer) h.VSRemovePlayer(V);
                if (h.ArenaKilledNotice) h.ArenaKilledNotice(K.entityName(), V.entityName());
            } else if (K.nation.Get() == V.nation.Get()) {
                // Leaves the whole lambda, so a kill within the nation pays nothing and skips
                // LastDamageCounter as well.
                return;
            } else {
                if (NetSide::sceneName == "cz") {
                    GiveSymbol(K);
                    LotteryTicketSkullSayac(K);
                }
                if (h.CallPlayerKilledPvP) h.CallPlayerKilledPvP(K, V);
                Log(V, 6, "56");
                if (h.PvPKilledNotice)
                    h.PvPKilledNotice(K.entityName(), V.entityName(), static_cast<int32_t>(K.position().x),
                                      static_cast<int32_t>(K.position().z));
                // Read before the loss, since the teleport test below needs the old total: 112 can
                // be sent away, 113 is not.
                int64_t before = V.nationalPoint;
                // The limit of 57 keeps the total at 1 or more after the loss; a victim with 56
                // loses nothing.
                if (V.nationalPoint >= 57) {
                    V.nationalPoint -= 56;
                    V.nationalPointMounthly -= 56;
                }
                if (before <= 112 && K.ObserverZone() == 0)
                    PlayerCalls::Send(V, PlayerComp::Player, "TargetTeleportTo", int32_t{0});
                // A copy, because RemovePartyMember may change the party while the loop runs.
                const std::vector<std::string> party = K.PartyMembers();
                if (!party.empty()) {
                    int32_t c = PartyBase(party.size());
                    for (const std::string& name : party) {
                        Player* member = Player::FindOnline(name);
                        if (!member) {
                            if (h.RemovePartyMember) h.RemovePartyMember(K, name);
                            continue;
                        }
                        // Four members give a base of 32; one with premium type 1 and no other
                        // bonus gets 38, the fraction of 38.4 being dropped.
                        PayNationalPoints(*member, static_cast<int32_t>(static_cast<float>(c) * NPCarpan(*member)));
                        AddKupaToIntMage(*member, K);
                    }
                } else {
                    PayNationalPoints(K, static_cast<int32_t>(56.0f * NPCarpan(K)));
                }
                K.InsertLog(K.entityName(), V.entityName(), "PvP", ".", ".", 0);
            }
        }
        if (V.scripts) V.scripts->LastDamageCounter();
    });
}

// Selects by FindOnline only; no position is compared, so distant members are included.
std::vector<Player*> GetPartyMembersInProximity(const Player& p) {
    std::vector<Player*> out;
    for (const std::string& n : p.PartyMembers())
        if (Player* m = Player::FindOnline(n)) out.push_back(m);
    return out;
}

void AddKupaToIntMage(Player& M, Player& K) {
    if (!(M.isIntPriest() || M.isTpMage()) || Vector3::Distance(K.position(), M.position()) >= 75.0f) return;
    PlayerCombat& c = PlayerCombat::Of(M);
    // Calls that fail the class or distance test do not count; the seventh that passes pays and
    // restarts the count.
    if (++c.kupaSayac < 7) return;
    c.kupaSayac = 0;
    GiveSymbol(M);
    LotteryTicketSkullSayac(M);
}

void LotteryTicketSkullSayac(Player& p) {
    PlayerCombat& c = PlayerCombat::Of(p);
    c.skullSayac += 1;
    // A larger BloodySkullCarpan lowers the threshold, and each payout raises that factor by 0.05.
    // With a setting of 100 the first item comes on call 101; the next threshold is about 95.2, so
    // it takes 96 more calls.
    float threshold = static_cast<float>(CombatSettings::Current().BloodySkullProbabilityPvP) / c.BloodySkullCarpan;
    if (threshold < static_cast<float>(c.skullSayac)) {
        c.skullSayac = 0;
        c.BloodySkullCarpan += 0.05f;
        if (p.scripts) p.scripts->GiveItemWithName("gorev_lotteryTicketSeal", 1, 0);
    }
}

float ExpCarpan(Player& p) {
    float buffs = 0;
    for (const Buff& b : p.buffs) buffs += b.buffsExpRateAdd();
    float premium = p.PremiumType == 1 ? 0.3f : p.PremiumType == 2 ? 0.15f : 0.0f;
    // Bonuses add up rather than multiply: premium type 1 and a king event of 10 give 1.4.
    // GlobalEXP is left out because OnDamageDealtToMonster multiplies by it.
    return 1.0f + buffs + KingEvent(CombatSettings::Current().KingExpEvents, p) + PlayerCombat::Of(p).ExpItemBonus +
           premium;
}

float NPCarpan(Player& p) {
    float premium = p.PremiumType == 1 ? 1.2f : p.PremiumType == 2 ? 1.1f : 1.0f;
    float buffs = 0;
    for (const Buff& b : p.buffs) buffs += b.buffsNpRateAdd();
    auto& h = CombatHooks::Current();
    float elder = h.ElderSoulBonus && h.ElderSoulBonus(p) ? 0.1f : 0.0f;
    // The premium term already holds the base of 1, so GlobalNP counts only by its distance from
    // 1: premium type 2 with GlobalNP 1.5 gives 1.6.
    return premium + (CombatSettings::Current().GlobalNP - 1.0f) + buffs +
           KingEvent(CombatSettings::Current().KingBpEvents, p) + elder + PlayerCombat::Of(p).NpBonusArea;
}

float CoinCarpan(Player& p) {
    float premium = p.PremiumType == 1 ? 2.0f : p.PremiumType == 2 ? 1.5f : 1.0f;
    float buffs = 0;
    for (const Buff& b : p.buffs) buffs += b.buffsCoinRateAdd();
    return premium + (CombatSettings::Current().GlobalCoins - 1.0f) + buffs +
           KingEvent(CombatSettings::Current().KingCoinEvents, p);
}

float DropCarpan(Player& p) { return 1.0f + KingEvent(CombatSettings::Current().KingDropEvents, p); }

// Returns a fraction, not a number out of 100: 250 of 1000 gives 0.25. The test on max avoids a
// division by zero.
float ExperiencePercent(const Player& p) {
    int64_t e = p.experience(), max = p.experienceMax();
    return e == 0 || max == 0 ? 0.0f : static_cast<float>(e) / static_cast<float>(max);
}

}  // namespace PlayerCombatRules
