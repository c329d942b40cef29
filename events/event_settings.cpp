/*
 * Carries out on one map server what others leave for it on the shared bus: notices, whispers,
 * kicks, the entrance and the events' switches. Update gathers frame time and runs BusStep once
 * per period, which handles the scene's text keys first, then the event flags, then a request to
 * disconnect one character. What each order does comes from the functions in EventHooks, and an
 * unset one is skipped. EventMapChannel keeps a time-stamped mark on the bus that tells which
 * channel runs the event map.
 */
#include "events/event_settings.h"

#include <chrono>
#include <exception>

#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "server/db/shared_bus.h"

EventHooks& EventHooks::Current() {
    static EventHooks hooks;
    return hooks;
}
void EventHooks::ResetForTests() { Current() = EventHooks{}; }

namespace {

// The text keys of a scene, in the order the tick acts on them.
constexpr const char* kSceneKeys[] = {"_notice_onlyChat", "_pm", "_notice", "_disconnect", "_closeEnterance",
                                      "_openEnterance"};

// Catches everything, also what is not a std::exception, so that a failure for one player does not
// stop the loop over the others.
void Guarded(const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        Fault::Report(what, Scene::activeSceneName(), std::current_exception());
    }
}

}  // namespace

// Null when no object has the tag or the tagged one lacks the component.
EventSettings* EventSettings::Find() {
    SceneObject* o = Scene::FindWithTag("EventManager");
    return o ? o->GetComponent<EventSettings>() : nullptr;
}

std::string EventSettings::BusReader() const {
    const EventHooks& h = EventHooks::Current();
    // The name separates the channels of a scene, as in "cz:2", so each of them gets a value once.
    // Without a channel hook it is channel 1.
    return Scene::activeSceneName() + ":" + std::to_string(h.channel ? h.channel() : 1);
}

void EventSettings::Start() {
    if (Scene::activeSceneName() == "event")
        After(50, [this] {
            // The hook is looked up when the 50 s are over, so it may be set after Start.
            if (auto& f = EventHooks::Current().DoorsOpen) f(*this);
        }, "DoorsOpen");
    Repeat(kCheckPeriod, kCheckPeriod, [this] { ControlEventsHour(); }, "ControlEventsHour");
}

void EventSettings::Update() {
    tick.sayac += Time::deltaTime();
    if (tick.sayac < kTickPeriod) return;
    // Time beyond the period is dropped, so a long frame leads to one tick and not to several in a
    // row.
    tick.sayac = 0;
    if (!NetSide::serverActive) return;
    try {
        BusStep();
    } catch (const std::exception& e) {
        // A store that fails (database away) is tried again on the next tick.
        Log::Error(std::string("shared bus tick: ") + e.what());
    }
}

void EventSettings::BusStep() {
    SharedBus& bus = SharedBus::Current();
    EventHooks& h = EventHooks::Current();
    const std::string scene = Scene::activeSceneName();
    if (!tick.startResetDone) {
        // Only the event map resets the war's door flag: a nation map restarting just after
        // the signal must not cancel a war whose players are on their way.
        if (scene == "event") bus.WriteInt("isBDWOpen", 0);
        // Set only after the write. If the bus throws, the next tick tries the reset again.
        tick.startResetDone = true;
    }

    std::vector<std::string> keys;
    for (const char* k : kSceneKeys) keys.push_back(scene + k);
    // Every server of the scene (each channel) acts once on each value.
    std::map<std::string, std::string> got = bus.TakeNew(BusReader(), keys);
    // A key with nothing new reads as empty, so below an empty text means no order.
    auto value = [&](const char* suffix) -> std::string {
        auto it = got.find(scene + suffix);
        return it == got.end() ? std::string() : it->second;
    };
    std::vector<Player*>& online = Player::onlinePlayersList();
    // The value has been taken by now, so a notice that finds nobody online is dropped and not
    // kept for the next player to arrive.
    if (std::string v = value("_notice_onlyChat"); !v.empty() && !online.empty()) {
        if (h.NoticeOnlyChat) h.NoticeOnlyChat(v);
        else Log::Info("notice (chat): " + v);
    }
    if (std::string v = value("_pm"); !v.empty()) {
        // Loops over a copy, since the call may change the list of online players.
        for (Player* p : std::vector<Player*>(online))
            if (p && h.SendWhisperFromServer) Guarded("whisper", [&] { h.SendWhisperFromServer(*p, v, "[Kaldrith]"); });
    }
    if (std::string v = value("_notice"); !v.empty() && !online.empty()) {
        if (h.NoticeOnServer) h.NoticeOnServer(v);
        else Log::Info("notice: " + v);
    }
    if (!value("_disconnect").empty()) {
        // The entrance closes first, so that nobody who is thrown out comes straight back in.
        if (h.CloseEnterance) h.CloseEnterance();
        for (Player* p : std::vector<Player*>(online)) {
            // Players with GM level 2 stay connected.
            if (!p || p->GM.Get() == 2 || !h.Disconnect) continue;
            try {
                h.Disconnect(*p);
            } catch (const std::exception& e) {
                Log::Warning(std::string("disconnect: ") + e.what());
            }
        }
        Log::Info("every player disconnected, entrance closed");
    }
    if (!value("_closeEnterance").empty()) {
        if (h.CloseEnterance) h.CloseEnterance();
        Log::Info("entrance closed");
    }
    // The operator's word from the command line: one server of the scene whose entrance is
    // still closed takes it.
    const bool closed = !h.IsEntranceOpen || !h.IsEntranceOpen();
    // The operator's word is taken only if the first key is empty and the entrance is closed.
    // Otherwise it stays on the bus for another server of the scene.
    if (!value("_openEnterance").empty() || (closed && !bus.Take(scene + "_operatorOpenEnterance").empty())) {
        if (h.OpenEnterance) h.OpenEnterance();
        Log::Info("entrance opened");
    }

    if (scene == "rizador") {
        // A missing key reads as -1 and leaves the switch as it is.
        std::int32_t ox = bus.ReadInt("OpenOXForRizador", -1);
        if (ox == 1) this->ox.OXEtkinligiAktif = true;
        else if (ox == 0) this->ox.OXEtkinligiAktif = false;
    }
    if (scene == "event") EventSceneFlags();
    else if (h.CallLunarThings) h.CallLunarThings(*this);
    CallAdminFuncts();
}

