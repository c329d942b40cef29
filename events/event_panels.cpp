/*
 * Builds the client's event widgets in code and connects them to the server by named calls. A
 * click or an opened panel sends a command; the reply arrives in one of the Target functions,
 * which looks up the remembered panel and lets it split the text and fill its widgets. The handles
 * must therefore be set before a request goes out. Repeated rows and entering panels are clones of
 * inactive templates, whose children are found again by name. RegisterEventPanels has to run
 * before scene loading or server calls can reach this code by name.
 */
#include "events/event_panels.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/event_settings.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "items/npc_shop_panels.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/color.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

using nlohmann::json;

EventPanelHooks& EventPanelHooks::Current() {
    static EventPanelHooks h;
    return h;
}
void EventPanelHooks::ResetForTests() { Current() = {}; }

// The result has one part more than there are separators: "a//b" split at '/' gives "a", "" and
// "b". Empty text gives one empty part, so callers may read parts[0] without a size check.
std::vector<std::string> SplitReply(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t i; (i = text.find(at, from)) != std::string::npos; from = i + 1) parts.push_back(text.substr(from, i - from));
    parts.push_back(text.substr(from));
    return parts;
}

namespace {

// These handles choose which panel receives the next reply. A panel puts itself here when it sends
// a request and takes itself out in OnDestroy.
Handle<EventsManagerUI> rememberedEvents;
Handle<LiveRanking> rememberedRanking;
std::string enteringEventName;  // the event of the last entering panel

json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
SceneObject& Node(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, json extra = json::array()) {
    // The rectangle comes first, followed by the extra components. The node's name matters too, as
    // several methods later fetch children with Find.
    json comps = json::array({Rect(pos, size)});
    for (auto& c : extra) comps.push_back(c);
    return Scene::CreateFromJson({{"name", name}, {"components", comps}}, &parent);
}
UIText& TextNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
    return *Node(parent, name, pos, size, json::array({{{"type", "Text"}, {"text", ""}, {"raycastTarget", false}}}))
                .GetComponent<UIText>();
}
Button& ButtonNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& label) {
    SceneObject& o = Node(parent, name, pos, size, json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
    // The label child must stay named "Text": the list rows and entering panels look it up by that
    // name after cloning.
    TextNode(o.transform(), "Text", {}, size).SetText(label);
    return *o.GetComponent<Button>();
}

std::vector<std::string> Split(const std::string& text, char at) { return SplitReply(text, at); }

void SendScriptsCommand(const char* name) {
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, name);
}

// Lets a server message that nobody asked for reach a panel the player has not opened yet. The
// scene is searched only when no panel is remembered, and the first hit is kept for later calls.
// Returns nullptr when the scene has none.
EventsManagerUI* FindEventsPanel() {
    if (EventsManagerUI* m = rememberedEvents.Get()) return m;
    auto all = Scene::FindComponents<EventsManagerUI>(false);
    if (all.empty()) return nullptr;
    rememberedEvents = Handle<EventsManagerUI>(all.front());
    return all.front();
}

// --- client bodies ---

