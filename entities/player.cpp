/*
 * Builds the player entity, answers questions about its class and equipment, and hands its larger
 * rules to feature modules. Construction binds the synced fields and reads template settings;
 * start-up enters the player in a registry keyed by name, and destruction takes it out. The class
 * predicates combine className, the owner-only stats and the item in slot 8, and the class words
 * build on them. State updates, combat, death, skill use and command skills are forwarded with the
 * player as first argument. Outgoing Target calls are traced and then sent, while incoming
 * commands are bound by name in RegisterRemoteCalls.
 */
#include "entities/player.h"

#include <algorithm>

#include "entities/call_trace.h"
#include "entities/command_skills.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "entities/player_death.h"
#include "entities/player_skill_use.h"
#include "entities/player_states.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "net/remote_calls.h"
#include "platform/engine/json.h"
#include "platform/engine/time.h"

// The static lives inside the function, so the hook exists on first use whatever the order of
// static initialisation; callers assign through the returned reference.
std::function<void(Player&)>& Player::UpdateClientHook() {
    static std::function<void(Player&)> hook;
    return hook;
}

Player::Player() {
    SetKind(kKind);
    BindPlayerSync();
    // The first nine slots get the codes 49 to 57, in ASCII the digits 1 to 9, and the tenth gets
    // 48, the digit 0.
    for (int i = 0; i < 10; ++i) skillbar[static_cast<size_t>(i)].hotKey = i < 9 ? 49 + i : 48;
    // These eight locations stand unless the template brings its own equipmentInfo table.
    for (const char* c : {"Weapon", "Head", "Chest", "Legs", "Shield", "Shoulders", "Hands", "Feet"})
        equipmentInfo.push_back(EquipmentInfo{c});
}

// Delegates to the default constructor first, so the sync binding and defaults are in place and a
// setting that is absent keeps its default.
Player::Player(const nlohmann::json& settings) : Player() {
    for (const std::string& name : Json::GetStrings(settings, "skills")) skillTemplates.push_back(&ScriptableSkill::Get(name));
    inventorySize = Json::GetInt(settings, "inventorySize", inventorySize);
    // The class of the template: a client's copies learn it from here, the server's from the row.
    className = Json::GetString(settings, "className", className);
    std::vector<const nlohmann::json*> table = Json::GetObjects(settings, "equipmentInfo");
    // The default locations are cleared only once a replacement is known to exist; a table is
    // taken as a whole and never merged with them.
    if (table.empty()) return;
    equipmentInfo.clear();
    for (const nlohmann::json* e : table) {
        EquipmentInfo info;
        info.requiredCategory = Json::GetString(*e, "requiredCategory");
        std::string item = Json::GetString(*e, "defaultItem");
        if (!item.empty()) info.defaultItem = &ScriptableItem::GetItem(item);
        info.giysi = Json::GetBool(*e, "giysi");
        info.sagEl = Json::GetBool(*e, "sagEl");
        info.solEl = Json::GetBool(*e, "solEl");
        equipmentInfo.push_back(std::move(info));
    }
}

// Copies what a template defines. Members left out of the list, such as the trade, guild and party
// fields, start at their own defaults, and the copy is not entered in the online registry.
Player::Player(const Player& other)
    : Entity(other),
      kummand(other.kummand),
      ScaleCof(other.ScaleCof),
      GM(other.GM),
      King(other.King),
      nation(other.nation),
      className(other.className),
      skillbar(other.skillbar),
      inventorySize(other.inventorySize),
      equipmentInfo(other.equipmentInfo) {
    // The binding takes the addresses of this object's members, so a copy needs its own.
    BindPlayerSync();
}

// Runs for copies and templates too; RemoveOnline matches by address, so a player that was never
// added removes nobody.
Player::~Player() { RemoveOnline(*this); }

void Player::BindPlayerSync() {
    SyncLists({&equipment});
    SyncFields({&kummand, &ScaleCof, &GM, &King, &nation, &tradeRequestFrom, &tradeStatus, &tradeOfferGold, &guildName,
                &guildInviteFrom, &isGuildLeader, &isPartyLeader, &isSeekingParty, &partyInviteFrom,
                &nextRiskyActionTime, &inArena, &isMining, &isLunarCommander, &isPlayerInParty});
}

