// The cape raid: a clan master pays to take the clan's online members to the raid boss for
// up to 360 s; the raid ends 10 s after the boss dies or 1 s after the time runs out.
#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/map_events/map_events.h"
#include "events/map_events/map_events_common.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "social/guild.h"
#include "trade/goods_transfer.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

using namespace MapEventsDetail;

CapeRaid::CapeRaid(const nlohmann::json& j) {
    capeSpawn = ReadPoint(j, "capeSpawn");
    Caitharos = Json::GetString(j, "Caitharos");
}

CapeRaid* CapeRaid::Find() {
    auto all = Scene::FindComponents<CapeRaid>(false);
    return all.empty() ? nullptr : all.front();
}

bool CapeRaid::IsRaider(const Player& p) const { return inCape.count(p.entityName()) > 0; }

Monster* CapeRaid::Boss() const {
    if (Monster* m = boss_.Get()) return m;
    if (Caitharos.empty()) return nullptr;
    // A monster's object takes its level in front of its name on the server ("[Lv40]Caitharos");
    // a dead boss may be hidden.
    const std::string tail = "]" + Caitharos;
    for (Monster* m : Scene::FindComponents<Monster>(true)) {
        const std::string& n = m->sceneObject().name();
        if (n == Caitharos || (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0)) {
            boss_ = Handle<Monster>(*m);
            return m;
        }
    }
    return nullptr;
}

bool CapeRaid::EnterCape(const std::string& clanName, Player& who) {
    if (IsInCape) return false;
    if (clanName.empty() || GuildRules::MasterName(who.guild) != who.entityName() || Gold(who) <= kPrice) return false;
    // A raid against a dead boss would end at its first tick.
    Monster* boss = Boss();
    if (!boss || boss->health() <= 0) return false;
    // The price is saved with the character before anyone moves.
    GoodsTransfer::Side s = GoodsTransfer::Current(who);
    s.gold -= kPrice;
    const std::string fault = GoodsTransfer::CommitOne(s, who.channel, nullptr);
    if (!fault.empty()) {
        Log::Error("cape raid of " + clanName + " not paid: " + fault);
        return false;
    }
    inCapePlayers.clear();
    inCape.clear();
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p && p->guildName.Get() == clanName) AddPlayertoCape(*p);
    IsInCape = true;
    CapeCount = kRaidSeconds;
    Repeat(1.0f, 1.0f, [this] { CapeDecrase(); }, "capeTick");
    return true;
}

void CapeRaid::AddPlayertoCape(Player& p) {
    inCapePlayers.push_back(p.entityName());
    if (auto& leave = TravelHooks::Current().PartyLeave) leave(p);
    Travel::TeleportPlayer(p, capeSpawn);
    inCape.insert(p.entityName());
}

void CapeRaid::CapeDecrase() {
    CapeCount -= 1;
    Monster* boss = Boss();
    const bool bossDead = !boss || boss->health() <= 0;
    if (CapeCount > 0 && !bossDead) return;
    Cancel("capeTick");
    After(CapeCount <= 0 ? 1.0f : 10.0f, [this] { EndCape(); }, "capeEnd");
}

void CapeRaid::EndCape() {
    IsInCape = false;
    SceneObject* town = Scene::FindWithTag("Town");
    for (const std::string& n : inCapePlayers) {
        inCape.erase(n);
        Player* p = Online(n);
        if (!p || !town) continue;
        try {
            Travel::TeleportPlayer(*p, town->transform().position());
        } catch (const std::exception& e) {
            Log::Warning("cape raider " + n + " not moved: " + e.what());
        }
    }
    inCape.clear();
}

namespace CapeCommands {

void CmdEnterCape(Player& p) {
    CapeRaid* c = CapeRaid::Find();
    if (!c) return;
    if (!c->EnterCape(p.guildName.Get(), p)) Popup(p, CapeRaid::kRefusal);
}

// The HUD's cape button: only a clan master with enough gold asks.
void EnterCapeRequestLocal() {
    Player* me = Utils::ClientLocalPlayer();
    if (!me || me->guildName.Get().empty() || GuildRules::MasterName(me->guild) != me->entityName()) return;
    if (Gold(*me) <= CapeRaid::kPrice) return;
    PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdEnterCape");
}

}  // namespace CapeCommands
