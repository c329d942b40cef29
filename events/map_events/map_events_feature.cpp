/*
 * Connects the map events to the rest of the game, so that combat, travel, the timetable, the
 * panels and the GM console reach them through hooks and names. No component is held here: each
 * hook, code and GM word looks for its component in the current scene when it runs. On a map
 * without it the hooks and codes do nothing or give a neutral answer, while the GM words throw.
 * The client bodies of the server's calls only change marks on players, show a popup or send a
 * command back.
 */
#include <stdexcept>

#include "entities/entity_services.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts_client.h"
#include "foundation/popup_manager.h"
#include "entities/player_combat.h"
#include "entities/player_skill_use.h"
#include "entities/player_states.h"
#include "events/event_places.h"
#include "events/event_panels.h"
#include "events/event_settings.h"
#include "events/map_events/arena_areas.h"
#include "events/map_events/map_event_panels.h"
#include "events/map_events/map_events.h"
#include "moderation/gm_commands.h"
#include "platform/engine/scene.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

// The command bodies of the map events (their own files).
namespace VsDuelCommands {
// These declarations must agree with the definitions in the namespaces; a different parameter list
// would declare another overload, and the link would fail.
void CmdCreateDuel(Player& p, std::int32_t type, std::int64_t bet);
void CmdGetDuel(Player& p, std::int32_t pass);
void CmdEnterDuel(Player& p, std::int32_t pass);
void CmdExitDuel(Player& p);
}  // namespace VsDuelCommands
namespace TempleCommands {
void CmdEnterFT(Player& p);
}
namespace CapeCommands {
void CmdEnterCape(Player& p);
void EnterCapeRequestLocal();
}  // namespace CapeCommands

namespace {

// Used by the GM words alone, where a missing component should end the command with a readable
// reason. Hooks and timetable codes test Find() instead, since they also run on maps that lack the
// event.
template <class T> T& Needed(const char* what) {
    T* t = T::Find();
    if (!t) throw std::runtime_error(std::string("this map has no ") + what);
    return *t;
}
VsDuelArena& Arena() { return Needed<VsDuelArena>("duel arena"); }

// Client bodies of the server's calls on the player object.
void TargetSyncVsEvent(Player&, std::vector<std::string> team1, std::vector<std::string> team2) {
    // The two lists replace the whole former state. All known players are cleared first, so one
    // who has left the lists loses the mark. Names with no player object on this client are
    // skipped, and a name in both lists ends in team 2, which is written last.
    const auto known = Scene::FindComponents<Player>(false);
    for (Player* p : known) {
        p->inVsEvent = false;
        p->VsEventTeam = -1;
    }
    for (auto [names, team] : {std::pair{&team1, 1}, std::pair{&team2, 2}})
        for (const std::string& n : *names)
            for (Player* p : known)
                if (p->entityName() == n) {
                    p->inVsEvent = true;
                    p->VsEventTeam = team;
                }
}
// The popup manager is only the fallback for when no ShowPopup hook is set.
void TargetNotEnterFt(Player&) {
    if (auto& show = PlayerClientHooks::Current().ShowPopup) show("ft_is_full");
    else if (PopupManager* m = PopupManager::Instance()) m->ShowPopup("ft_is_full");
}
void TargetEnterFT(Player& receiver) { receiver.inForgottenTemple = true; }
// The client asks for the way back to town itself, with a command on the same player.
void TargetExitFt(Player& receiver) {
    PlayerCalls::SendCommand(receiver, PlayerComp::Player, "CmdTown");
    receiver.inForgottenTemple = false;
}

// The lambdas capture nothing and search the scene on each call, so they can be set before a map
// is loaded and stay valid when the scene changes.
void BindHooks() {
    CombatHooks& c = CombatHooks::Current();
    // Kills count only while the temple event is active.
    c.FTKillCount = [](Player& killer) {
        if (ForgottenTemple* t = ForgottenTemple::Find(); t && t->IsForgottenTempleActive) t->KilledBy(killer);
    };
    c.VSRemovePlayer = [](Player& victim) {
        if (VsDuelArena* a = VsDuelArena::Find()) a->VSRemovePlayer(victim);
    };
    SkillUseHooks::Current().isVsEventActive = [] {
        VsDuelArena* a = VsDuelArena::Find();
        return a && a->isVsEventActive;
    };
    // Without a temple the answer is the zero vector, so the caller cannot tell it from a point at
    // the origin.
    PlayerStateHooks::Current().ForgottenTempleStartPos = [] {
        ForgottenTemple* t = ForgottenTemple::Find();
        return t ? t->forgottenTempleStartPos : Vector3{};
    };
    EventHooks::Current().DesertMonumentKilled = [](EventSettings&, Player& killer, MonsterBehaviour&) {
        if (AncientDesert* d = AncientDesert::Find()) d->MonumentKilled(killer);
    };
    // True means that this hook has no objection. Targets other than the monument pass at once;
    // the monument itself is refused on a map without the war component, and otherwise
    // MayHitMonument decides.
    EntityHooks::Current().PlayerMayHit = [](Player& attacker, Entity& target) {
        auto* m = dynamic_cast<MonsterBehaviour*>(&target);
        if (!m || m->MonsterID != AncientDesert::kMonumentId) return true;
        AncientDesert* d = AncientDesert::Find();
        return d && d->MayHitMonument(attacker);
    };
    TravelHooks::Current().InCape = [](const Player& p) {
        CapeRaid* c = CapeRaid::Find();
        return c && c->IsRaider(p);
    };
    EventPanelHooks::Current().EnterCapeRequestLocal = [](EventSettings&) { CapeCommands::EnterCapeRequestLocal(); };
}

void RegisterCodes() {
    // The timetable opens the temple only when it is not already active, so a repeated code does
    // not disturb a running event. The GM word "ft open" has no such test and calls
    // OpenForgottenTemple directly.
    EventCodes::Register(ForgottenTemple::kEventCode, [](EventSettings&) {
        if (ForgottenTemple* t = ForgottenTemple::Find(); t && !t->IsForgottenTempleActive) t->OpenForgottenTemple();
    });
    EventCodes::Register("AncientDesertWarStart", [](EventSettings&) {
        if (AncientDesert* d = AncientDesert::Find()) d->StartClanWar();
    });
}

void RegisterGmWords() {
    using Ctx = GmContext;
    const CommandLine GM = CommandLine::GM;
    EventPlaces::Add("ft", []() -> std::optional<Vector3> {
        if (auto* t = Scene::FindComponent<ForgottenTemple>()) return t->ForgottenTempleCenter;
        return std::nullopt;
    });
    // Only the exact word "open" opens the temple; "ft" alone or with another word closes the
    // door. Has(1) comes first so that Word(1) is read only when it was given.
    GmCommands::Add(GM, "ft", [](Ctx& c) {
        ForgottenTemple& t = Needed<ForgottenTemple>("temple");
        if (c.Has(1) && c.Word(1) == "open") t.OpenForgottenTemple();
        else t.CloseForgottenTempleDoorImmediately();
    });
    GmCommands::Add(GM, "startAncientDesertWar", [](Ctx&) { Needed<AncientDesert>("desert war").StartClanWar(); });
    GmCommands::Add(GM, "refreshVS", [](Ctx&) { Arena().VSRefreshEvent(); });
    GmCommands::Add(GM, "readyVS", [](Ctx&) { Arena().VSReadyEvent(); });
    // The active flag is set before the call, so VSStartEvent already finds the event active.
    GmCommands::Add(GM, "startVS", [](Ctx&) {
        Arena().isVsEventActive = true;
        Arena().VSStartEvent();
    });
    GmCommands::Add(GM, "stopVS", [](Ctx&) { Arena().VSStopEvent(); });
    GmCommands::Add(GM, "changeVSType", [](Ctx& c) { Arena().VsEventType = c.Int(1); });
    GmCommands::Add(GM, "getVSType", [](Ctx& c) { c.Reply("VS Event Type: " + std::to_string(Arena().VsEventType)); });
    GmCommands::Add(GM, "changeTeamNameVS", [](Ctx& c) { Arena().VSChangeTeamName(c.Int(1), c.Word(2)); });
    // The player is looked up before the arena, so an offline name gets its reply even on a map
    // without a duel arena.
    GmCommands::Add(GM, "addPlayerToVS", [](Ctx& c) {
        Player* p = Player::FindOnline(c.Word(1));
        if (!p) {
            c.Reply("Player is not online.");
            return;
        }
        Arena().VSAddPlayersToTeam(c.Int(2), *p);
    });
    GmCommands::Add(GM, "removePlayerVS", [](Ctx& c) {
        Player* p = Player::FindOnline(c.Word(1));
        if (!p) {
            c.Reply("Player is not online.");
            return;
        }
        Arena().VSRemovePlayer(*p);
    });
}

}  // namespace