void TargetActiveEventsList(Player&, std::vector<std::string> events) {
    if (EventsManagerUI* m = rememberedEvents.Get()) m->EventList(events);
}
void TargetResponseEventInfo(Player&, std::string info) {
    if (EventsManagerUI* m = rememberedEvents.Get()) m->ShowEventResponse(info);
}
void TargetSetEventActivePanel(Player&, std::string etkinlik, std::string, bool) {
    if (etkinlik != "GLORY_ARENA") return;
    EventsManagerUI* m = FindEventsPanel();
    if (!m) return;
    // ShowEvent also requests the event's details, so they are on their way before the player
    // opens the list. Create leaves EventsShowButton hidden, and this message is what reveals it.
    m->ShowEvent("GLORY_ARENA");
    if (m->EventsShowButton) m->EventsShowButton->SetActive(true);
}
void TargetSetIsInGloryArena(Player& p) { p.isInGloryArena = true; }
void TargetShowEventEnteringPanel(Player& p, std::string eventName, std::int64_t needMoney, std::int64_t needNP,
                                  std::int64_t needLevel, std::string eventNameText, float remainTime) {
    // Stored for EnterEvent, which sends this code back to the server; the panel itself receives
    // just the display text.
    enteringEventName = eventName;
    EventsManagerUI* m = FindEventsPanel();
    if (!m) return;
    // Without the owner's data gold counts as 0, so any positive price disables the button. All
    // three conditions must hold: 500 gold against a price of 0 does not help a player who is one
    // level short.
    const std::int64_t gold = p.onlyOwnerSync ? p.onlyOwnerSync->gold.Get() : 0;
    const bool can = gold >= needMoney && p.nationalPointMounthly >= needNP && p.level.Get() >= needLevel;
    m->ShowEnteringPanel(eventNameText, remainTime, can);
}
void TargetRankingResponse(Player&, std::string response) {
    if (LiveRanking* r = rememberedRanking.Get()) r->ShowRanking(response);
}
void TargetClanRankingResponse(Player&, std::string response) {
    if (auto& show = EventPanelHooks::Current().ClanRankingResponse) show(response);
    else Log::Info("clan ranking: " + response);
}

}  // namespace

std::string MinutesSeconds(float seconds) {
    // Fractions are cut off, not rounded, and negative time counts as zero: 125.9 becomes 125 and
    // prints "02:05". Minutes do not roll over into hours, so 3600 prints "60:00".
    const int whole = seconds > 0 ? static_cast<int>(seconds) : 0;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", whole / 60, whole % 60);
    return buf;
}

// --- the events panel ---

void EventsListButtonUI::Start() {
    if (Button* b = GetComponent<Button>()) b->onClick.AddListener([this] { Click(); });
}

void EventsListButtonUI::Click() {
    if (eventManager) eventManager->ShowEvent(eventCode);
}

