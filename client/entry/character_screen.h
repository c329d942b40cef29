#pragma once
// The client's network manager of the character screen and the zone scenes, and the character
// screen itself: list, nation choice, creation with a class preview, deletion, selection.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "network_manager/login_messages.h"
#include "platform/engine/scene_object.h"

class ClientConnection;

// The client half of a scene's network manager: on "serverSec" a character-select login on the
// 11th frame (SelectCharacter), in a zone scene a game login 4 s after the start (LoadedGame.Yukle).
// A connection that fails, stays silent or is lost shows the disconnect panel, unless the client
// closed it itself (DontShowPopUp).
class ClientNetwork : public Component {
public:
    explicit ClientNetwork(const nlohmann::json& settings);
    ~ClientNetwork() override;
    // The scene's client network manager (found by tag on first use), nullptr when none.
    static ClientNetwork* Instance();

    bool HOST = false;
    int32_t i = 0;  // frames seen on the character screen
    bool setEt = false;
    float gameConnectDelay = 4.0f;
    ClientConnection* connection() const { return connection_.get(); }
    bool onCharacterSelect() const;
    void StartClient();
    // Closes the connection without the disconnect panel.
    void CloseSilently();
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Lost(const std::string& why);
    std::unique_ptr<ClientConnection> connection_;
    double connectStartedAt_ = -1;
    int disconnectsSeen_ = 0;
    bool loadingReported_ = false;
};

// One listed character as the screen shows it, its equipment read from its item string.
struct DisplayCopy {
    CharacterPreview character;
    std::vector<std::string> equipment;  // item names by equipment slot ("" = empty)
};
// The equipment slots of an item string (fields 52 + k), by definition name.
std::vector<std::string> EquipmentOf(const std::string& inventory, std::size_t slots);

class CharLoad : public Component {
public:
    explicit CharLoad(const nlohmann::json& settings);
    std::vector<CharacterPreview> characters;
    int32_t irk = 0, nation = 0, hedef = 0;
    int32_t lastCharactersAvailableMessage = 0;
    bool firstSelect = false, CameraStart = false, gameStarded = false;
    float sayac = 0;
    std::array<bool, 3> girisOlsunMu{true, true, true};
    int32_t selectedJob = 0, job = 0;
    std::array<std::string, 4> classNames{"Warrior", "Rogue", "Mage", "Priest"};
    int32_t str = 50, dex = 50, hp = 50, intt = 50, mp = 50, kalanBonus = 10;
    int32_t selectedCharId = 0, selectedZoneId = 0;
    std::map<int32_t, DisplayCopy> MyCharacters;
    std::string onizleme;  // the class preview shown ("" = none): class and nation model
    float selectDelay = 5.0f;

    void Start() override;
    void Update() override;
    void selectSlot(int32_t slot);
    void CreateCharacter(int32_t slot);
    void anaJobSec(int32_t c);
    void StatPoint(int32_t& stat, int32_t change);
    void CreateChar();
    void CancelCreate();
    void SelectCharacter();
    void ShowDeleteScreen();
    void DeleteCharacter();

private:
    void ShowList(const CharactersAvailableMsg& m);
    void RefreshSlotCard(int32_t slot);
    const CharacterPreview* InSlot(int32_t slot) const;
    SceneObject* Ref(const std::string& name) const;
    nlohmann::json settings_;
};

// The hand-over to the zone: stores the character, closes the connection silently, loads
// "mainScene" 1 s later.
class LoadGame : public Component {
public:
    explicit LoadGame(const nlohmann::json&) {}
    void LoadScene(int32_t characterId);
};