// --- online registry ---

std::unordered_map<std::string, Player*>& Player::onlinePlayers() {
    static std::unordered_map<std::string, Player*> map;
    return map;
}

std::vector<Player*>& Player::onlinePlayersList() {
    static std::vector<Player*> list;
    return list;
}

Player* Player::FindOnline(const std::string& name) {
    auto it = onlinePlayers().find(name);
    return it == onlinePlayers().end() ? nullptr : it->second;
}

namespace {
// The list is rebuilt from the map after each change so that both hold the same players. Its order
// is that of the unordered map, not the order of joining, and iterators into it do not survive
// AddOnline or RemoveOnline.
void RebuildList() {
    auto& list = Player::onlinePlayersList();
    list.clear();
    for (auto& [name, p] : Player::onlinePlayers()) list.push_back(p);
}
}  // namespace

// A second player with the same name takes over the entry, and FindOnline then returns the newer
// one.
void Player::AddOnline(Player& p) {
    onlinePlayers()[p.entityName()] = &p;
    RebuildList();
}

// Searches by address instead of by name. If a new object named "A" has replaced an old "A" in the
// map, destroying the old one leaves the new entry in place, and a player whose name has changed
// since AddOnline is still found.
void Player::RemoveOnline(Player& p) {
    auto& map = onlinePlayers();
    for (auto it = map.begin(); it != map.end();) it = it->second == &p ? map.erase(it) : std::next(it);
    RebuildList();
}

// --- class number and predicates ---

void Player::setClassNumber() {
    // Level 60 is the first high one: a Warrior gets 'i' at 59 and 'j' at 60. A className that
    // matches no branch leaves s_Class as it was. Call this again after className or level
    // changes, because nothing here recomputes it.
    bool high = level.Get() >= 60;
    if (className == "Warrior") s_Class = high ? 'j' : 'i';
    else if (className == "Assasin" || className == "Archer" || className == "Rogue") s_Class = high ? 'l' : 'k';
    else if (className == "Mage") s_Class = high ? 'm' : 'n';
    else if (className == "Priest") s_Class = high ? 'p' : 'o';
}

// Gives nullptr both for a slot beyond the list and for one with an amount below 1. The pointer
// leads into the equipment list, so do not keep it across a change of equipment.
const ItemSlot* Player::Equipped(size_t slot) const {
    if (slot >= equipment.size()) return nullptr;
    const ItemSlot& s = equipment[slot];
    return s.amount >= 1 ? &s : nullptr;
}

// An empty slot and an item that is not an EquipmentItem both give an empty string, so callers
// that compare kinds need no null check.
std::string Player::EquippedKind(size_t slot) const {
    const ItemSlot* s = Equipped(slot);
    if (!s) return "";
    auto* e = dynamic_cast<const EquipmentItem*>(&s->item.data());
    return e ? e->ItemKind : "";
}

// The stats live in a separate component; without it they read as 0, so the predicates below still
// give an answer. A Mage then counts as isMage, because 0 >= 0.
int32_t Player::strStat() const { return onlyOwnerSync ? onlyOwnerSync->str.Get() : 0; }
int32_t Player::dexStat() const { return onlyOwnerSync ? onlyOwnerSync->dex.Get() : 0; }
int32_t Player::hpStat() const { return onlyOwnerSync ? onlyOwnerSync->hp.Get() : 0; }
int32_t Player::inttStat() const { return onlyOwnerSync ? onlyOwnerSync->intt.Get() : 0; }
int32_t Player::mpStat() const { return onlyOwnerSync ? onlyOwnerSync->mp.Get() : 0; }

