/*
 * Connects the wars and the quiz of the event map to the rest of the game: RegisterWarsFeature
 * binds components, player commands, client calls, hooks and GM words, and the server side of
 * these forwards to the Wars component beside EventSettings. A press in BDWScreen travels as a
 * command to a server body and on to Wars. Answers come back through Tell as Target calls, which
 * act only for the local player and then update WarsClient or BDWScreen. Client countdowns are
 * named timers, cancelled by name before they are started again.
 */
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player_scripts.h"
#include "entities/player_skill_use.h"
#include "entities/player_scripts_client.h"
#include "events/event_places.h"
#include "events/event_panels.h"
#include "events/wars/wars.h"
#include "events/wars/wars_internal.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "moderation/gm_commands.h"
#include "platform/engine/fault.h"
#include "platform/engine/scene.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/shared_bus.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

// One instance for the whole process, built on first use; binding a hook means assigning to a
// member of the returned reference.
WarHooks& WarHooks::Current() {
    static WarHooks h;
    return h;
}
void WarHooks::ResetForTests() { Current() = WarHooks{}; }

// Catching everything covers throws that do not derive from std::exception too. What the step did
// before it threw is not undone.
void wars::Guarded(const char* what, const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        Fault::Report(what, Scene::activeSceneName(), std::current_exception());
    }
}

using namespace wars;

// A missing point is logged and answered with a default Vector3 instead of a throw, so the caller
// carries on with that position.
Vector3 WarPoint(const std::string& objectName) {
    SceneObject* o = Scene::Find(objectName);
    if (!o) {
        Log::Warning("the scene has no point " + objectName);
        return {};
    }
    return o->transform().position();
}

// --- the state beside the manager ---

Wars& Wars::Of(EventSettings& m) {
    // The component is added on first use, so a manager gains its wars without the scene listing
    // them, and later calls return the same state.
    if (Wars* w = m.GetComponent<Wars>()) return *w;
    return m.sceneObject().AddComponent<Wars>();
}

// Null when the scene has no event manager; otherwise this may add the component through Of.
Wars* Wars::Find() {
    EventSettings* m = EventSettings::Find();
    return m ? &Of(*m) : nullptr;
}

// The way back from Of: it relies on both components sharing one scene object and throws when Wars
// was placed elsewhere.
EventSettings& Wars::manager() const {
    EventSettings* m = GetComponent<EventSettings>();
    if (!m) throw std::logic_error("the wars sit beside no event manager");
    return *m;
}

void Wars::Start() {
    if (!NetSide::serverActive) return;
    if (Scene::activeSceneName() == "event")
        // A war that ran before this server stopped is over: the nation maps stop sending.
        Guarded("war entries", [] {
            // One guard spans the three writes: if the first throws, the other two are skipped,
            // the fault is reported and the map goes on starting.
            SharedBus::Current().WriteInt("lunarKapiKapatzerararo", 1);
            SharedBus::Current().WriteInt("lunarKapiKapatemc", 1);
            SharedBus::Current().WriteInt(wars::kBdwWarGone, 1);
        });
}

// Rebuilds the war display on a client that has just loaded. The door call goes first because its
// client body sets inBDW to false, and TargetEnterBDW then sets it to true; in the opposite order
// a player in the war would end up marked as outside.
void Wars::LoadPlayerToClient(Player& p) {
    if (Scene::activeSceneName() == "rizador" && bdw.BDWDoorOpen) Tell(p, "TargetBDWDoorOpen", bdw.DoorRemainTime);
    if (p.inBDW) {
        if (bdw.IsBdwStarted) Tell(p, "TargetBdwHasStarted", bdw.BDWremainTimeInt);
        Tell(p, "TargetEnterBDW");
    }
    ChooseCommander(p);
}

// --- client ---

WarsClient& WarsClient::FindOrCreate() {
    if (WarsClient* c = Scene::FindComponent<WarsClient>(true)) return *c;
    return SceneObject::Create("WarsClient").AddComponent<WarsClient>();
}

