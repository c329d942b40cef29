#pragma once
// The least of the HUD that the chat shows through: the log screen, the banner, the name plate's
// chat bubble, the new-drop panel, the world map's PvP heat marks and the on-screen joystick.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "chat/chat_presentation.h"
#include "platform/engine/scene_object.h"

// The log screen (tagged "LogScreen"): a full list halved at 100 lines and a short list that
// stays 6 s, its background fading from alpha 0.85 after 5 s.
class LogManager : public Component, public ILogScreen {
public:
    LogManager() = default;
    explicit LogManager(const nlohmann::json& settings) {}
    std::vector<std::string> fullLines;
    std::vector<std::string> shortLines;
    bool fullShowing = false;  // the full list is open
    bool hiddenByUser = false;
    float shortShownUntil = 0, fadeFrom = 0;
    float backgroundAlpha = 0;

    void addLog(const std::string& text) override;
    void Update() override;
};

// The banner (tagged "Notice"): shows a text for 20 s under "NOTICE" or "WARLORD".
class Marquee : public Component, public IBanner {
public:
    Marquee() = default;
    explicit Marquee(const nlohmann::json& settings) {}
    std::string header, text;
    bool commanderColour = false;
    bool showing = false;
    float shownUntil = 0;

    void ScrollYap(const std::string& text, bool commander) override;
    void Update() override;
};

// A player's name plate: the chat bubble stays 3 s.
class NameSlot : public Component, public INameBubble {
public:
    NameSlot() = default;
    explicit NameSlot(const nlohmann::json& settings) {}
    std::string bubble;
    float bubbleUntil = 0;
    void MSGGoster(const std::string& text) override;
    void Update() override;
};

// The new-drop panel: the items picked up lately, newest last.
class NewDropPanelUI : public Component, public INewDropPanel {
public:
    NewDropPanelUI() = default;
    explicit NewDropPanelUI(const nlohmann::json& settings) {}
    struct Drop {
        std::string itemName, translatedName;
    };
    std::deque<Drop> drops;
    size_t keep = 8;
    void AddNewDrop(const std::string& itemName, const std::string& translatedName) override;
};

// The world map: PvP heat marks fade after their time.
class GUIMap : public Component, public IWorldMap {
public:
    GUIMap() = default;
    explicit GUIMap(const nlohmann::json& settings) {}
    struct Mark {
        Vector3 world;
        float until;
    };
    std::vector<Mark> heatmarks;
    float markSeconds = 30;
    void AddHeatmapToMap(Vector3 worldPoint) override;
    void Update() override;
};

// The on-screen joystick.
class JoystickArea : public Component, public IJoystick {
public:
    JoystickArea() = default;
    explicit JoystickArea(const nlohmann::json& settings) {}
    void SetJoystickShown(bool shown) override { sceneObject().SetActive(shown); }
};

void RegisterHudComponents();