// Builds the whole widget tree and hides what should open later. The click handlers hold ui by
// reference, so the component has to live as long as its buttons; all of them sit under the same
// root.
EventsManagerUI& EventsManagerUI::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "EventsManagerUI", {}, {1600, 900});
    auto& ui = root.AddComponent<EventsManagerUI>();
    Button& show = ButtonNode(root.transform(), "EventsShowButton", {700, 400}, {80, 80}, "Events");
    ui.EventsShowButton = &show.sceneObject();
    show.onClick.AddListener([&ui] { ui.ShowPanel(); });
    ui.EventsListPanel = &Node(root.transform(), "EventsListPanel", {}, {1200, 800});
    Transform& list = ui.EventsListPanel->transform();
    ui.ListParent = &Node(list, "ListParent", {-400, 0}, {300, 700},
                          json::array({{{"type", "VerticalLayoutGroup"}, {"spacing", 10}}}));
    ui.loading = &Node(list, "loading", {0, 0}, {100, 100});
    ui.loading->SetActive(false);
    Button& original = ButtonNode(list, "ListButtonOrginal", {-400, 380}, {280, 60}, "");
    original.sceneObject().AddComponent<EventsListButtonUI>().eventName =
        original.sceneObject().transform().Find("Text")->sceneObject().GetComponent<UIText>();
    ui.ListButtonOrginal = &original.sceneObject();
    // This button is just the template that EventList clones, so it stays hidden and each clone is
    // switched on separately.
    ui.ListButtonOrginal->SetActive(false);
    ui.EventInfoPanel = &Node(list, "EventInfoPanel", {200, 0}, {700, 700});
    Transform& info = ui.EventInfoPanel->transform();
    ui.EventName = &TextNode(info, "EventName", {0, 300}, {600, 50});
    ui.EventDescrip = &TextNode(info, "EventDescrip", {0, 150}, {600, 200});
    ui.EventTime = &TextNode(info, "EventTime", {0, 0}, {600, 80});
    ui.EventMap = &TextNode(info, "EventMap", {0, -100}, {600, 40});
    ui.EventChannel = &TextNode(info, "EventChannel", {0, -150}, {600, 40});
    ui.EventImage = Node(info, "EventImage", {250, 300}, {100, 100}, json::array({{{"type", "Image"}}})).GetComponent<Image>();
    Button& go = ButtonNode(info, "GoToEventButton", {0, -280}, {240, 60}, "Go");
    ui.GoToEventButton = &go.sceneObject();
    go.onClick.AddListener([&ui] { ui.GoToEvent(); });
    ui.EventInfoPanel->SetActive(false);
    ui.AoGPanel = &Node(root.transform(), "AoGPanel", {}, {1000, 400});
    const char* classes[] = {"Warrior", "Rogue", "Mage", "Priest"};  // the servers' class order
    // The loop index is the class number sent to the server, so reordering the names would change
    // which class a button selects. The buttons stand 250 apart, at x -375, -125, 125 and 375.
    for (std::int32_t i = 0; i < 4; ++i) {
        Button& b = ButtonNode(ui.AoGPanel->transform(), classes[i], {-375.0f + 250.0f * static_cast<float>(i), 0}, {200, 200},
                               classes[i]);
        b.onClick.AddListener([&ui, i] { ui.SelectClassForGloryArena(i); });
    }
    ui.AoGPanel->SetActive(false);
    ui.EventEnteringParent = &Node(root.transform(), "EventEnteringParent", {0, -350}, {600, 150});
    SceneObject& entering = Node(root.transform(), "EventEnteringObject", {0, -350}, {600, 150});
    auto& e = entering.AddComponent<EventEnteringPanelUI>();
    e.eventName = &TextNode(entering.transform(), "eventName", {0, 40}, {500, 40});
    e.remainTimeTXT = &TextNode(entering.transform(), "remainTimeTXT", {-150, -30}, {200, 40});
    e.EnterButton = &ButtonNode(entering.transform(), "EnterButton", {150, -30}, {200, 60}, "enter");
    e.EnterButtonText = e.EnterButton->sceneObject().transform().Find("Text")->sceneObject().GetComponent<UIText>();
    // The template must stay inactive: its remainTime is 0, so a running Update would push it
    // below zero and destroy the object that ShowEnteringPanel clones.
    entering.SetActive(false);
    ui.EventEnteringObject = &entering;
    ui.EventsListPanel->SetActive(false);
    ui.EventsShowButton->SetActive(false);
    return ui;
}

EventsManagerUI* EventsManagerUI::Remembered() { return rememberedEvents.Get(); }

void EventsManagerUI::OnDestroy() {
    // Clears the handle only if it still points here, so destroying an old panel does not cut off
    // a newer one that has since taken its place.
    if (rememberedEvents.Get() == this) rememberedEvents = {};
}

void EventsManagerUI::ShowPanel() {
    EventsListPanel->SetActive(true);
    RefreshList();
}

void EventsManagerUI::RefreshList() {
    loading->SetActive(true);
    // Works on a copy of the child list, because destroying a child at once changes the list being
    // walked.
    for (Transform* c : std::vector<Transform*>(ListParent->transform().children())) Scene::DestroyImmediate(c->sceneObject());
    // Must come before the command, since the reply is delivered to whichever panel is remembered.
    rememberedEvents = Handle<EventsManagerUI>(this);
    SendScriptsCommand("CmdRequestActiveEvents");
}