namespace EventMapChannel {
namespace {
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
// The bar belongs to the mark: without it channel 1 would also match a value of channel 12.
std::string Mark(std::int32_t channel) { return std::to_string(channel) + "|"; }
}  // namespace

std::optional<std::int32_t> OtherRunning(std::int32_t channel) {
    const std::string v = SharedBus::Current().Read(kKey);
    const auto bar = v.find('|');
    if (bar == std::string::npos) return std::nullopt;
    std::optional<std::int32_t> ch = Numbers::TryParseInt(v.substr(0, bar));
    std::optional<std::int64_t> at = Numbers::TryParseInt64(v.substr(bar + 1));
    // No other channel counts as running if the value cannot be read, is this channel's own or is
    // older than kFreshMs. A server that stops without Release thus frees the place by itself.
    if (!ch || !at || *ch == channel || NowMs() - *at > kFreshMs) return std::nullopt;
    return ch;
}

void Hold(std::int32_t channel) { SharedBus::Current().Write(kKey, Mark(channel) + std::to_string(NowMs())); }

void Release(std::int32_t channel) {
    SharedBus& bus = SharedBus::Current();
    const std::string v = bus.Read(kKey);
    // Removed only if it is still the value just read, so a mark another channel wrote in between
    // stays.
    if (v.rfind(Mark(channel), 0) == 0) bus.TakeIf(kKey, v);
}

}  // namespace EventMapChannel

void EventSettings::EventSceneFlags() {
    SharedBus& bus = SharedBus::Current();
    EventHooks& h = EventHooks::Current();
    // Renewed on every tick of the event map, which keeps the stamp fresh.
    EventMapChannel::Hold(h.channel ? h.channel() : 1);
    // One read for the level flags of the event map.
    std::map<std::string, std::string> f = bus.ReadMany({"isOXOpen", "isBDWOpen", "isLunarOpen", "isLunarClosed"});
    auto is = [&](const char* k, const char* v) { return f.count(k) && f[k] == v; };
    if (is("isOXOpen", "1") && !ox.OXEtkinligiAktif) ox.OXEtkinligiAktif = true;
    // The flag stays "0" and the event stays active during the 10 s wait, so without closePending
    // each tick would queue another close.
    if (is("isOXOpen", "0") && ox.OXEtkinligiAktif && !ox.closePending) {
        ox.closePending = true;
        After(10, [this] {
            ox.closePending = false;
            if (auto& c = EventHooks::Current().CloseOX) c(*this);
        }, "CloseOX");
    }
    // The flags read above may be out of date by now. TakeIf decides, so a signal acts on the one
    // server that removes it.
    if (!bdw.BDWOpen && is("isBDWOpen", "1") && bus.TakeIf("isBDWOpen", "1")) {
        bdw.BDWOpen = true;
        if (h.StartBDWServer) h.StartBDWServer(*this);
    }
    if (is("isLunarOpen", "1") && bus.TakeIf("isLunarOpen", "1")) {
        Log::Info("Lunar War opens");
        if (h.StartLunarWar) h.StartLunarWar(*this);
    }
    if (is("isLunarClosed", "1") && bus.TakeIf("isLunarClosed", "1")) {
        Log::Info("Lunar War closes");
        if (h.CloseLunarWar) h.CloseLunarWar(*this);
    }
}

void EventSettings::CallAdminFuncts() {
    SharedBus& bus = SharedBus::Current();
    std::string name = bus.Read("disconnectChar");
    if (name.empty()) return;
    // The name is off the bus before the disconnect runs, so a disconnect that throws is logged
    // and not repeated.
    Player* p = Player::FindOnline(name);
    // Left for the server that holds the character; cleared only if it still names it.
    if (!p || !bus.TakeIf("disconnectChar", name)) return;
    if (auto& d = EventHooks::Current().Disconnect) {
        try {
            d(*p);
        } catch (const std::exception& e) {
            Log::Warning(std::string("disconnect ") + name + ": " + e.what());
        }
    }
}

void EventSettings::OpenMobs() {
    // Bosses are left out here and in CloseMobs, so their invincible flag stays as others set it.
    for (Monster* m : Scene::FindComponents<Monster>())
        if (m && !m->BOSS) m->invincible = false;
}

void EventSettings::CloseMobs() {
    for (Monster* m : Scene::FindComponents<Monster>())
        if (m && !m->BOSS) m->invincible = true;
}

void EventSettings::NoticeOnlyChat(const std::string& msg) {
    std::string text = msg;
    // Searches from the start after each cut, because a cut can join a new match: "notnotice ice
    // hi" becomes "notice hi" and then "hi". 7 is the length of the word with its space.
    for (std::size_t at; (at = text.find("notice ")) != std::string::npos;) text.erase(at, 7);
    auto& line = EventHooks::Current().ChatLineToPlayer;
    if (!line) return;
    // Goes by the tag and skips tagged objects that have no Player.
    for (SceneObject* o : Scene::FindAllWithTag("Player"))
        if (Player* p = o ? o->GetComponent<Player>() : nullptr) line(*p, text);
}