// With create false a missing board stays missing, which is enough for hiding. Even with create
// true the result is null when the scene has no Canvas, so callers must check it.
UIScoreBoardNations* WarsClient::Scoreboard(bool create) {
    if (UIScoreBoardNations* b = Scene::FindComponent<UIScoreBoardNations>(true)) return b;
    if (!create) return nullptr;
    Canvas* canvas = Scene::FindComponent<Canvas>();
    return canvas ? &UIScoreBoardNations::Create(canvas->sceneObject().transform()) : nullptr;
}

void WarsClient::ShowScoreboard(const std::string& header, bool withTime) {
    // The wanted state is stored before the board is looked up, so it is kept even when no board
    // can be made.
    scoreHeader = header;
    scoreShown = true;
    remainTimeShown = withTime;
    UIScoreBoardNations* b = Scoreboard(true);
    if (!b) return;
    b->sceneObject().SetActive(true);
    b->UpdateOverride = !withTime;
    if (b->remainTime) b->remainTime->sceneObject().SetActive(withTime);
    if (b->Header) {
        if (UIText* t = b->Header->GetComponentInChildren<UIText>(true)) t->SetText(header);
    }
}

void WarsClient::HideScoreboard() {
    scoreShown = false;
    if (UIScoreBoardNations* b = Scoreboard(false)) b->sceneObject().SetActive(false);
}

// Runs once a second. With 2 seconds left the ticks show 1, then 0, and the third tick stops the
// timer and hides the board, so 0 stays visible for one second.
void WarsClient::DecraseBDWTime() {
    if (BDWremainTimeInt <= 0) {
        Cancel("DecraseBDWTime");
        HideScoreboard();
        return;
    }
    --BDWremainTimeInt;
    ShowScoreboard(Dil::Get("defence_the_monument"), true);
}

// The scores are kept in the fields even if no board exists; the board also receives the seconds
// left in the countdown.
void WarsClient::UpdateScores(std::int32_t h, std::int32_t v) {
    human = h;
    vazez = v;
    if (UIScoreBoardNations* b = Scoreboard(true)) b->SyncScore(h, v, static_cast<float>(BDWremainTimeInt));
}

void WarsClient::OXShowSoru(const std::string& soru) {
    OXSoru = soru;
    // Without this cancel, a question asked 10 seconds after another would be hidden 3 seconds
    // later by the earlier timer instead of getting its own 13.
    Cancel("OXHideSoru");
    After(13, [this] { OXHideSoru(); }, "OXHideSoru");
}

// A gate is a NavMeshObstacle tagged LunarDoor: closing activates its object and opening
// deactivates it. Open gates are therefore inactive, and the search has to cover inactive objects
// for a later close to reach them.
void WarsClient::LunarDoorsChangeLocal(bool closed) {
    lunarDoorsClosed = closed;
    for (NavMeshObstacle* o : Scene::FindComponents<NavMeshObstacle>(true))
        if (o && o->sceneObject().tag() == "LunarDoor") o->sceneObject().SetActive(closed);
}

// This only sends the question; CmdSoruSor on the server decides by the sender's GM value whether
// it is asked.
void WarsClient::OXSoruSorLocal(const std::string& text, bool answerTrue) {
    if (Player* local = Utils::ClientLocalPlayer())
        PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdSoruSor", text, static_cast<std::int32_t>(answerTrue ? 1 : 0));
}

BDWScreen& BDWScreen::FindOrCreate() {
    if (SceneObject* o = Scene::FindWithTag("BDWScreen"))
        if (BDWScreen* s = o->GetComponent<BDWScreen>()) return *s;
    SceneObject& o = SceneObject::Create("BDWScreen");
    // The tag is what the next FindOrCreate call finds this object by.
    o.SetTag("BDWScreen");
    return o.AddComponent<BDWScreen>();
}

namespace {

// Both limits are inclusive: level 55 with 500 points passes, level 55 with 499 does not. Without
// a local player the answer is false.
bool LocalMeetsWindowBar() {
    Player* p = Utils::ClientLocalPlayer();
    return p && p->level.Get() >= 55 && p->nationalPoint >= 500;
}

}  // namespace