bool Player::isWarrior() const { return className == "Warrior"; }
bool Player::isRogue() const { return className == "Assasin" || className == "Archer" || className == "Rogue"; }
// The item in slot 8 decides, not the class name: a player whose className is "Archer" but who has
// no bow there is isAsas.
bool Player::isArcher() const { return isRogue() && EquippedKind(8) == "BOW"; }
bool Player::isAsas() const { return isRogue() && EquippedKind(8) != "BOW"; }
// Splits mages by stats, with a tie going to isMage: mp 100 and intt 100 is isMage, mp 99 and intt
// 100 is isMageInt.
bool Player::isMage() const { return className == "Mage" && mpStat() >= inttStat(); }
bool Player::isMageInt() const { return className == "Mage" && mpStat() < inttStat(); }
bool Player::isPriest() const { return className == "Priest"; }
// Needs the shield as well as the stat, so a priest with intt 160 stops being one as soon as slot
// 8 holds something else.
bool Player::isIntPriest() const { return isPriest() && inttStat() >= 160 && EquippedKind(8) == "SHIELD"; }
bool Player::isTpMage() const {
    return className == "Mage" && inttStat() >= 160 && strStat() >= 71 && EquippedKind(8) == "SHIELD";
}

// isIntPriest must be tested before isPriest, which is also true for an int priest; the other
// predicates exclude each other. A className outside the known ones gives an empty word.
std::string Player::AttackerClassWord() const {
    if (isArcher()) return "archer";
    if (isWarrior()) return "warrior";
    if (isMage()) return "mage";
    if (isMageInt()) return "mageint";
    if (isIntPriest()) return "priestint";
    if (isPriest()) return "priest";
    if (isAsas()) return "asas";
    return "";
}

// Gives the same word as AttackerClassWord for the same player: the tests run in another order,
// but isIntPriest still comes before isPriest.
std::string Player::TargetClassWord() const {
    if (isArcher()) return "archer";
    if (isAsas()) return "asas";
    if (isMage()) return "mage";
    if (isMageInt()) return "mageint";
    if (isIntPriest()) return "priestint";
    if (isWarrior()) return "warrior";
    if (isPriest()) return "priest";
    return "";
}

// --- life cycle and state ---

void Player::OnStartLocalPlayer() { GetActivated(); }

void Player::GetActivated() {
    if (auto& ask = EntityHooks::Current().GetActivated) ask(*this);
}

// The player enters the registry before its scripts and the social hook run, so both can already
// find it by name.
void Player::OnStartServer() {
    Entity::OnStartServer();
    AddOnline(*this);
    if (!scripts) scripts = GetComponent<PlayerScripts>();
    if (scripts) scripts->OnStartServerControls();
    if (SocialHooks::Current().StartServer) SocialHooks::Current().StartServer(*this);
    PlayerStates& states = PlayerStates::Of(*this);
    // The callback keeps a reference to this player's states object, which therefore has to exist
    // until the delay has passed.
    states.After(0.5f, [&states] { states.SetupRespawnPoint(); }, "SetupRespawnPoint");
}

void Player::LateUpdate() {
    if (NetSide::serverActive) PlayerStates::Of(*this).AfterFrameServer();
}

// The state machine, combat results, death, skill use and command skills
// live in their feature files.
StateEnum Player::UpdateServer() { return PlayerStates::Of(*this).UpdateServer(); }

bool Player::HasCastWeapon() const { return PlayerSkillUse::HasCastWeapon(*this); }

bool Player::CanAttack(Entity& other) const { return PlayerSkillUse::CanAttack(*this, other); }

void Player::DealDamageAt(Entity& target, Entity* caster, const Skill& skill, float katsayi) {
    PlayerCombatRules::DealDamageAt(*this, target, caster, skill, katsayi);
}

void Player::OnDeath() { PlayerDeath::OnDeath(*this); }

void Player::OnDamageDealtToPlayer(Player& target) { PlayerCombatRules::OnDamageDealtToPlayer(*this, target); }

void Player::UseCommandSkillWithTarget(const std::string& commandId, Entity* target, const Buff& buff) {
    CommandSkills::UseCommandSkillWithTarget(*this, commandId, target, buff);
}

void Player::InsertLog(const std::string& actor, const std::string& other, const std::string& kind,
                       const std::string& itemId, const std::string& itemName, int64_t money) {
    if (EntityHooks::Current().InsertLog) EntityHooks::Current().InsertLog(actor, other, kind, itemId, itemName, money);
}

