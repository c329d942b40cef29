/*
 * Holds the short-lived texts and marks of the HUD and registers its components. Most entries
 * follow one pattern: a call stores the content with an end time taken from Time::time(), and
 * Update clears it once that time has passed. The drop panel is bounded by count instead.
 * LogManager also pushes its lists into text widgets, which change only when Show runs.
 */
#include "client/hud/hud_panels.h"

#include <algorithm>

#include "client/hud/area_marker.h"
#include "client/hud/control.h"
#include "client/hud/hud_refs.h"
#include "client/hud/loot_window.h"
#include "client/hud/respawn_panel.h"
#include "client/hud/skill_bar.h"
#include "client/hud/status_bars.h"
#include "client/hud/target_frame.h"
#include "client/hud/ui_components.h"
#include "foundation/dil.h"
#include "platform/engine/json.h"
#include "platform/ui/graphics.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

LogManager::LogManager(const nlohmann::json& j)
    : panelPath_(Json::GetString(j, "LogScreen")), textPath_(Json::GetString(j, "content")), fullPath_(Json::GetString(j, "contentFull")) {}

namespace {
// Puts line breaks between lines and none at the end: "a" and "b" give "a\nb". Empty lines at the
// start add nothing.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += (all.empty() ? "" : "\n") + l;
    return all;
}
}  // namespace

// The panel is visible only while the short list has lines. Code that changes either list must
// call this for the texts to follow.
void LogManager::Show() {
    HudRefs::Show(HudRefs::Object(*this, panel_, panelPath_), !shortLines.empty());
    if (auto* t = HudRefs::Get<UIText>(*this, text_, textPath_)) t->SetText(Joined(shortLines));
    if (auto* t = HudRefs::Get<UIText>(*this, full_, fullPath_)) t->SetText(Joined(fullLines));
}

void LogManager::addLog(const std::string& text) {
    // Any underscore marks the text as one to pass through Dil; text without one is shown as it
    // stands.
    std::string line = text.find('_') != std::string::npos ? Dil::GetParcali(text) : text;
    // Trimming comes before the append, so this method never leaves more than 100 lines: at 100
    // the oldest 50 go and the new line makes 51.
    if (fullLines.size() >= 100) fullLines.erase(fullLines.begin(), fullLines.begin() + static_cast<long>(fullLines.size() / 2));
    fullLines.push_back(line);
    // The full list has the line by now; only the short pop-up is held back.
    if (fullShowing || hiddenByUser) return;
    shortLines.push_back(line);
    backgroundAlpha = 0.85f;
    // Each new line restarts the timers for the whole short list: lines at 10 s and 14 s both
    // vanish after 20 s.
    fadeFrom = Time::time() + 5;
    shortShownUntil = Time::time() + 6;
    Show();
}

void LogManager::Update() {
    const float now = Time::time();
    if (shortLines.empty()) return;
    // Alpha falls by 1 per second, so 0.85 reaches 0 just before the lines are cleared a second
    // after the fade starts.
    if (now > fadeFrom) backgroundAlpha = std::max(0.0f, backgroundAlpha - Time::deltaTime());
    if (now > shortShownUntil) {
        shortLines.clear();
        Show();
    }
}

namespace {
// Searches from the start after every removal, so a match formed by joining the remains goes too:
// "ab" taken from "aabb" leaves nothing. An empty search text would loop forever.
std::string Without(std::string text, const std::string& what) {
    for (size_t p; (p = text.find(what)) != std::string::npos;) text.erase(p, what.size());
    return text;
}
}  // namespace

void Marquee::ScrollYap(const std::string& t, bool commander) {
    // The longer marker must go first; removing "##" before it would leave "NOTICE:" in the text.
    // "##NOTICE:Hello##" becomes "Hello".
    text = Without(Without(t, "##NOTICE:"), "##");
    header = commander ? "WARLORD" : "NOTICE";
    commanderColour = commander;
    showing = true;
    shownUntil = Time::time() + 20;
}

void Marquee::Update() {
    if (showing && Time::time() > shownUntil) showing = false;
}

// A new message replaces the current one and starts its own 3 seconds.
void NameSlot::MSGGoster(const std::string& text) {
    bubble = text;
    bubbleUntil = Time::time() + 3;
}

void NameSlot::Update() {
    if (!bubble.empty() && Time::time() > bubbleUntil) bubble.clear();
}

void NewDropPanelUI::AddNewDrop(const std::string& itemName, const std::string& translatedName) {
    drops.push_back({itemName, translatedName});
    while (drops.size() > keep) drops.pop_front();
}

// The end time is fixed when the mark is added, so changing markSeconds affects later marks only.
void GUIMap::AddHeatmapToMap(Vector3 worldPoint) { heatmarks.push_back({worldPoint, Time::time() + markSeconds}); }

void GUIMap::Update() {
    const float now = Time::time();
    std::erase_if(heatmarks, [now](const Mark& m) { return now > m.until; });
}

TranslateMyText::TranslateMyText(const nlohmann::json& j) : key(Json::GetString(j, "key")) {}

// Start calls this once; a key changed afterwards shows only after another call.
void TranslateMyText::Translate() {
    if (auto* t = GetComponent<UIText>()) t->SetText(Dil::Get(key, ""));
}

// The checks on IsRegistered let this run again without registering these types twice.
void RegisterHudComponents() {
    if (!Scene::IsRegistered("TranslateMyText")) Scene::RegisterComponent<TranslateMyText>("TranslateMyText");
    if (!Scene::IsRegistered("LogManager")) Scene::RegisterComponent<LogManager>("LogManager");
    if (!Scene::IsRegistered("Marquee")) Scene::RegisterComponent<Marquee>("Marquee");
    if (!Scene::IsRegistered("NameSlot")) Scene::RegisterComponent<NameSlot>("NameSlot");
    if (!Scene::IsRegistered("NewDropPanelUI")) Scene::RegisterComponent<NewDropPanelUI>("NewDropPanelUI");
    if (!Scene::IsRegistered("GUIMap")) Scene::RegisterComponent<GUIMap>("GUIMap");
    LocalControl::Register();
    RegisterStatusBars();
    RegisterTargetFrame();
    RegisterLootWindow();
    RegisterRespawnPanel();
    RegisterSkillBar();
    RegisterAreaMarker();
    RegisterHudWindowComponents();
}
