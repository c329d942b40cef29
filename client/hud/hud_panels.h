#pragma once
// The least of the HUD that the chat shows through: the log screen, the banner, the name plate's
// chat bubble, the new-drop panel and the world map's PvP heat marks.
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
    // Scene settings: "LogScreen" (the short log's panel) and "content" (its text), "contentFull"
    // (the full log's text), each a path or an object name.
    explicit LogManager(const nlohmann::json& settings);
    std::vector<std::string> fullLines;
    std::vector<std::string> shortLines;
    bool fullShowing = false;  // the full list is open
    bool hiddenByUser = false;
    float shortShownUntil = 0, fadeFrom = 0;
    float backgroundAlpha = 0;

    void addLog(const std::string& text) override;
    void Update() override;

private:
    void Show();
    std::string panelPath_, textPath_, fullPath_;
    Handle<SceneObject> panel_, text_, full_;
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

// A text that shows the localised text of its key.
class TranslateMyText : public Component {
public:
    TranslateMyText() = default;
    explicit TranslateMyText(const nlohmann::json& settings);
    std::string key;
    void Start() override { Translate(); }
    void Translate();
};

// Every component of the HUD: these, the control, the bars, the target frame, the loot window,
// the respawn panel, the skill bar's first use and the window pieces.
void RegisterHudComponents();