// Opens the join window for t seconds and forgets an earlier join. Only the disabled state of the
// button is set here; enabling it is left to Update, which works while isOpen holds.
void BDWScreen::StartWindow(std::int32_t t) {
    isOpen = true;
    Cancel("CloseUpdating");
    After(2, [this] { CloseUpdating(); }, "CloseUpdating");
    katildi = false;
    shown = true;
    if (!LocalMeetsWindowBar()) {
        katilButtonEnabled = false;
        katilButtonName = "+55LV";
    }
    remainTime = t;
    Refresh();
    // A second opening may find the old timer still running, and two timers would take two seconds
    // off the display every second.
    Cancel("DecraseBDWDoorTime");
    Repeat(1, 1, [this] { DecraseBDWDoorTime(); }, "DecraseBDWDoorTime");
}

void BDWScreen::Refresh() {
    mainText = "Defence The Monument etkinliği " + std::to_string(remainTime) + " saniye içinde başlayacak!";
}

// Checks the bar again on each update while isOpen holds, so a level or points that arrive after
// StartWindow still enable the button.
void BDWScreen::Update() {
    if (!isOpen) return;
    if (LocalMeetsWindowBar()) {
        katilButtonEnabled = true;
        katilButtonName = "KATIL";
    } else {
        katilButtonEnabled = false;
        katilButtonName = "+55LV-500NP";
    }
}

// With 3 seconds left the ticks show 2, 1 and 0; the fourth hides the window, clears the join flag
// and ends the timer.
void BDWScreen::DecraseBDWDoorTime() {
    if (remainTime > 0) {
        --remainTime;
        Refresh();
        return;
    }
    katildi = false;
    katilButtonName = "Katıl";
    shown = false;
    Cancel("DecraseBDWDoorTime");
}

// Toggles between asking to join and withdrawing. katildi changes at once, without waiting for an
// answer from the server, and a hidden window or disabled button ignores the press.
void BDWScreen::PressButton() {
    if (!katilButtonEnabled || !shown) return;
    if (katildi) {
        katildi = false;
        CancelBDW();
        katilButtonName = "Katıl";
    } else {
        katildi = true;
        RequestBDW();
        katilButtonName = "İptal";
    }
}

void BDWScreen::RequestBDW() {
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdBDWRequest");
}

void BDWScreen::CancelBDW() {
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdBDWCancelRequest");
}