// The member pointer may be null; a shared empty list stands in for it, so callers can loop
// without a check.
const std::vector<std::string>& Player::PartyMembers() const {
    static const std::vector<std::string> none;
    return party.members ? *party.members : none;
}

SocialHooks& SocialHooks::Current() {
    static SocialHooks h;
    return h;
}

void SocialHooks::ResetForTests() { Current() = SocialHooks{}; }

void Player::OnStartClient() {
    Entity::OnStartClient();
    AddOnline(*this);
}

// A pooled object outlives its stay in the client's view; on a server the registry follows the
// server's own life of the object.
void Player::OnStopClient() {
    Entity::OnStopClient();
    if (!NetSide::serverActive) RemoveOnline(*this);
}

// On a server this class drops the online entry only in the destructor, so the party hook still
// finds the player by name here.
void Player::OnStopServer() {
    // A player leaving this server (disconnect, map change) leaves its party.
    if (InParty() && SocialHooks::Current().LeaveOnDestroy) SocialHooks::Current().LeaveOnDestroy(*this);
}

// A skill that is in the list at level 0 does not count as learned.
bool Player::HasLearnedSkill(const std::string& name) const {
    for (const Skill& s : skills)
        if (s.level > 0 && s.name() == name) return true;
    return false;
}

void Player::CmdUseSkill(int32_t skillIndex) {
    if (!ServerOnly("void Player::CmdUseSkill(int32_t)")) return;
    PlayerSkillUse::CmdUseSkill(*this, skillIndex);
}

// The connection argument is ignored; the player itself determines the receiver. The trace shows
// whole milliseconds, so 2.5 appears as "2500ms", while the call sends the cooldown unchanged.
void Player::TargetSetCooldownSkill(NetworkConnection*, int32_t skillIndex, float cooldown) {
    CallTrace::Record(entityName(), [&] {
        return "TargetSetCooldownSkill(" + std::to_string(skillIndex) + ", " +
               std::to_string(static_cast<int64_t>(cooldown * 1000)) + "ms)";
    });
    PlayerCalls::Send(*this, PlayerComp::Player, "TargetSetCooldownSkill", skillIndex, cooldown);
}

// The trace prints the bytes as numbers, so {1, 2} appears as "TargetUpdateAttributes(1, 2)".
void Player::TargetUpdateAttributes(NetworkConnection*, const std::vector<uint8_t>& a) {
    CallTrace::Record(entityName(), [&] {
        std::string text = "TargetUpdateAttributes(";
        for (size_t i = 0; i < a.size(); ++i) text += (i ? ", " : "") + std::to_string(a[i]);
        return text + ")";
    });
    PlayerCalls::Send(*this, PlayerComp::Player, "TargetUpdateAttributes", a);
}

// Binds each command name to a body that runs on the addressed player. The name is plain text that
// the compiler cannot check against the method, so rename both together. The unary plus turns the
// lambda into a plain function pointer, which works only while it captures nothing.
void Player::RegisterRemoteCalls() {
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseSTR", +[](Player& p) { p.CmdIncreaseSTR(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseINT", +[](Player& p) { p.CmdIncreaseINT(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseDEX", +[](Player& p) { p.CmdIncreaseDEX(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseHP", +[](Player& p) { p.CmdIncreaseHP(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseMP", +[](Player& p) { p.CmdIncreaseMP(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseSTR10", +[](Player& p) { p.CmdIncreaseSTR10(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseINT10", +[](Player& p) { p.CmdIncreaseINT10(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseDEX10", +[](Player& p) { p.CmdIncreaseDEX10(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseHP10", +[](Player& p) { p.CmdIncreaseHP10(); });
    PlayerCalls::Command(PlayerComp::Player, "CmdIncreaseMP10", +[](Player& p) { p.CmdIncreaseMP10(); });
    // The one command here with an argument; its int32_t parameter must keep matching what the
    // sender writes.
    PlayerCalls::Command(PlayerComp::Player, "CmdUseSkill", +[](Player& p, int32_t i) { p.CmdUseSkill(i); });
    RegisterPlayerPlayCalls();
}
