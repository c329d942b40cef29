#pragma once
// The cape shop panel: browse the capes of the cape table with a preview, and
// buy the shown one for the clan (master only). The chain: the clan's grade
// from the web API, the server's payment, then the client's write of the cape.
//
// Scene settings (paths below the panel): "capeNoah" (price text),
// "LoadingScreen", "LoadingScreenText", "LoadingScreenButton", "Pelerin" (the
// preview cape, a Renderer), "pelerinCamera", "leftButton", "rightButton",
// "buyButton".
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Button;
class ClanManager;
class Player;
class UIText;

class CapeManager : public Component {
public:
    CapeManager() = default;
    explicit CapeManager(const nlohmann::json& settings);
    CapeManager(const CapeManager& other);

    std::vector<int32_t> CapeCosts, maxGrade;
    Handle<UIText> capeNoah;
    Handle<SceneObject> LoadingScreen, Pelerin, pelerinCamera;
    Handle<UIText> LoadingScreenText;
    Handle<Button> LoadingScreenButton;
    Handle<ClanManager> clansManager;
    int32_t simdiCape = 0;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void Left();
    void Right();
    void BuySelectedCape();
    void GradeGet(bool ok, const std::string& reply);
    void UpdateCapeFunct(int32_t textureNumber);

    // "###,###,###": thousands with commas, 0 as an empty text.
    static std::string FormatPrice(int64_t price);

private:
    void Show(const std::string& text, bool buttonEnabled);
    std::string paths_[9];
};

void RegisterCapeManagerComponents();