namespace {

// --- server bodies ---

void CmdBDWRequest(Player& p) {
    // On a map without an event manager the request is dropped without a reply.
    if (Wars* w = Wars::Find()) w->EnterBDWRequest(p);
}
void CmdBDWCancelRequest(Player& p) {
    if (Wars* w = Wars::Find()) w->CancelBDWRequest(p);
}

void CmdEnterOX(Player& p) {
    // Only a living player at the quiz NPC of the joining map.
    if (Scene::activeSceneName() != "rizador" || p.health() <= 0) return;
    // The server looks for the NPC itself instead of relying on the client. A wrong place or NPC
    // ends silently; only a quiz that is not running is answered with a popup.
    NpcBehaviour* npc = NpcInReach(p);
    if (!npc || !npc->isOXEventer) return;
    EventSettings* m = EventSettings::Find();
    if (!m || !m->ox.OXEtkinligiAktif) {
        if (p.scripts) p.scripts->TargetShowPopupMessage(nullptr, "ox_not_active_now");
        return;
    }
    // The mark is written before the player is sent away, so it is on the bus by the time they
    // arrive. A player called Nova gets the key ox-Nova with value 1.
    SharedBus::Current().WriteInt("ox-" + p.entityName(), 1);
    SendToGate(p, 6);
}

void CmdSoruSor(Player& p, std::string soru, std::int32_t ox) {
    // The GM value must be exactly 2; any other value is ignored. Below, a nonzero answer is
    // reduced to 1, so 5 counts as 1.
    if (p.GM.Get() != 2) return;
    if (Wars* w = Wars::Find()) w->OXSoruSor(soru, ox != 0 ? 1 : 0);
}

// --- client bodies ---

bool Local(Player& p) { return p.isLocalPlayer(); }

void TargetBDWDoorOpen(Player& p, std::int32_t remainTime) {
    if (!Local(p)) return;
    // An opening door means the war has not taken this player in yet, so the flag is cleared both
    // on the player and on WarsClient.
    p.inBDW = false;
    WarsClient::FindOrCreate().inBDW = false;
    BDWScreen::FindOrCreate().StartWindow(remainTime);
}

void TargetEnterBDW(Player& p) {
    if (!Local(p)) return;
    p.inBDW = true;
    WarsClient& c = WarsClient::FindOrCreate();
    c.inBDW = true;
    // The loading text stands until the first DecraseBDWTime tick puts the war's own header in its
    // place.
    c.ShowScoreboard(Dil::Get("loading"), true);
}

void TargetBdwHasStarted(Player& p, std::int32_t remain) {
    if (!Local(p)) return;
    WarsClient& c = WarsClient::FindOrCreate();
    c.BDWremainTimeInt = remain;
    // LoadPlayerToClient sends this call as well, so a countdown may already be running; a second
    // one would make the time fall twice as fast.
    c.Cancel("DecraseBDWTime");
    c.Repeat(1, 1, [&c] { c.DecraseBDWTime(); }, "DecraseBDWTime");
}

void TargetBrodcastBDWScore(Player& p, std::int32_t human, std::int32_t vazez) {
    if (Local(p)) WarsClient::FindOrCreate().UpdateScores(human, vazez);
}

void TargetSendOXQuestion(Player& p, std::string soru) {
    if (Local(p)) WarsClient::FindOrCreate().OXShowSoru(soru);
}

void TargetChangeLunarDoorStatus(Player& p, bool status) {
    if (Local(p)) WarsClient::FindOrCreate().LunarDoorsChangeLocal(status);
}

// This war's board has no clock. SyncScore is therefore called directly with 0, since UpdateScores
// would pass the border war's remaining seconds.
void TargetLunarScore(Player& p, std::int32_t human, std::int32_t vazez) {
    if (!Local(p)) return;
    WarsClient& c = WarsClient::FindOrCreate();
    c.human = human;
    c.vazez = vazez;
    c.ShowScoreboard(Dil::Get("dark_moon_war"), false);
    if (UIScoreBoardNations* b = c.Scoreboard(true)) b->SyncScore(human, vazez, 0);
    if (auto& weather = PlayerClientHooks::Current().SetWeather) weather(0);
}

// --- hooks ---

void BindHooks() {
    // Event hooks receive the manager and use Of, which adds the component if needed. NPC, travel
    // and chat hooks receive none, so they use Find and fall back to doing nothing or to a neutral
    // answer. Plain assignments here replace earlier bindings.
    EventHooks& h = EventHooks::Current();
    h.StartBDWServer = [](EventSettings& m) { Wars::Of(m).StartBDWServer(); };
    h.PlaceInBDW = [](EventSettings& m, Player& p) { Wars::Of(m).PlaceInBDW(p); };
    h.AddPointToTeam = [](EventSettings& m, std::int32_t zone, std::int32_t nation, std::int32_t points) {
        Wars::Of(m).AddPointToTeam(zone, nation, points);
    };
    h.AddPlayerToOx = [](EventSettings& m, Player& p) { Wars::Of(m).AddPlayerToOx(p); };
    h.CloseOX = [](EventSettings& m) { Wars::Of(m).CloseOX(); };
    h.StartLunarWar = [](EventSettings& m) { Wars::Of(m).StartLunarWar(); };
    h.CloseLunarWar = [](EventSettings& m) { Wars::Of(m).CloseLunarWar(); };
    h.AddPlayerToLunarWar = [](EventSettings& m, Player& p) { Wars::Of(m).AddPlayerToLunarWar(p); };
    h.LunarAddPointToTeam = [](EventSettings& m, Player& killer) { Wars::Of(m).LunarAddPointToTeam(killer.nation.Get()); };
    h.DoorsOpen = [](EventSettings& m) { Wars::Of(m).DoorsOpen(); };
    h.CallLunarThings = [](EventSettings& m) {
        Wars& w = Wars::Of(m);
        if (Scene::activeSceneName() == "rizador") {
            // The bus reader has just read the quiz switch: keys of an earlier quiz go before
            // anybody can join this one.
            const bool active = m.ox.OXEtkinligiAktif;
            // Only the change from inactive to active clears the keys. For the readings false,
            // true, true, false, true it happens at the second and the fifth; clearing on every
            // active reading would erase players who have already joined.
            if (active && !w.ox.wasActive) SharedBus::Current().DeletePrefix("ox-");
            w.ox.wasActive = active;
        }
        w.CallLunarThings();
    };
    h.ReturnToEvent = [](EventSettings& m, Player& p) { return Wars::Of(m).ReturnToBDW(p); };
    h.LoadPlayerToClient = [](EventSettings& m, Player& p) { Wars::Of(m).LoadPlayerToClient(p); };

    NpcHooks& n = NpcHooks::Current();
    n.WarderKesildi = [](std::int32_t nation, Player* kesen) {
        if (Wars* w = Wars::Find()) w->WarderKesildi(nation, kesen);
    };
    n.KeeperKesildi = [](std::int32_t nation, Player* kesen) {
        if (Wars* w = Wars::Find()) w->KeeperKesildi(nation, kesen);
    };
    TravelHooks& t = TravelHooks::Current();
    // Without an event manager travel hears that the war has not ended, and the hook below reports
    // winner 0.
    t.IsLunarWarEnded = [] {
        Wars* w = Wars::Find();
        return w && w->lunar.IsLunarWarEnded;
    };
    t.LunarWinnerNation = [] {
        Wars* w = Wars::Find();
        return w ? w->lunar.LunarWinnerNation : 0;
    };
    // The pointer leads into the Wars component, so it must not be kept beyond that component's
    // life.
    ChatHooks::Current().Quiz = []() -> ChatQuiz* {
        Wars* w = Wars::Find();
        return w ? &w->math.quiz : nullptr;
    };
    // Warders, keepers and the other NPCs at war are fought like enemies of their nation; no
    // other feature binds this yet.
    SkillUseHooks& skills = SkillUseHooks::Current();
    // A binding that is already there stays. An Npc that is not an NpcBehaviour counts as not at
    // war and, in the next hook, as nation 0.
    if (!skills.NpcIsInWar)
        skills.NpcIsInWar = [](Npc& n) {
            auto* b = dynamic_cast<NpcBehaviour*>(&n);
            return b && b->IsInWar;
        };
    if (!skills.NpcNation)
        skills.NpcNation = [](Npc& n) {
            auto* b = dynamic_cast<NpcBehaviour*>(&n);
            return b ? b->nation : 0;
        };
    WarHooks& wh = WarHooks::Current();
    if (!wh.GatesChanged) wh.GatesChanged = [] { NavMesh::MarkSceneGeometryChanged(); };
}

// For GM words, which should fail loudly: the throw goes to whoever runs the command, whereas the
// player commands above quietly do nothing.
Wars& Here() {
    Wars* w = Wars::Find();
    if (!w) throw std::runtime_error("this map has no event manager");
    return *w;
}

void RegisterGmWords() {
    using Ctx = GmContext;
    const CommandLine GM = CommandLine::GM;
    GmCommands::Add(GM, "openBdw", [](Ctx&) { Here().OpenBDW(); });
    for (const auto& [word, point] : {std::pair{"bdw", "BDWCenter"}, std::pair{"lunar", "LunarHumanStart"},
                                      std::pair{"ox", "OXInArea"}, std::pair{"oxOut", "OXOutArea"}})
        EventPlaces::Add(word, [point = std::string(point)]() -> std::optional<Vector3> {
            // The point is looked up when the word is used, not at registration, so it is found in
            // the scene loaded at that time and gives nullopt on a map that lacks it.
            if (SceneObject* o = Scene::Find(point)) return o->transform().position();
            return std::nullopt;
        });
    GmCommands::Add(GM, "finishOX", [](Ctx&) { Here().FinishOXEvent(); });
    GmCommands::Add(GM, "kickAllOX", [](Ctx&) { Here().RemoveAllPlayersInOx(); });
    GmCommands::Add(GM, "addOX", [](Ctx& c) { Here().AddPlayerToOx(c.Online(1), true); });
    GmCommands::Add(GM, "stopLunarWarForScore", [](Ctx&) { Here().CloseLunarWarIfNotKeepersKilled(); });
    // Only the event map knows the scores; elsewhere both read 0.
    GmCommands::Add(GM, "lunarWarScores", [](Ctx&) {
        const LunarState& l = Here().lunar;
        Chat::NoticeAllMaps("lunar_war_scores - Ork: " + std::to_string(l.LunarVazezScore) +
                            " - Elf: " + std::to_string(l.LunarHumanScore));
    });
    GmCommands::Add(GM, "changeLunarDoorTime", [](Ctx& c) {
        const std::int32_t seconds = c.Int(1);
        // Refused before anything is stored, so the previous closed time stays in force.
        if (seconds <= 0) throw std::invalid_argument("the gates need a closed time above 0");
        Here().lunar.LunarDoorOpenTime = seconds;
        c.Reply("Kapı açılma süresi değiştirildi: " + std::to_string(seconds));
    });
    // The arguments swap places: 5 at position 1 and 10 at position 2 become StartBilgiYarisi(10,
    // 5).
    GmCommands::Add(GM, "startBilgi", [](Ctx& c) { Here().StartBilgiYarisi(c.Int(2), c.Int(1)); });
    GmCommands::Add(GM, "stopBilgi", [](Ctx&) { Here().StopBilgiYarisi(); });
}

}  // namespace

