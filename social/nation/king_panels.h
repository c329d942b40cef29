#pragma once
// The client panels of the nation: the election panel of the election NPC, the king section of
// the king NPC, the king panel with its five tabs (0 kings and treasuries, 1 rules in force,
// 2 the king's rule settings, 3 the king's gift and boss, 4 messages), the king notice board
// and the top players list. Each is built by its Create under a canvas; the panels only send
// commands and show answers.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class InputField;
class Player;
class Slider;
class UIText;

class KingElectionPanel : public Component {
public:
    static KingElectionPanel& Create(Transform& canvas);
    std::array<Button*, 5> Butonlar{};
    std::array<UIText*, 5> ButonlarText{};
    SceneObject* Donut = nullptr;
    UIText* donutText = nullptr;
    Button* donutButon = nullptr;
    SceneObject* noElection = nullptr;

    // Opening: every candidate button hidden, the list asked for.
    void HideAndRequestCandidates();
    void ShowCandidates(const std::optional<std::string>& candidates);
    void VoteFor(const std::string& name);
    void DonutShow(const std::string& text);

private:
    std::array<std::string, 5> names_;
};

class KingPanel : public Component {
public:
    static KingPanel& Create(Transform& canvas);
    Button* batonButton = nullptr;
    Button* withdrawButton = nullptr;
    void RequestKingItem();
    void RequestKingWithdraw() {}
};

class WarlordPanelUI : public Component {
public:
    static constexpr int kTabs = 5;
    static constexpr size_t kTimedRules = 5;  // exp, drop, bp, char, coin; the tax is index 5
    static WarlordPanelUI& Create(Transform& canvas);

    UIText *ElfWarlord = nullptr, *OrkWarlord = nullptr, *UlusKasasi = nullptr, *UlusKasasi2 = nullptr,
           *KralKasasi = nullptr;
    SceneObject* Loading = nullptr;
    // Per rule (index 0-4 timed, 5 the tax): view slider and percentage, settings slider and
    // percentage; timed rules also the end, remaining-time, active marker, price and buy button.
    std::array<Slider*, 6> viewSliders{}, settingSliders{};
    std::array<UIText*, 6> viewPercents{}, settingPercents{};
    std::array<UIText*, kTimedRules> endDates{}, remaining{}, prices{};
    std::array<SceneObject*, kTimedRules> activeMarkers{};
    std::array<Button*, 6> buyButtons{};
    Color EventActiveColor{0, 1, 0, 1}, EventDeactiveColor{1, 0, 0, 1};
    std::array<SceneObject*, kTabs> Seperators{}, Tabs{};
    std::array<Button*, kTabs> tabButtons{};
    int simdiEkran = 0;
    InputField *playerName = nullptr, *hediyeMiktari = nullptr, *kralMesajGonder = nullptr;
    Button *giftButton = nullptr, *bossButton = nullptr, *messageButton = nullptr;
    SceneObject* MessageBase = nullptr;
    float nextUpdate = 0.5f;
    // The end texts of the own nation's timed rules, as last received.
    std::array<std::string, kTimedRules> ends;

    void Start() override;
    void Update() override;
    void SelectTab(int i);
    void ShowWarlords(const std::string& king1, const std::string& king2, int64_t nationCase, int64_t kingCase);
    void ShowEventDates(const std::vector<float>& values, const std::vector<std::string>& endTexts);
    void SliderDegisti();
    void SetSetting(int index);
    void SendGiftFromKing();
    void SpawnBoss();
    void ShowKingMessages(const std::vector<std::string>& messages);
    void SendKingMessage();
    // "1h 59m" to the end text, from the device clock; "" when the text does not parse.
    static std::string Remaining(const std::string& endText);
};

class KingsNotice : public Component {
public:
    static KingsNotice& Create(Transform& canvas);
    UIText *humanKingName = nullptr, *vazezKingName = nullptr, *HumanNotice = nullptr, *VazezNotice = nullptr;
    void Start() override;
    void Show(const std::string& reply);
};

class KnightsList : public Component {
public:
    static KnightsList& Create(Transform& canvas);
    SceneObject* list = nullptr;
    SceneObject *nordTransform = nullptr, *orkTransform = nullptr;
    void ShowList();
    // Applies a reply of "/playersListClient.php".
    void Show(const std::string& reply);
    // Rows of a column as (level, name).
    std::vector<std::pair<std::string, std::string>> Rows(const SceneObject& column) const;
};

// The map server's top players upload: after 10 s, then every 30 s, the 30 highest-level players
// of the scene to "/playerList.php".
class OnlinePlayerSave : public Component {
public:
    void Start() override;
    void Upload();
    // The list text of these players: highest level first, at most 30.
    static std::string ListText(std::vector<Player*> players);
};

namespace NationPanels {
// The client's GET to the game's web API (host: the preference "server").
void WebGet(const std::string& path, std::function<void(bool ok, const std::string& reply)> done);
// Client bodies of the calls of this feature.
void Register();
}  // namespace NationPanels