// Each entry is "code/text key": "GLORY_ARENA/arena_name" gives a row that opens GLORY_ARENA and
// is labelled with the translation of arena_name. Without a key the label is empty. Rows are
// appended; emptying the list beforehand is the work of RefreshList.
void EventsManagerUI::EventList(const std::vector<std::string>& events) {
    for (const std::string& e : events) {
        const std::vector<std::string> parts = Split(e, '/');
        SceneObject& b = Scene::Instantiate(*ListButtonOrginal, &ListParent->transform());
        b.SetActive(true);
        auto* button = b.GetComponent<EventsListButtonUI>();
        button->eventManager = this;
        button->eventCode = parts[0];
        // The label is looked up inside the clone, so the text set next lands on this row and not
        // on the template.
        button->eventName = b.transform().Find("Text")->sceneObject().GetComponent<UIText>();
        button->eventName->SetText(parts.size() > 1 ? Dil::Get(parts[1]) : std::string());
    }
    loading->SetActive(false);
}

void EventsManagerUI::ShowEvent(const std::string& EventCode) {
    loading->SetActive(true);
    if (Player* p = Utils::ClientLocalPlayer()) {
        rememberedEvents = Handle<EventsManagerUI>(this);
        PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdRequestEventInfos", EventCode);
    }
    SelectedEvent = EventCode;
    // Shown for the one event that GoToEvent accepts; both places must change together if another
    // event gets a Go button.
    GoToEventButton->SetActive(EventCode == "GLORY_ARENA");
    // The stock picture stands unless eventInformations has an entry for the code; with duplicates
    // the first entry wins.
    std::string image = stockImage;
    for (const EventInformations& i : eventInformations)
        if (i.eventCode == EventCode) {
            image = i.eventImage;
            break;
        }
    EventImage->SetSprite(image);
}

// The reply holds name, description, time, map and channel in that order, separated by '/'.
// Missing trailing fields turn into empty text, and empty fields are not looked up in Dil. The
// channel is shown as sent, untranslated.
void EventsManagerUI::ShowEventResponse(const std::string& eventInfo) {
    const std::vector<std::string> f = Split(eventInfo, '/');
    auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    auto translated = [&](std::size_t i) { return field(i).empty() ? std::string() : Dil::Get(field(i)); };
    EventName->SetText(translated(0));
    EventDescrip->SetText(translated(1));
    std::string time = field(2);
    // Every "{n}" becomes a line break, so "a{n}b" prints on two lines. The loop ends because the
    // replacement contains no new "{n}". This happens before the Dil lookup, which thus receives
    // the text with its breaks.
    for (std::size_t at; (at = time.find("{n}")) != std::string::npos;) time.replace(at, 3, "\n");
    EventTime->SetText(time.empty() ? std::string() : Dil::Get(time));
    EventMap->SetText(translated(3));
    EventChannel->SetText(field(4));
    EventInfoPanel->SetActive(true);
    loading->SetActive(false);
}

void EventsManagerUI::GoToEvent() {
    if (SelectedEvent != "GLORY_ARENA") return;
    AoGPanel->SetActive(true);
    EventsListPanel->SetActive(false);
}

void EventsManagerUI::SelectClassForGloryArena(std::int32_t sinif) {
    if (Player* p = Utils::ClientLocalPlayer())
        PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdGloryArenaSelectClass", sinif);
}

void EventsManagerUI::ShowEnteringPanel(const std::string& eventNameText, float remainTime, bool canEnter) {
    SceneObject& o = Scene::Instantiate(*EventEnteringObject, &EventEnteringParent->transform());
    auto* panel = o.GetComponent<EventEnteringPanelUI>();
    // The clone's widgets are fetched by the child names given in Create; renaming one there
    // without changing it here makes Find miss it.
    panel->eventName = o.transform().Find("eventName")->sceneObject().GetComponent<UIText>();
    panel->remainTimeTXT = o.transform().Find("remainTimeTXT")->sceneObject().GetComponent<UIText>();
    panel->EnterButton = o.transform().Find("EnterButton")->sceneObject().GetComponent<Button>();
    panel->EnterButtonText = panel->EnterButton->sceneObject().transform().Find("Text")->sceneObject().GetComponent<UIText>();
    panel->eventName->SetText(Dil::Get(eventNameText));
    panel->remainTime = remainTime;
    panel->remainTimeTXT->SetText(MinutesSeconds(remainTime));
    if (!canEnter) {
        panel->EnterButton->SetInteractable(false);
        panel->EnterButtonText->SetText(Dil::Get("cant_enter"));
    }
    // Activated last, once the time and button state are set, so the first Update counts down from
    // remainTime and not from the template's 0.
    o.SetActive(true);
}