// The IsRegistered checks let this run more than once in a process, as WarsScene does before each
// test, without registering a component name twice.
void RegisterWarsFeature() {
    if (!Scene::IsRegistered("BDWBlocks")) Scene::RegisterComponent<BDWBlocks>("BDWBlocks");
    if (!Scene::IsRegistered("Wars")) Scene::RegisterComponent<Wars>("Wars");
    using C = PlayerComp;
    PlayerCalls::Command(C::Player, "CmdBDWRequest", &CmdBDWRequest);
    PlayerCalls::Command(C::Player, "CmdBDWCancelRequest", &CmdBDWCancelRequest);
    PlayerCalls::Command(C::Player, "CmdEnterOX", &CmdEnterOX);
    PlayerCalls::Command(C::Player, "CmdSoruSor", &CmdSoruSor);
    PlayerCalls::Client(C::Player, "TargetBDWDoorOpen", &TargetBDWDoorOpen);
    PlayerCalls::Client(C::Player, "TargetEnterBDW", &TargetEnterBDW);
    PlayerCalls::Client(C::Player, "TargetBdwHasStarted", &TargetBdwHasStarted);
    PlayerCalls::Client(C::Player, "TargetBrodcastBDWScore", &TargetBrodcastBDWScore);
    PlayerCalls::Client(C::Player, "TargetSendOXQuestion", &TargetSendOXQuestion);
    PlayerCalls::Client(C::Player, "TargetChangeLunarDoorStatus", &TargetChangeLunarDoorStatus);
    PlayerCalls::Client(C::Player, "TargetLunarScore", &TargetLunarScore);
    EventCodes::Register("DMW", [](EventSettings& m) {
        Wars& w = Wars::Of(m);
        // While the door is open, a repeated DMW code does not call OpenBDW again.
        if (!w.bdw.BDWDoorOpen) w.OpenBDW();
    });
    BindHooks();
    RegisterGmWords();
}
