/*
 * Supplies replaceable rules for item code, with defaults for visibility, equipping, drop factors
 * and party removal, plus shared helpers. Callers go through ItemServices::Current(), whose
 * function members can be swapped and are restored by ResetForTests. The helpers cover party loot
 * turns, distances between colliders, chat lines and the states that permit item actions.
 */
#include "items/item_services.h"

#include <algorithm>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "foundation/scriptable_item.h"
#include "net/network_identity.h"
#include "platform/physics/collider.h"

namespace {

ServerSettings& DefaultSettings() {
    static ServerSettings s;
    return s;
}
// Not owned: an object given to UseSettings must outlive its use here, and null selects the
// default settings.
ServerSettings* g_settings = nullptr;

bool DefaultObserves(const Entity& observed, const Player& player) {
    const NetworkIdentity* id = observed.GetComponent<NetworkIdentity>();
    // Without an identity, or off the server, there is no observer list to consult, so the entity
    // counts as visible.
    if (!id || !id->isServer()) return true;
    const NetworkConnectionToClient* conn = player.connectionToClient();
    if (!conn) return false;
    for (const auto& [cid, c] : id->observers())
        if (c == conn) return true;
    return false;
}

bool DefaultCanEquip(const EquipmentItem& def, const Player& p, int32_t, int32_t equipmentIndex) {
    // Names containing "taki" or "kc_" skip the minimum level but still face the category check.
    bool noFloor = def.name.find("taki") != std::string::npos || def.name.find("kc_") != std::string::npos;
    if (!noFloor && p.level.Get() < def.minLevel) return false;
    // A slot outside the player's equipment table has no category to demand, so it is accepted, as
    // is a slot with an empty requirement.
    if (equipmentIndex < 0 || static_cast<size_t>(equipmentIndex) >= p.equipmentInfo.size()) return true;
    const std::string& need = p.equipmentInfo[static_cast<size_t>(equipmentIndex)].requiredCategory;
    if (need.empty()) return true;
    // The definition's category may list several, joined by ",".
    size_t start = 0;
    // Compares whole entries, without trimming spaces. For "Sword,Shield" and a need of "Shield",
    // the first entry fails, start becomes 6 and the second matches; a need of "Shi" matches
    // neither.
    while (start <= def.category.size()) {
        size_t end = def.category.find(',', start);
        if (end == std::string::npos) end = def.category.size();
        if (def.category.compare(start, end - start, need) == 0) return true;
        start = end + 1;
    }
    return false;
}

void DefaultRemoveMember(Player& of, const std::string& name) {
    of.party.RemoveMember(name);
    // Copied after the removal, so the remaining online members receive the shortened party.
    const Party copy = of.party;
    for (const std::string& member : of.PartyMembers())
        if (Player* p = Player::FindOnline(member)) p->party = copy;
}

ItemServices MakeDefaults() {
    ItemServices s;
    s.Observes = DefaultObserves;
    // The cast only fits the const signature to a rule that takes a mutable Player.
    s.CoinCarpan = [](const Player& p) { return PlayerCombatRules::CoinCarpan(const_cast<Player&>(p)); };
    s.DropCarpan = [](const Player& p) { return PlayerCombatRules::DropCarpan(const_cast<Player&>(p)); };
    s.CanEquip = DefaultCanEquip;
    s.RemovePartyMemberAndBroadcast = DefaultRemoveMember;
    return s;
}

}  // namespace

ItemServices& ItemServices::Current() {
    static ItemServices s = MakeDefaults();
    return s;
}

void ItemServices::ResetForTests() {
    Current() = MakeDefaults();
    DefaultSettings() = ServerSettings{};
    g_settings = nullptr;
}

ServerSettings& ItemServices::Settings() { return g_settings ? *g_settings : DefaultSettings(); }
void ItemServices::UseSettings(ServerSettings* settings) { g_settings = settings; }

// Turns are kept as "[name]" marks on the leader, the first member. For A, B, C the picks are A,
// B, C, then the marks are reset to "[A]" and A is picked again. The brackets keep "Al" from
// matching "Ali".
std::string PartyLootTurn::LootSirasi(const Party& party) {
    const std::vector<std::string>* members = party.members ? &*party.members : nullptr;
    if (!members || members->empty()) return {};
    Player* leader = Player::FindOnline(members->front());
    std::string none;
    // With the leader offline the marks go to a temporary string, so the first member is picked.
    std::string& memory = leader ? leader->partyVerilen : none;
    for (const std::string& m : *members) {
        std::string mark = "[" + m + "]";
        if (memory.find(mark) != std::string::npos) continue;
        memory += mark;
        return m;
    }
    // Everyone had a turn: a new cycle begins with the leader.
    memory = "[" + members->front() + "]";
    return members->front();
}

namespace {
// Prefers the first solid collider; a trigger is used only when there is no solid one, and null
// means no collider at all.
const Collider* MainCollider(const Entity& e) {
    const Collider* any = nullptr;
    for (Collider* c : e.colliders.Get(e)) {
        if (!c->isTrigger()) return c;
        if (!any) any = c;
    }
    return any;
}
}  // namespace

Vector3 ClosestPointOnBounds(const Entity& e, const Vector3& p) {
    const Collider* c = MainCollider(e);
    return c ? c->ClosestPointOnBounds(p) : e.position();
}

// Each point is the one nearest the other entity's position. Boxes reaching 1 unit out from x=0
// and x=10 give points 1 and 9, a distance of 8.
float ClosestDistance(const Entity& a, const Entity& b) {
    Vector3 pa = ClosestPointOnBounds(a, b.position());
    Vector3 pb = ClosestPointOnBounds(b, a.position());
    return Vector3::Distance(pa, pb);
}

// No distance is checked: a party yields its members found online, and a player without a party
// yields just themselves.
std::vector<Player*> GetPartyMembersInProximity(Player& player) {
    std::vector<Player*> out;
    if (!player.InParty()) {
        out.push_back(&player);
        return out;
    }
    for (const std::string& name : player.PartyMembers())
        if (Player* p = Player::FindOnline(name)) out.push_back(p);
    return out;
}

void ChatLog(Player& to, int32_t kind, const std::string& text, const std::string& targetName) {
    auto& f = EntityHooks::Current().ChatTargetAddLog;
    // With no hook installed the line is silently dropped.
    if (f) f(to, kind, text, targetName);
}

void ChatLogOnly(Player& to, const std::string& text) {
    auto& f = EntityHooks::Current().ChatTargetAddLogOnlyMessage;
    if (f) f(to, text);
}

bool InItemState(const Entity& e) {
    StateEnum s = e.state();
    return s == StateEnum::IDLE || s == StateEnum::MOVING || s == StateEnum::CASTING;
}