// --- the entering panel ---

void EventEnteringPanelUI::Start() {
    if (EnterButton) EnterButton->onClick.AddListener([this] { EnterEvent(); });
}

void EventEnteringPanelUI::Update() {
    remainTime -= Time::deltaTime();
    if (remainTime < 0) {
        // Returns straight after Destroy so that an expired panel does not redraw its clock.
        // Exactly 0 still counts as open and shows "00:00".
        Scene::Destroy(sceneObject());
        return;
    }
    if (remainTimeTXT) remainTimeTXT->SetText(MinutesSeconds(remainTime));
}

void EventEnteringPanelUI::EnterEvent() {
    // The button is locked before the command is sent, without waiting for an answer, so one panel
    // sends at most one request by click.
    EnterButtonText->SetText("Entered");
    EnterButton->SetInteractable(false);
    if (Player* p = Utils::ClientLocalPlayer())
        PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdEnterEventRequest", enteringEventName);
}

// --- the nations' scoreboard ---

UIScoreBoardNations& UIScoreBoardNations::Create(Transform& parent) {
    SceneObject& root = Node(parent, "ScoreBoardNations", {0, 400}, {400, 120});
    auto& b = root.AddComponent<UIScoreBoardNations>();
    b.Header = &Node(root.transform(), "Header", {0, 40}, {400, 40});
    b.Score = &TextNode(root.transform(), "Score", {0, 0}, {300, 40});
    b.remainTime = &TextNode(root.transform(), "remainTime", {0, -40}, {200, 40});
    return b;
}

// UpdateOverride stops only the local countdown; the score is redrawn every frame either way.
// Starting from 1200, a frame of 0.02 seconds leaves 1199.98, which shows as "19:59". Once the
// time reaches zero the text is no longer touched.
void UIScoreBoardNations::Update() {
    if (!UpdateOverride) {
        RemainTime -= Time::deltaTime();
        if (RemainTime > 0) {
            const int whole = static_cast<int>(RemainTime);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d", whole / 60, whole % 60);
            remainTime->SetText(buf);
        }
    }
    Score->SetText(std::to_string(elfScore) + " - " + std::to_string(orkScore));
}

// A remain of zero or less means the scores change and the clock keeps running as it was.
void UIScoreBoardNations::SyncScore(std::int32_t ElfScore, std::int32_t OrkScore, float remain) {
    if (remain > 0) RemainTime = remain;
    elfScore = ElfScore;
    orkScore = OrkScore;
}

void UIScoreBoardNations::SyncTime(float remain) {
    // Corrects a running clock only. After it has run out this call has no effect, and it takes a
    // SyncScore with a positive time to start it again.
    if (RemainTime > 0) RemainTime = remain;
}

// --- the experience banner ---

EventUI& EventUI::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "EventUI", {0, 450}, {400, 60});
    auto& e = root.AddComponent<EventUI>();
    e.panel = &Node(root.transform(), "panel", {}, {400, 60});
    e.panelText = &TextNode(e.panel->transform(), "panelText", {}, {380, 50});
    e.panel->SetActive(false);
    return e;
}

void EventUI::Start() {
    // The factor is a percentage with 100 as the normal rate and as the default when nothing is
    // stored: 150 shows "EXP EVENT +%50". It is read once, so a change made later does not alter a
    // banner that has already started.
    const int factor = Prefs::GetInt("expKatsayi", 100);
    if (factor == 100) return;
    panel->SetActive(true);
    panelText->SetText("EXP EVENT +%" + std::to_string(factor - 100));
}

