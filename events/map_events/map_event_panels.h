#pragma once
// The client's panels of the map events: the duel panel of the arena, the desert war panel
// and the desert clan ranking.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class Button;
class Image;
class InputField;
class Toggle;
class UIText;

class ArenaDuelManager : public Component {
public:
    SceneObject* panel = nullptr;       // the choice: create or join
    SceneObject* createRoom = nullptr;  // the creation form
    UIText* vsType = nullptr;
    Toggle* isBet = nullptr;
    InputField* bet = nullptr;
    SceneObject* passcodeGO = nullptr;
    UIText* PassCodeText = nullptr;
    SceneObject* EnterRoom = nullptr;
    InputField* PassCodeIF = nullptr;
    SceneObject* duelAmont = nullptr;
    UIText* duelPriceText = nullptr;
    SceneObject* Hata = nullptr;
    UIText* HataText = nullptr;
    SceneObject* exitPanel = nullptr;
    std::int32_t type = 0;

    // The panel with its widgets under a canvas; remembered for the calls of the server.
    static ArenaDuelManager& Create(Transform& canvas);
    static ArenaDuelManager* Remembered();

    void Show();  // the arena NPC's dialogue opens the choice
    void Create1v1();
    void Createparty();
    void EnterDuelShow();
    void CreateDuel();
    void BetActiveDeactive();
    void GetDuel();
    void EnterDuel();
    void ShowPasscode(std::int32_t passcode);
    void ShowDuelPrice(std::int64_t price);
    void EnteredDuel();
    void ShowError(const std::string& msg);
    void ExitDuel();
};

class AncientDesertUI : public Component {
public:
    static constexpr const char* kPanelName = "ancientDesertWarPanel";
    UIText *CurrentOwner = nullptr, *RemainTime = nullptr, *FlagRemainTime = nullptr;
    Image* fill = nullptr;
    SceneObject* fillIcon = nullptr;
    float WarEndTime = 0, FlagEndTime = 0;
    float carpan = 1;

    static AncientDesertUI& Create(Transform& canvas);
    static AncientDesertUI* Find();
    void SyncInformations(float warEndTime, float flagEndTime, const std::string& OwnerName);
    void Update() override;
};

class AncientDesertRanking : public Component {
public:
    static constexpr int kRows = 14;
    SceneObject* OrcContent = nullptr;
    SceneObject* loading = nullptr;

    static AncientDesertRanking& Create(Transform& canvas);
    static AncientDesertRanking* Remembered();
    void OnEnable() override;
    void ShowRanking(const std::string& ranks);
};

void RegisterMapEventPanels();
