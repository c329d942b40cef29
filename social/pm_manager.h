#pragma once
// The client's private-message windows: one window per partner, the PM area
// that can be folded away, and the report panel of a conversation.
//
// PMManager scene settings (paths below the manager's object or object names):
// "parent" (container of the windows), "pmSlot" (the window template, kept
// inactive), "PMArea", "showButton", "hideButton", "showButtonNotificaiton",
// "pmReport" (object with the PMReport), "newPmName" (input field), "Symbols"
// (six sprite names, ranks "1" to "6").
//
// A window (PM on the template's root) finds its parts by name: "Closed"
// (state picture), "isimClosed", "isimOpened", "isimClosedWithSymbol",
// "isimOpenedWithSymbol" (texts), "isimClosedSymbol", "isimOpenedSymbol"
// (pictures), "Message" (open view) with "Message/messages" (text),
// "Message/input" (input field), "Message/send", "Message/report",
// "Message/close" and "Message/fold" (buttons), "Hide" (folded view, a button
// that opens the window).
#include <array>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class PM;
class PMReport;
class UIText;
class Image;
class InputField;

class PMManager : public Component {
public:
    PMManager() = default;
    explicit PMManager(const nlohmann::json& settings);
    PMManager(const PMManager& other);

    std::map<std::string, PM*> PMs;
    Handle<SceneObject> parent, pmSlot, PMArea, showButton, hideButton, showButtonNotificaiton;
    Handle<PMReport> pmReport;
    Handle<InputField> newPmName;
    std::array<std::string, 6> Symbols;
    bool BlockPM = false;
    bool isShow = true;
    // NameManager.PlayerSymbols: player name to symbol rank text ("1" .. "6").
    std::map<std::string, std::string> PlayerSymbols;

    // The scene's manager (tag "PMManager"), nullptr when none.
    static PMManager* Find();

    void Awake() override;
    void PMAdd(const std::string& partner, const std::string& message);
    void NewPM(const std::string& partner);
    void NewPMWithPanel();
    void PMDestroy(const std::string& partner);
    void ClearAll();
    void ShowMessages();
    void HideMessages();

private:
    PM* CreateWindow(const std::string& partner, int maxRank);
    std::map<std::string, std::string> paths_;
};

class PM : public Component {
public:
    std::string whoPlayer;
    bool okundu = true;
    std::string messages;  // the conversation's rich text
    std::string PMGecmis;  // history for reports
    std::string yandiTXT = "pm_blink_on", sonduTXT = "pm_blink_off", okunduTXT = "pm_read";
    int32_t durum = 0;
    float durumSayac = 0;
    float durumDonmeHizi = 1.5f;
    Handle<PMReport> pmReport;

    void Start() override;
    void Update() override;
    // Sends the input's text to the partner.
    void SendPM();
    void AddMessage(const std::string& text, bool incoming);
    void ShowMessage(bool show);
    void Okundu() { okundu = true; }
    void DestroyMe();
    void ReportPM();
    // The parts of the window; nullptr when the template lacks one.
    SceneObject* Part(const char* path) const;
    void SetNames(const std::string& partner, const std::string& symbolSprite, bool withSymbol);

private:
    void Wire();
    bool wired_ = false;
};

// The player report panel: "name" and "conversation" texts, "message" (the
// message box text), "send" button. It reports a conversation, or with
// `ReportPlayer` (scene data) the local player's target. The send button asks
// the map server for the fee (Player.CmdReportAPM); its answer TargetReportaPM
// has the report sent, which the map server posts, taking the fee once the web
// API took it, and answers TargetReportaPM again.
// The report command of the map server: reportPlayer, reported, message (the
// conversation), serverName, mapName, location.
inline constexpr const char* kCmdSendPlayerReport =
    "void PlayerScripts::CmdSendPlayerReport(bool,std::string,std::string,std::string,std::string,std::string)";

class PMReport : public Component {
public:
    PMReport() = default;
    explicit PMReport(const nlohmann::json& settings);

    bool ReportPlayer = false;
    std::string nameTxt, konusmaGecmisi;
    std::string playerName, serverName, MapName, Location;
    std::string status;  // what the message box shows
    bool reportSent = false;  // the fee was found and the report went to the map server

    void Start() override;
    void ShowReport(const std::string& name, const std::string& conversationText);
    // Opens the panel for the local player's target, when that is a player.
    void ShowReportNotPm();
    void SendSikayet();
    // TargetReportaPM: sends the report once the fee was found; shows the success once the map
    // server posted it and took the fee.
    void CompleteReport();
    void ShowHata(const std::string& text);
    // The map name the player report shows for a scene ("" for a scene without one).
    static std::string MapNameOf(const std::string& scene);

private:
    void SetText(const char* child, const std::string& text);
    bool wired_ = false;
};

void RegisterPMComponents();