// --- the screen buttons ---

void CanvasOutScripts::Start() {
    // Both objects are looked up by tag once. If either is absent its pointer stays null and the
    // buttons that depend on it do nothing.
    if (SceneObject* o = Scene::FindWithTag("EventManager")) eventManager = o->GetComponent<EventSettings>();
    TeleportGate = Scene::FindWithTag("TeleportGate");
}

void CanvasOutScripts::EnterCapeRequest() {
    if (eventManager && EventPanelHooks::Current().EnterCapeRequestLocal) EventPanelHooks::Current().EnterCapeRequestLocal(*eventManager);
}

void CanvasOutScripts::TeleportTo() {
    if (TeleportGate && EventPanelHooks::Current().TeleportGateTo) EventPanelHooks::Current().TeleportGateTo(*TeleportGate);
}

void CanvasOutScripts::StartCinematic() {
    if (eventManager && EventPanelHooks::Current().VSArenaCinematic)
        EventPanelHooks::Current().VSArenaCinematic(eventManager->sceneObject(), true);
}

void CanvasOutScripts::StopCinematic() {
    if (eventManager && EventPanelHooks::Current().VSArenaCinematic)
        EventPanelHooks::Current().VSArenaCinematic(eventManager->sceneObject(), false);
}

// --- the live ranking ---

LiveRanking& LiveRanking::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "LiveRanking", {}, {1200, 900});
    // Switched off before the component is added, so the ranking is not requested while the panel
    // is still being built; showing the panel later triggers OnEnable.
    root.SetActive(false);
    auto& r = root.AddComponent<LiveRanking>();
    r.loading = &Node(root.transform(), "loading", {}, {100, 100});
    for (int side = 0; side < 2; ++side) {
        SceneObject& content = Node(root.transform(), side == 0 ? "ElvenContent" : "OrcContent",
                                    {side == 0 ? -300.0f : 300.0f, 0}, {560, 840});
        // Fourteen rows, 60 apart, run from y 390 down to -390. ShowRanking uses the same limit of
        // 14 and the same child names, so both places have to change together.
        for (int i = 0; i < 14; ++i) {
            SceneObject& row = Node(content.transform(), "Row" + std::to_string(i), {0, 390.0f - 60.0f * static_cast<float>(i)}, {540, 56});
            for (const char* t : {"Name", "Level", "NP", "LVL", "Sıra"}) TextNode(row.transform(), t, {}, {100, 40});
            for (const char* img : {"Online", "Image", "Image (2)"})
                Node(row.transform(), img, {}, {40, 40}, json::array({{{"type", "Image"}}}));
        }
        (side == 0 ? r.ElvenContent : r.OrcContent) = &content;
    }
    return r;
}

LiveRanking* LiveRanking::Remembered() { return rememberedRanking.Get(); }

void LiveRanking::OnEnable() {
    // Without the loading widget the panel has not been set up yet, and no request is sent.
    if (!loading) return;
    loading->SetActive(true);
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    // RankingRequestLocal: the answer comes back to this panel.
    rememberedRanking = Handle<LiveRanking>(this);
    PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdRankingRequest");
}

void LiveRanking::OnDestroy() {
    if (rememberedRanking.Get() == this) rememberedRanking = {};
}

