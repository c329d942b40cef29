/*
 * Connects the events feature to the rest of the server: client commands, hooks of other features,
 * timetable codes and GM words all end in calls on the scene's EventSettings. The manager is
 * looked up at each call and not stored, so the bindings follow whichever scene is loaded. Panel
 * requests for lists, infos and rankings pass through a limiter that keeps its state per player
 * and kind. RegisterEventsFeature at the end makes all the bindings.
 */
#include <exception>
#include <functional>
#include <unordered_map>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/entity_services.h"
#include "entities/player_combat.h"
#include "events/event_panels.h"
#include "events/event_places.h"
#include "events/event_settings.h"
#include "items/item_services.h"
#include "moderation/gm_commands.h"
#include "net/network_connection.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "social/whispers.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

namespace {

// The entering panel's request; the manager of the scene decides.
void CmdEnterEventRequest(Player& p, std::string enteringEventNameGelen) {
    // The result is ignored: a refused player gets no reply, and on a map without a manager the
    // request does nothing.
    if (EventSettings* m = EventSettings::Find()) m->RequestPlayerEnterAnEvent(p, enteringEventNameGelen);
}

// The panels' requests sort or query on the main thread: each player gets at most one answer
// of a kind per second. A request inside that second is answered at its end, once, with the
// latest arguments, so a panel never waits for an answer that was dropped.
struct Pending {
    // Far enough in the past that the first request is answered at once, even at game time 0: 0 -
    // (-1000) is well over one second.
    float answeredAt = -1000;
    // True while a timer for this entry is waiting, so that further requests don't start a second
    // one.
    bool scheduled = false;
    // The answer the timer will send; each new request inside the second replaces it.
    std::function<void(Player&)> reply;
};
// Keyed by player name and kind, such as "Ayla/ranking", so a player's ranking request does not
// delay the event list.
std::unordered_map<std::string, Pending>& Answers() {
    static std::unordered_map<std::string, Pending> a;
    return a;
}

}  // namespace

void AnswerOncePerSecond(Player& p, const char* kind, std::function<void(Player&)> reply) {
    const std::string name = p.entityName();
    const std::string key = name + "/" + kind;
    auto& all = Answers();
    // Bounds the table, since entries are not removed one by one. It must come before the
    // reference below is taken, because clearing would leave that reference dangling.
    if (all.size() > 20000) all.clear();
    Pending& a = all[key];
    const float now = Time::time();
    // The first test covers a clock that reads less than the stored time; without it the player
    // would wait until the clock caught up.
    if (now < a.answeredAt || now - a.answeredAt >= 1.0f) {
        a.answeredAt = now;
        reply(p);
        return;
    }
    a.reply = std::move(reply);
    EventSettings* m = EventSettings::Find();
    if (a.scheduled || !m) return;
    a.scheduled = true;
    // Captures the key and name by value, not the player or the entry: the player may leave and
    // the table may be cleared before the timer fires. Both are looked up again inside.
    m->After(a.answeredAt + 1.0f - now, [key, name] {
        auto it = Answers().find(key);
        if (it == Answers().end()) return;
        Pending& later = it->second;
        later.scheduled = false;
        later.answeredAt = Time::time();
        // Taken out of the entry before it runs, so nothing old stays stored, even when the player
        // has gone and the reply is not sent.
        auto reply = std::move(later.reply);
        later.reply = nullptr;
        if (Player* again = Player::FindOnline(name); again && reply) reply(*again);
    });
}

