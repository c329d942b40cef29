#pragma once
// The client's event panels: the list of active events with their descriptions and the
// Arena of Glory class choice, the timed entering panel, the nations' scoreboard, the
// experience banner, the screen buttons and the live ranking.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class EventSettings;
class Image;
class Player;
class UIText;
class Button;

struct EventInformations {
    std::string eventCode;
    std::string eventImage;
};

class EventsManagerUI;

class EventsListButtonUI : public Component {
public:
    EventsManagerUI* eventManager = nullptr;
    std::string eventCode;
    UIText* eventName = nullptr;
    void Start() override;
    void Click();
};

class EventsManagerUI : public Component {
public:
    SceneObject* EventsListPanel = nullptr;
    SceneObject* ListButtonOrginal = nullptr;
    SceneObject* ListParent = nullptr;
    SceneObject* loading = nullptr;
    SceneObject* EventEnteringObject = nullptr;
    SceneObject* EventEnteringParent = nullptr;
    SceneObject* EventInfoPanel = nullptr;
    UIText *EventName = nullptr, *EventDescrip = nullptr, *EventTime = nullptr, *EventMap = nullptr,
           *EventChannel = nullptr;
    Image* EventImage = nullptr;
    SceneObject* GoToEventButton = nullptr;
    SceneObject* EventsShowButton = nullptr;
    std::string stockImage = "event_stock";
    std::vector<EventInformations> eventInformations;
    SceneObject* AoGPanel = nullptr;
    std::string SelectedEvent;

    // The panel with its widgets under a canvas (the HUD's layout).
    static EventsManagerUI& Create(Transform& canvas);
    // The events panel of the scene, remembered for the local player.
    static EventsManagerUI* Remembered();

    void OnDestroy() override;
    void ShowPanel();
    void RefreshList();
    void EventList(const std::vector<std::string>& events);
    void ShowEvent(const std::string& EventCode);
    void ShowEventResponse(const std::string& eventInfo);
    void GoToEvent();
    void SelectClassForGloryArena(std::int32_t sinif);
    // An entering panel for an event whose entering is open.
    void ShowEnteringPanel(const std::string& eventNameText, float remainTime, bool canEnter);
};

class EventEnteringPanelUI : public Component {
public:
    UIText* eventName = nullptr;
    UIText* remainTimeTXT = nullptr;
    float remainTime = 0;
    Button* EnterButton = nullptr;
    UIText* EnterButtonText = nullptr;
    void Start() override;
    void Update() override;
    void EnterEvent();
};

class UIScoreBoardNations : public Component {
public:
    UIText* Score = nullptr;
    UIText* remainTime = nullptr;
    SceneObject* Header = nullptr;
    bool UpdateOverride = false;
    float RemainTime = 1200;
    std::int32_t orkScore = 0, elfScore = 0;

    static UIScoreBoardNations& Create(Transform& parent);
    void Update() override;
    void SyncScore(std::int32_t ElfScore, std::int32_t OrkScore, float remainTime);
    void SyncTime(float remainTime);
};

class EventUI : public Component {
public:
    SceneObject* panel = nullptr;
    UIText* panelText = nullptr;
    static EventUI& Create(Transform& canvas);
    void Start() override;
};

class CanvasOutScripts : public Component {
public:
    EventSettings* eventManager = nullptr;
    SceneObject* TeleportGate = nullptr;
    void Start() override;
    void EnterCapeRequest();
    void TeleportTo();
    void StartCinematic();
    void StopCinematic();
};

class LiveRanking : public Component {
public:
    SceneObject* ElvenContent = nullptr;
    SceneObject* OrcContent = nullptr;
    SceneObject* loading = nullptr;
    std::vector<std::string> classIcons{"icon_warrior", "icon_rogue", "icon_mage", "icon_priest"};

    static LiveRanking& Create(Transform& canvas);
    static LiveRanking* Remembered();
    void OnEnable() override;
    void OnDestroy() override;
    void ShowRanking(const std::string& ranks);
};

// What the panels ask of the client around them (the cape raid, the teleport gate and the VS
// arena camera belong to later features); unset hooks do nothing.
struct EventPanelHooks {
    std::function<void(EventSettings&)> EnterCapeRequestLocal;
    std::function<void(SceneObject& gate)> TeleportGateTo;
    std::function<void(SceneObject& eventManager, bool on)> VSArenaCinematic;
    // The clan ranking's reply (the desert clan panel).
    std::function<void(const std::string& ranks)> ClanRankingResponse;
    static EventPanelHooks& Current();
    static void ResetForTests();
};

// The parts of a server reply between the separators, empty parts kept.
std::vector<std::string> SplitReply(const std::string& text, char at);

// "{0:D2}:{1:D2}" of the whole seconds left as minutes and seconds (65.7 gives "01:05").
std::string MinutesSeconds(float seconds);

// The client bodies of the panels' calls and the components' names for the scene loader.
void RegisterEventPanels();