// Sides are separated by '|', elves first, records by '/' and fields by ','. A record is name,
// points, online flag, level, class: "A,1200,1,45,Mage" fills a row with level 45, a green online
// mark and the mage icon. Rows beyond the records sent are blanked, which also clears leftovers
// from an earlier reply.
void LiveRanking::ShowRanking(const std::string& ranks) {
    const std::vector<std::string> sides = Split(ranks, '|');
    for (int side = 0; side < 2; ++side) {
        SceneObject* content = side == 0 ? ElvenContent : OrcContent;
        const std::vector<std::string> records =
            static_cast<std::size_t>(side) < sides.size() ? Split(sides[static_cast<std::size_t>(side)], '/') : std::vector<std::string>{};
        const auto& rows = content->transform().children();
        for (std::size_t i = 0; i < 14 && i < rows.size(); ++i) {
            Transform& row = *rows[i];
            // A side with no players still splits into one empty record, so the text has to be
            // tested as well as the index.
            const bool filled = i < records.size() && !records[i].empty();
            for (const char* c : {"Name", "Level", "NP", "Online", "Image", "Image (2)", "LVL", "Sıra"})
                if (Transform* t = row.Find(c)) t->sceneObject().SetActive(filled);
            if (!filled) continue;
            std::vector<std::string> f = Split(records[i], ',');
            // Pads a short record with empty fields, so f[0] to f[4] can be read below.
            f.resize(5);
            auto text = [&](const char* c) { return row.Find(c)->sceneObject().GetComponent<UIText>(); };
            text("Name")->SetText(f[0]);
            text("NP")->SetText(f[1]);
            if (side == 0) {
                text("Level")->SetText(f[3]);
            } else {
                long long level = 0;
                // GroupedDigits needs a number, and stoll throws on text that does not start with
                // one or is out of range; such a level is shown as 0.
                try {
                    level = std::stoll(f[3]);
                } catch (const std::exception&) {
                    level = 0;
                }
                text("Level")->SetText(GroupedDigits(level));
            }
            row.Find("Online")->sceneObject().GetComponent<Image>()->SetColor(f[2] == "1" ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1});
            // The numbers are positions in classIcons: warrior, rogue, mage, priest. Any other
            // class text falls through to 1, the rogue icon, and the size check below covers a
            // shorter icon list.
            const std::size_t icon = f[4] == "Warrior" ? 0 : f[4] == "Priest" ? 3 : f[4] == "Mage" ? 2 : 1;
            if (icon < classIcons.size()) row.Find("Image")->sceneObject().GetComponent<Image>()->SetSprite(classIcons[icon]);
        }
    }
    if (loading) loading->SetActive(false);
}

// Component names that are already known are skipped, so a repeated call does not register them
// twice. The call names must equal those the server sends, and each function's parameters must
// match what is sent in number, order and type.
void RegisterEventPanels() {
    for (auto [name, reg] : std::initializer_list<std::pair<const char*, void (*)(const char*)>>{
             {"EventsManagerUI", [](const char* n) { Scene::RegisterComponent<EventsManagerUI>(n); }},
             {"EventsListButtonUI", [](const char* n) { Scene::RegisterComponent<EventsListButtonUI>(n); }},
             {"EventEnteringPanelUI", [](const char* n) { Scene::RegisterComponent<EventEnteringPanelUI>(n); }},
             {"UIScoreBoardNations", [](const char* n) { Scene::RegisterComponent<UIScoreBoardNations>(n); }},
             {"EventUI", [](const char* n) { Scene::RegisterComponent<EventUI>(n); }},
             {"CanvasOutScripts", [](const char* n) { Scene::RegisterComponent<CanvasOutScripts>(n); }},
             {"LiveRanking", [](const char* n) { Scene::RegisterComponent<LiveRanking>(n); }}})
        if (!Scene::IsRegistered(name)) reg(name);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetActiveEventsList", &TargetActiveEventsList);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetResponseEventInfo", &TargetResponseEventInfo);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetSetEventActivePanel", &TargetSetEventActivePanel);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetSetIsInGloryArena", &TargetSetIsInGloryArena);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetShowEventEnteringPanel", &TargetShowEventEnteringPanel);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetRankingResponse", &TargetRankingResponse);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetClanRankingResponse", &TargetClanRankingResponse);
}