void RegisterMapEventsFeature() {
    ArenaAreas::Register();
    // The unary plus turns each lambda into a plain function pointer. Without it every pair would
    // have its own type and the list could not be formed. A name that is already registered is
    // skipped; the name in the pair must equal the one in its lambda, because the test uses the
    // first and the registration the second.
    for (auto [name, reg] : {std::pair{"VsDuelArena", +[] { Scene::RegisterComponent<VsDuelArena>("VsDuelArena"); }},
                             std::pair{"ForgottenTemple", +[] { Scene::RegisterComponent<ForgottenTemple>("ForgottenTemple"); }},
                             std::pair{"CapeRaid", +[] { Scene::RegisterComponent<CapeRaid>("CapeRaid"); }},
                             std::pair{"AncientDesert", +[] { Scene::RegisterComponent<AncientDesert>("AncientDesert"); }},
                             std::pair{"DesertSoulProperties",
                                       +[] { Scene::RegisterComponent<DesertSoulProperties>("DesertSoulProperties"); }}})
        if (!Scene::IsRegistered(name)) reg();
    // The component and name of the four duel commands must match what SendScripts uses in the
    // duel panel, which sends them on PlayerScripts.
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdCreateDuel", &VsDuelCommands::CmdCreateDuel);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdGetDuel", &VsDuelCommands::CmdGetDuel);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdEnterDuel", &VsDuelCommands::CmdEnterDuel);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdExitDuel", &VsDuelCommands::CmdExitDuel);
    PlayerCalls::Command(PlayerComp::Player, "CmdEnterFT", &TempleCommands::CmdEnterFT);
    PlayerCalls::Command(PlayerComp::Player, "CmdEnterCape", &CapeCommands::CmdEnterCape);
    PlayerCalls::Client(PlayerComp::Player, "TargetSyncVsEvent", &TargetSyncVsEvent);
    PlayerCalls::Client(PlayerComp::Player, "TargetNotEnterFt", &TargetNotEnterFt);
    PlayerCalls::Client(PlayerComp::Player, "TargetEnterFT", &TargetEnterFT);
    PlayerCalls::Client(PlayerComp::Player, "TargetExitFt", &TargetExitFt);
    RegisterMapEventPanels();
    BindHooks();
    RegisterCodes();
    RegisterGmWords();
}
