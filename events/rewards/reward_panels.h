#pragma once
// The client panels of the rewards: the daily gifts, the wheel, the coupon field and the
// lottery. Each receives the server's answers through the calls bound here.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Image;
class InputField;
class Player;
class UIText;

class DailyRewardsUI;

// One gift of the cycle: children "dayCount", "amount" (texts), "ItemImage" and the markers
// "claimed", "failed", "waiting", "todays"; a button on the slot claims it.
class DailyRewardsSlot : public Component {
public:
    int32_t stage = 0;
    Handle<UIText> dayCount, amount;
    Handle<Image> ItemImage;
    Handle<SceneObject> claimed, failed, waiting, todays;
    Handle<DailyRewardsUI> dailyRewardsUI;

    void Bind();  // finds the children and wires the button
    void TakeReward();
};

class DailyRewardsUI : public Component {
public:
    DailyRewardsUI() = default;
    // "GiftBase", "GiftSlot" (the inactive slot template), "pencere" (the window).
    explicit DailyRewardsUI(const nlohmann::json& settings);

    Handle<SceneObject> GiftBase, GiftSlot, pencere;
    Handle<Player> myPlayer;
    std::vector<Handle<DailyRewardsSlot>> slots;

    static DailyRewardsUI* Current();

    void Awake() override;
    void Update() override;
    void ShowDailyGifts(const std::string& rewards, int32_t totalDays, int32_t currentStage);
    void ChangeStatus(int32_t stage, int32_t status);
    void TakeDailyStage(int32_t i);

private:
    bool asked_ = false;
    std::string basePath_, slotPath_, windowPath_;
};

// A gift position of the wheel: "amount" text and "ItemImage".
class CarkifelekItemSlot : public Component {
public:
    Handle<UIText> amount;
    Handle<Image> ItemImage;
    void Bind();
};

class CarkifelekUI : public Component {
public:
    CarkifelekUI() = default;
    // "Cark", "indicator", "WonItem", "WonItemImage", "WonItemtext", "CarkItemsParent",
    // "loading", "Free", "SpinButton"; "DusmeHiziCarpan" (1), "IndicatorCarpan" (-7), "SpinType".
    explicit CarkifelekUI(const nlohmann::json& settings);

    Handle<SceneObject> Cark, indicator, WonItem, CarkItemsParent, loading, Free;
    Handle<Image> WonItemImage;
    Handle<UIText> WonItemtext;
    Handle<Player> player;
    float DusmeHiziCarpan = 1, IndicatorCarpan = -7;
    bool donsun = false;
    int32_t CarkDuracakYeri = 0, gelecekSayi = -1;
    float carknowAci = 0, carkDuracakYeriOrtasi = 0;
    int32_t stagea = 0;
    bool Released = false;
    int32_t SpinType = 1;
    std::vector<Handle<CarkifelekItemSlot>> Items;

    static CarkifelekUI* Current();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
    void ShowDailyGifts(const std::string& rewards);
    void SetType(int32_t type);
    void CarkCevirRequest();
    void CarkCevir(int32_t k, int32_t stop, int32_t middle);
    void HediyeGeldi(int32_t k);
    void DonsunSerbestBirak();

private:
    std::map<std::string, std::string> paths_;
};

class CouponCodeUI : public Component {
public:
    CouponCodeUI() = default;
    // "cuponCode" (input), "itemSlot" (template with a DailyRewardsSlot), "itemParent",
    // "TakeCoupon", "LookupButton", "UseButton".
    explicit CouponCodeUI(const nlohmann::json& settings);

    Handle<InputField> cuponCode;
    Handle<SceneObject> itemSlot, itemParent, TakeCoupon;
    Handle<Player> player;

    static CouponCodeUI* Current();

    void Awake() override;
    void Start() override;
    void LookupCoupon();
    void UseCoupon();
    void ShowDailyGifts(const std::string& items);

private:
    std::map<std::string, std::string> paths_;
};

// The daily slot and preview texts: "x" + amount, "+" + upgrade, or days + "d".
std::string WheelAmountText(const std::string& amount, const std::string& days);
std::string CouponAmountText(const std::string& amount, const std::string& arti, const std::string& days);

void RegisterRewardPanels();
