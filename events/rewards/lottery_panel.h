#pragma once
// The lottery panel: running, coming and past draws, the player's tickets and wins and the
// entry history, all read from the web API; joining a running draw goes through the map server.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Button;
class Image;
class Player;
class UIText;
class UITicketSystem;

// One row: children "header", "katilim" (texts), "katilimProgress" (fill image), "resim"
// (picture), "katilButton" (join button), "kazanan" with "kazananName".
class UIActiveLotterySlot : public Component {
public:
    Handle<UITicketSystem> LotterySystem;
    Handle<UIText> header, katilim, kazananName;
    Handle<Image> katilimProgress, resim;
    Handle<Button> katilButton;
    Handle<SceneObject> kazanan;
    std::string id;

    void Bind();
    void KatilLottery();
};

class UITicketSystem : public Component {
public:
    enum Tab { Running = 0, Coming = 1, Past = 2, MyTickets = 3, MyWins = 4 };

    UITicketSystem() = default;
    // "ticketCount", "ticketSeal", "lotteryHistory", "ActiveLotteryTransform",
    // "ActiveLotterySlot" (inactive row template), "tabs" (five tab images), "TabSelected",
    // "TabNotSelected" (sprite names).
    explicit UITicketSystem(const nlohmann::json& settings);

    Handle<UIText> ticketCount, ticketSeal, lotteryHistory;
    Handle<SceneObject> ActiveLotteryTransform, ActiveLotterySlot;
    std::map<std::string, Handle<UIActiveLotterySlot>> activeLotteries;
    float next = 0;
    Handle<Player> myPlayer;
    std::vector<Handle<Image>> tabs;
    std::string TabSelected, TabNotSelected;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;

    void SelectTab(int32_t index);
    void Katil(const std::string& lotteryID);
    // Fills the rows from a list reply (records "{|}", fields "{/}").
    void ShowList(int32_t tab, const std::string& reply);
    void ShowHistory(const std::string& reply);

private:
    void ClearRows();
    void LoadList(int32_t tab);
    void LoadHistory();
    std::map<std::string, std::string> paths_;
    std::vector<std::string> tabPaths_;
};

// Splits a lottery reply into records of fields; records of one character or fewer are skipped.
std::vector<std::vector<std::string>> LotteryRecords(const std::string& reply);

void RegisterLotteryPanel();
