#pragma once
// The client's parts of a zone scene: the loading bar, the disconnect watcher and its panel, the
// channel and realm panel, leaving the world and the channel label.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/scene_object.h"

class Player;

class LoadingScreen : public Component {
public:
    explicit LoadingScreen(const nlohmann::json& settings) : settings_(settings) {}
    bool yuklendi = false, teleport = false;
    float fill = 0;
    void Start() override;
    void Update() override;
    void yukle();
    std::string text() const;

private:
    nlohmann::json settings_;
    SceneObject *yazi = nullptr, *bg = nullptr;
};

// Shows the "disconnected" panel when the game connection is lost without the player asking;
// its button leads back to the launcher.
class DisconnectedFromServer : public Component {
public:
    explicit DisconnectedFromServer(const nlohmann::json& settings) : settings_(settings) {}
    static DisconnectedFromServer* Instance();
    Handle<SceneObject> myPlayer;
    bool setted = false;
    bool DontShowPopUp = false;
    bool shown = false;
    void Start() override;
    void Update() override;
    void ShowPanel();

private:
    nlohmann::json settings_;
    SceneObject* Show = nullptr;
};

class SelectServerParent : public Component {
public:
    explicit SelectServerParent(const nlohmann::json& settings) : settings_(settings) {}
    float lastRealmChangeTime = 0;
    void Start() override;
    void Update() override;
    void SetRealms(int32_t count, int32_t current);

private:
    nlohmann::json settings_;
    SceneObject *parent = nullptr, *SlotOrginal = nullptr, *realmTransform = nullptr, *realmSlotOrginal = nullptr,
               *RealmNowText = nullptr;
};

class SelectServerButton : public Component {
public:
    SelectServerButton() = default;
    explicit SelectServerButton(const nlohmann::json&) {}
    std::string ip, ChannelName, ChannelId;
    int32_t port = -1;
    bool waiting = false;
    void SelectServer();
    void Relog();
};

class SelectRealmButon : public Component {
public:
    SelectRealmButon() = default;
    explicit SelectRealmButon(const nlohmann::json&) {}
    int32_t realmId = -1;
    Handle<SelectServerParent> parenttt;
    void SelectServer();
};

class ExitGame : public Component {
public:
    explicit ExitGame(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    void QuitFromGame();
    void GoToSelectCharacter();

private:
    nlohmann::json settings_;
};

// The label of the current channel.
class serverName : public Component {
public:
    explicit serverName(const nlohmann::json&) {}
    void Start() override;
};

// A button that hides a panel (the close buttons of the error panels and popups).
class HidePanelButton : public Component {
public:
    explicit HidePanelButton(const nlohmann::json& settings) : target_(settings.value("target", "")) {}
    void Start() override;

private:
    std::string target_;
};

// Asks the map server to close the game connection, with neither the disconnect popup nor the panel.
void LeaveGameSilently();
void RegisterClientEntryComponents();
