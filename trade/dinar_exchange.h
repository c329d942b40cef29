#pragma once
// The Dinar exchange: the map server answers the price request and records buy requests; the
// balances, the conversion and the payout request are the client's web calls, each carrying the
// signed web identity.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class Player;
class UIText;
class InputField;

namespace DinarExchange {
constexpr float kClickPause = 5.0f;
constexpr int64_t kGoldPerUnit = 105000000;

void CmdUpdateBorsaRequest(Player& p);
void CmdBuyDinarWithCash(Player& p, int32_t amount);
void CmdSellDinarWithCash(Player& p, int32_t amount);

// The capital letters A to Z of a channel name, in their order ("Ch 1 VAZEZ" -> "CVAZEZ").
std::string ServerLetters(const std::string& channelName);
// "date,price|date,price|..." as points; empty records are skipped, bad ones dropped.
std::vector<std::pair<std::string, int32_t>> PriceHistory(const std::string& reply);

void Register();
}  // namespace DinarExchange

// The exchange panel (client).
class DinarBorsasi : public Component {
public:
    UIText* dinar = nullptr;
    UIText* DinarCash = nullptr;
    UIText* DinarCashBakiye = nullptr;
    UIText* DinarCashTLBakiye = nullptr;
    int32_t dinarCash = 0;
    UIText* KaldrithCash = nullptr;
    int32_t kaldrithCash = 0;
    int32_t BuyPrice = 0, SellPrice = 0;
    UIText* BuyPriceText = nullptr;
    UIText* SellPriceText = nullptr;
    Player* player = nullptr;
    InputField* BuyAmount = nullptr;
    InputField* SellAmount = nullptr;
    float lastClicktime = -1000.0f;
    std::vector<SceneObject*> Tabs, TabsArka;
    InputField* iban = nullptr;
    InputField* isimSoyisim = nullptr;
    InputField* tc = nullptr;

    static DinarBorsasi* Find();
    // Builds the panel with its controls on the canvas.
    static DinarBorsasi& Create(Transform& canvas);
    void OnEnable() override;
    void Update() override;
    void UpdateAreas(int32_t buyPrice, int32_t sellPrice);
    void UpdateAll();
    void BuyDinarWithKaldrithCash();
    void SelDinarWithDinarCash();
    void SelectTab(int32_t index);
    void ConvertDinarCash();
    void WithdrawDinarCash();
};

// The price history feeder: fills the chart's category "satis" from "/getDinarPrices.php".
class GraphChartFeed : public Component {
public:
    int32_t IsSell = 0;
    // The chart stand-in: the points of category "satis" after the last load.
    std::vector<std::pair<std::string, int32_t>> satis;
    bool scrollable = true;
    std::string zeroLabel = "0";
    void Start() override;
};