namespace {

void CmdRequestActiveEvents(Player& p) {
    AnswerOncePerSecond(p, "events", [](Player& to) {
        PlayerCalls::Send(to, PlayerComp::PlayerScripts, "TargetActiveEventsList", Database::GetActiveEventList());
    });
}

// The code is copied into the reply, which may run up to a second later. The limiter's kind is
// "info" for every code, so asking for two events within a second delays the second answer. A code
// without an info text is answered with an empty string.
void CmdRequestEventInfos(Player& p, std::string EventCode) {
    AnswerOncePerSecond(p, "info", [EventCode](Player& to) {
        PlayerCalls::Send(to, PlayerComp::PlayerScripts, "TargetResponseEventInfo",
                          Database::GetEventInfo(EventCode).value_or(""));
    });
}

void CmdRankingRequest(Player& p) {
    AnswerOncePerSecond(p, "ranking", [](Player& to) {
        EventSettings* m = EventSettings::Find();
        // Without a manager the panel still gets an answer, a lone "|".
        PlayerCalls::Send(to, PlayerComp::PlayerScripts, "TargetRankingResponse", m ? m->TOP14PlayerPKNP() : std::string("|"));
    });
}

void CmdClanRankingRequest(Player& p) {
    AnswerOncePerSecond(p, "clans", [](Player& to) {
        EventSettings* m = EventSettings::Find();
        PlayerCalls::Send(to, PlayerComp::PlayerScripts, "TargetClanRankingResponse", m ? m->TOP14ClanPKNP() : std::string());
    });
}

// Notices through the chat component of the first online player.
Chat* FirstChat() {
    for (Player* p : Player::onlinePlayersList())
        if (Chat* c = p ? p->GetComponent<Chat>() : nullptr) return c;
    return nullptr;
}

// The event hooks bound with a check keep a function that was set earlier, so another feature or a
// test can put its own in first. The game start, combat and world hooks are overwritten each time.
void BindHooks() {
    // A player that comes while the Frozen Palace's entering window is open gets its panel too.
    EntityHooks::Current().GameStartEventPanels = [](Player& p) {
        EventSettings* m = EventSettings::Find();
        if (m && m->entering.LastEnteringEvent == FrozenPalaceEntry::kEvent && Time::time() < m->entering.LastEventEntering)
            FrozenPalaceEntry::ShowPanel(p);
    };
    EventHooks& h = EventHooks::Current();
    if (!h.TeleportTo) h.TeleportTo = &Travel::TargetTeleportTo;
    if (!h.SendWhisperFromServer) h.SendWhisperFromServer = &Whispers::SendWhisperFromServer;
    if (!h.Disconnect)
        h.Disconnect = [](Player& p) {
            // A player without a connection is left alone.
            if (NetworkConnectionToClient* c = p.connectionToClient()) c->Disconnect();
        };
    if (!h.NoticeOnServer)
        h.NoticeOnServer = [](const std::string& t) {
            if (Chat* c = FirstChat()) c->NoticeOnServer(t);
        };
    if (!h.NoticeOnlyChat)
        h.NoticeOnlyChat = [](const std::string& t) {
            if (Chat* c = FirstChat()) c->NoticeOnlyChat(t);
        };

    CombatHooks& c = CombatHooks::Current();
    c.CallPlayerKilledPvP = [](Player& killer, Player& victim) {
        if (EventSettings* m = EventSettings::Find()) m->CallPlayerKilledPvP(killer, victim);
    };
    c.IncreaseNP = [](const std::string& name, std::int64_t np, std::int32_t nation, std::int32_t level,
                      const std::string& classs) {
        if (EventSettings* m = EventSettings::Find()) m->IncreaseNP(name, static_cast<std::int32_t>(np), nation, level, classs);
    };
    c.AddKilltoPkKillEvent = [](Player& p) {
        if (EventSettings* m = EventSettings::Find()) m->AddKilltoPkKillEvent(p);
    };
    c.ElderSoulBonus = [](Player& p) {
        EventSettings* m = EventSettings::Find();
        // Without a manager there is no bonus.
        return m && m->ElderSoulBonus(p);
    };
    WorldHooks& w = WorldHooks::Current();
    w.PlayerKilledAMonster = [](Player& p, MonsterBehaviour& monster) {
        if (EventSettings* m = EventSettings::Find()) m->PlayerKilledAMonster(p, monster);
    };
    w.ElderSoulRespawned = [](MonsterBehaviour&) {
        EventSettings* m = EventSettings::Find();
        if (!m) return;
        // Cleared before the notice and regardless of who is online, so a nation does not keep its
        // hold after the respawn.
        m->elderSoul.ElderSoulNation = 0;
        // The hook is tested because calling an empty std::function throws.
        if (!Player::onlinePlayersList().empty() && EventHooks::Current().NoticeOnServer)
            EventHooks::Current().NoticeOnServer("elder_soul_respawned");
    };
}

void RegisterEventCodes() {
    // The timetable runs the PK event only on a map that allows it, and never twice.
    EventCodes::Register("StartPKEvent", [](EventSettings& m) {
        // PKEventActive says whether this map allows the event, IsPKEventActive whether it is
        // running. These checks belong to the timetable codes; the GM word "pk" calls the manager
        // without them.
        if (m.pk.PKEventActive && !m.pk.IsPKEventActive) m.StartPKEvent();
    });
    EventCodes::Register("StopPKEvent", [](EventSettings& m) {
        if (m.pk.PKEventActive && m.pk.IsPKEventActive) m.StopPKEvent();
    });
    EventCodes::Register("StartPKKillEvent", [](EventSettings& m) {
        // The false marks a start by the timetable; the GM word passes true.
        if (!m.pkKill.IsPKKillEventActive) m.StartPKKillEvent(false);
    });
    EventCodes::Register("StopPKKillEvent", [](EventSettings& m) { m.StopPKKillEvent(); });
    EventCodes::Register("StartArenaOfGlory", [](EventSettings& m) { m.StartArenaofGlory(); });
    EventCodes::Register("FinishArenaOfGlory", [](EventSettings& m) { m.FinishArenaofGlory(); });
    EventCodes::Register("AverdGahRank", [](EventSettings& m) { m.AverdGahRankEvent(); });
}

// For the GM words only: a missing manager becomes an exception here, while the hooks and client
// commands quietly do without one.
EventSettings& Manager() {
    EventSettings* m = EventSettings::Find();
    if (!m) throw std::runtime_error("this map has no event manager");
    return *m;
}

void RegisterGmWords() {
    using Ctx = GmContext;
    const CommandLine GM = CommandLine::GM;
    GmCommands::Add(GM, "pk", [](Ctx& c) {
        // Only "pk open" starts the event; "pk" alone or with any other word stops it.
        if (c.Has(1) && c.Word(1) == "open") Manager().StartPKEvent();
        else Manager().StopPKEvent();
    });
    GmCommands::Add(GM, "resetpk", [](Ctx&) { Manager().ResetPlayerCounts(); });
    GmCommands::Add(GM, "top10Player", [](Ctx& c) {
        // The short list goes to the players on the map, the list of fifty only to the server's
        // log.
        c.MapNotice(Manager().TOPTenPlayerPK());
        Log::Info(Manager().TOP50PlayerPK());
    });
    GmCommands::Add(GM, "top10PlayerNp", [](Ctx& c) {
        c.MapNotice(Manager().TOPTenPlayerPKNP());
        Log::Info(Manager().TOP50PlayerPKNP());
    });
    GmCommands::Add(GM, "top10clan", [](Ctx& c) { c.MapNotice(Manager().TOPTenClanPK()); });
    // Item name, amount, kill step.
    GmCommands::Add(GM, "addPKKillEventGift", [](Ctx& c) { Manager().AddGiftOnPKKillEvent(c.Word(1), c.Int(3), c.Int(2)); });
    GmCommands::Add(GM, "removePKKillEventGifts", [](Ctx& c) { Manager().RemoveGiftOnPKKillEvent(c.Word(1)); });
    GmCommands::Add(GM, "clearPKKillEventGifts", [](Ctx&) { Manager().ClearPKKillEventGifts(); });
    GmCommands::Add(GM, "pkKillEventGifts", [](Ctx& c) { c.Reply(Manager().PKKillEventGiftList()); });
    GmCommands::Add(GM, "startPKKillEvent", [](Ctx&) { Manager().StartPKKillEvent(true); });
    GmCommands::Add(GM, "stopPKKillEvent", [](Ctx&) { Manager().StopPKKillEvent(); });
    // Goes straight to the database, so it also works on a map without a manager.
    GmCommands::Add(GM, "resetDailyDungeons", [](Ctx&) { Database::ResetDailyDungeons(); });
    // A place word that names no place of this map leaves the GM where it is.
    GmCommands::Add(GM, "teleportEvent", [](Ctx& c) {
        if (std::optional<Vector3> at = EventPlaces::Find(c.Word(1))) Travel::Teleport(c.gm, *at);
    });
    // The timetable words.
    for (const char* word : {"scheduleEvent", "clearScheduledEvents", "scheduledEventList", "removeEvent", "triggerEvent"})
        GmCommands::Add(GM, word, [](Ctx& c) {
            std::string reply;
            // One handler serves all five words, since the word itself is passed on in c.words.
            // False turns into a usage error quoting the typed line; an empty reply is a success
            // with nothing to say.
            if (!RunEventGmWord(Manager(), c.words, reply)) throw std::invalid_argument("usage: " + c.line);
            if (!reply.empty()) c.Reply(reply);
        });
}

}  // namespace

void RegisterEventsFeature() {
    // The guard lets this function be called again without registering the component twice.
    if (!Scene::IsRegistered("EventSettings")) Scene::RegisterComponent<EventSettings>("EventSettings");
    RegisterEventPanels();
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdEnterEventRequest", &CmdEnterEventRequest);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdRequestActiveEvents", &CmdRequestActiveEvents);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdRequestEventInfos", &CmdRequestEventInfos);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdRankingRequest", &CmdRankingRequest);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdClanRankingRequest", &CmdClanRankingRequest);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdGloryArenaSelectClass", &GloryArenaSelectClass);
    BindHooks();
    RegisterEventCodes();
    RegisterGmWords();
}
