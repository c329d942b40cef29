#pragma once
// The client's fair-play detectors: the macro detector with its sum captcha, the auto-click
// detector with its slider panel, and the auto-clicker app check.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "platform/ui/event_system.h"

class Player;
class UIText;
class InputField;

// Closes the local client's connection to its map server (the player object's client).
void CloseLocalConnection(Player& p);

class MacroDetector : public Component {
public:
    MacroDetector() = default;
    // Scene settings: "Koruma1", "Koruma2" and the panel paths "CaptchaScreen",
    // "CaptchaRemaintime", "Sayi1Text", "Sayi2Text", "CaptchaInput" and its answer button
    // "CaptchaButton".
    explicit MacroDetector(const nlohmann::json& settings);

    static constexpr int32_t kSkillPressLimit = 400;
    static constexpr int32_t kTouchSpotLimit = 120;
    static constexpr float kCheckPeriod = 0.3f;
    static constexpr float kResetPeriod = 120.0f;

    bool Koruma1 = false;
    int32_t Koruma1Katsayi = 0;
    bool Koruma2 = false;
    int32_t Koruma2Katsayi = 0;
    bool CaptchaActive = false;
    float CaptchaActivationTime = 0;  // the deadline, game time
    Handle<SceneObject> CaptchaScreen;
    Handle<UIText> CaptchaRemaintime, Sayi1Text, Sayi2Text;
    Handle<InputField> CaptchaInput;
    Handle<Player> myPlayer;
    float NextControlTime = 0;
    std::vector<Vector2> TouchList;
    int32_t Sayi1 = 0, Sayi2 = 0;
    bool ManuelCaptchaControl = false;

    // The scene's detector (the first one), or null.
    static MacroDetector* Find();

    void Awake() override;
    void Start() override;
    void Update() override;

    void ResetTouches();
    // Shows the sum captcha with that deadline from now and ban flag.
    void ShowCaptcha(float seconds, bool ban);
    void ShowCaptchaManuel(bool isBan) { ShowCaptcha(40.0f, isBan); }
    // The panel's answer button.
    void EnterCaptcha();
    // The skill bar counts each skill use it sends.
    void CountSkillPress() { ++Koruma1Katsayi; }

private:
    void Check();
    void Countdown();
    std::string screenPath_, remainPath_, sayi1Path_, sayi2Path_, inputPath_, buttonPath_;
};

class AutoClickSlider;

class AutoClickDetector : public Component {
public:
    AutoClickDetector() = default;
    // Scene settings: "first", "second" (the panel's sum question) and the paths
    // "BotVerifaction", "BotVerifactionBlock", "buton1".
    explicit AutoClickDetector(const nlohmann::json& settings);

    static constexpr int32_t kRepeatsForDetection = 3;

    std::vector<float> ClickListTime;
    std::map<float, int32_t> ClickListTimeCount;
    float frequencyOfClear = 60.0f;
    float counter = 0;
    Handle<SceneObject> BotVerifaction, BotVerifactionBlock, buton1;
    Vector2 startPosVerificationButton;
    int32_t first = 0, second = 0;

    void Awake() override;
    void Update() override;

    // One tap at that game time (the frame's touch starts go through here).
    void Tap(float time);
    void Detect();
    void Unlock();
    void BotVertificationSubmit(InputField& answer);

private:
    std::string verifPath_, blockPath_, buttonPath_;
};

// The handle of the verification panel: dragged horizontally onto its target it unlocks
// the panel.
class AutoClickSlider : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
public:
    Handle<SceneObject> targetArea;
    Handle<AutoClickDetector> acd;
    Vector2 startPos;    // pointer position at press
    Vector2 myStartPos;  // handle position at press

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
};

// The auto-clicker app check: true when an enabled accessibility service looks like an
// auto-clicker. Off Android the platform cannot tell and the answer is false.
namespace ACD {
bool IsLoaded();
// The skill bar's save calls this: with an auto-clicker on, the client leaves the server.
// A fault of the check is swallowed.
void CheckOnSkillbarSave(Player& local);
}  // namespace ACD

void RegisterDetectorComponents();
