#include "client/hud/hud_panels.h"

#include <algorithm>

#include "foundation/dil.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

void LogManager::addLog(const std::string& text) {
    std::string line = text.find('_') != std::string::npos ? Dil::GetParcali(text) : text;
    if (fullLines.size() >= 100) fullLines.erase(fullLines.begin(), fullLines.begin() + static_cast<long>(fullLines.size() / 2));
    fullLines.push_back(line);
    if (fullShowing || hiddenByUser) return;
    shortLines.push_back(line);
    backgroundAlpha = 0.85f;
    fadeFrom = Time::time() + 5;
    shortShownUntil = Time::time() + 6;
}

void LogManager::Update() {
    const float now = Time::time();
    if (shortLines.empty()) return;
    if (now > fadeFrom) backgroundAlpha = std::max(0.0f, backgroundAlpha - Time::deltaTime());
    if (now > shortShownUntil) shortLines.clear();
}

namespace {
std::string Without(std::string text, const std::string& what) {
    for (size_t p; (p = text.find(what)) != std::string::npos;) text.erase(p, what.size());
    return text;
}
}  // namespace

void Marquee::ScrollYap(const std::string& t, bool commander) {
    text = Without(Without(t, "##NOTICE:"), "##");
    header = commander ? "WARLORD" : "NOTICE";
    commanderColour = commander;
    showing = true;
    shownUntil = Time::time() + 20;
}

void Marquee::Update() {
    if (showing && Time::time() > shownUntil) showing = false;
}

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

void GUIMap::AddHeatmapToMap(Vector3 worldPoint) { heatmarks.push_back({worldPoint, Time::time() + markSeconds}); }

void GUIMap::Update() {
    const float now = Time::time();
    std::erase_if(heatmarks, [now](const Mark& m) { return now > m.until; });
}

void RegisterHudComponents() {
    if (!Scene::IsRegistered("LogManager")) Scene::RegisterComponent<LogManager>("LogManager");
    if (!Scene::IsRegistered("Marquee")) Scene::RegisterComponent<Marquee>("Marquee");
    if (!Scene::IsRegistered("NameSlot")) Scene::RegisterComponent<NameSlot>("NameSlot");
    if (!Scene::IsRegistered("NewDropPanelUI")) Scene::RegisterComponent<NewDropPanelUI>("NewDropPanelUI");
    if (!Scene::IsRegistered("GUIMap")) Scene::RegisterComponent<GUIMap>("GUIMap");
    if (!Scene::IsRegistered("JoystickArea")) Scene::RegisterComponent<JoystickArea>("JoystickArea");
}
