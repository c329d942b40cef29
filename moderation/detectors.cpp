/*
 * Watches the local player's input for signs of automation and puts up a check to be passed.
 * MacroDetector compares its counters with limits at intervals and shows a sum to solve before a
 * deadline, after which it sends a ban command or drops the connection. AutoClickDetector looks
 * for repeated intervals between taps and opens a panel, which closes on a right answer or when
 * AutoClickSlider reaches its target. Both detectors keep scene paths from their JSON and resolve
 * them in Awake. The ACD functions look at enabled accessibility services instead.
 */
#include "moderation/detectors.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/dil.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/services/device.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

// Does nothing when the player has no network identity or the identity has no client.
void CloseLocalConnection(Player& p) {
    NetworkIdentity* id = p.netIdentity();
    if (id && id->client()) id->client()->Disconnect();
}

namespace {

// An empty path or an object that isn't found gives an empty handle, so users of the result test
// Get() first.
template <class T> Handle<T> FindOn(const Component& owner, const std::string& path) {
    if (path.empty()) return {};
    SceneObject* o = FindSceneReference(owner, path);
    return o ? Handle<T>(o->GetComponent<T>()) : Handle<T>();
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. what must not be empty, since an empty string is found at every position and
// the loop would not end.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) text.replace(at, what.size(), with);
    return text;
}

bool SwitchOn(const Player* p) { return p && p->scripts && p->scripts->isMacroDetectorActive; }

}  // namespace

MacroDetector::MacroDetector(const nlohmann::json& j)
    : Koruma1(Json::GetBool(j, "Koruma1")),
      Koruma2(Json::GetBool(j, "Koruma2")),
      screenPath_(Json::GetString(j, "CaptchaScreen")),
      remainPath_(Json::GetString(j, "CaptchaRemaintime")),
      sayi1Path_(Json::GetString(j, "Sayi1Text")),
      sayi2Path_(Json::GetString(j, "Sayi2Text")),
      inputPath_(Json::GetString(j, "CaptchaInput")),
      buttonPath_(Json::GetString(j, "CaptchaButton")) {}

MacroDetector* MacroDetector::Find() { return Scene::FindComponent<MacroDetector>(); }

void MacroDetector::Awake() {
    if (!screenPath_.empty()) CaptchaScreen = FindSceneReference(*this, screenPath_);
    if (!remainPath_.empty()) CaptchaRemaintime = FindOn<UIText>(*this, remainPath_);
    if (!sayi1Path_.empty()) Sayi1Text = FindOn<UIText>(*this, sayi1Path_);
    if (!sayi2Path_.empty()) Sayi2Text = FindOn<UIText>(*this, sayi2Path_);
    if (!inputPath_.empty()) CaptchaInput = FindOn<InputField>(*this, inputPath_);
    // No test for an empty path is needed here, because FindOn answers it with an empty handle.
    if (Button* b = FindOn<Button>(*this, buttonPath_).Get()) b->onClick.AddListener([this] { EnterCaptcha(); });
}

void MacroDetector::Start() {
    // The player may not exist yet; ResetTouches and Check look it up again while the handle is
    // empty.
    myPlayer = Utils::ClientLocalPlayer();
    Repeat(kResetPeriod, kResetPeriod, [this] { ResetTouches(); }, "ResetTouches");
}

// The counters cover one reset period, so the limits in Check apply to what builds up between two
// resets. A captcha already on screen is left alone.
void MacroDetector::ResetTouches() {
    if (!myPlayer.Get()) myPlayer = Utils::ClientLocalPlayer();
    TouchList.clear();
    Koruma1Katsayi = 0;
    Koruma2Katsayi = 0;
}

void MacroDetector::Update() {
    if (Koruma2)
        for (const Touch& t : Input::touches()) {
            if (t.phase != TouchPhase::Began) continue;
            bool seen = false;
            // A spot counts as repeated only when both coordinates are exactly equal. Touches at
            // (100, 200), (100, 200) and (101, 200) leave two spots in the list and raise the
            // counter by 1.
            for (const Vector2& v : TouchList)
                if (v.x == t.position.x && v.y == t.position.y) {
                    seen = true;
                    break;
                }
            if (seen)
                ++Koruma2Katsayi;
            else
                TouchList.push_back(t.position);
        }
    if (Time::time() > NextControlTime) {
        NextControlTime = Time::time() + kCheckPeriod;
        Check();
    }
}

void MacroDetector::Check() {
    if (!myPlayer.Get()) {
        myPlayer = Utils::ClientLocalPlayer();
        return;
    }
    // While a captcha is up the counters are not tested, so a new sum can't replace the one being
    // solved.
    if (CaptchaActive) {
        Countdown();
        return;
    }
    const bool on = SwitchOn(myPlayer.Get());
    if (Koruma1 && on && Koruma1Katsayi > kSkillPressLimit) ShowCaptcha(35.0f, false);
    // If both counters are over their limits, this second call wins: new numbers and 40 seconds.
    if (Koruma2 && on && Koruma2Katsayi > kTouchSpotLimit) ShowCaptcha(40.0f, false);
}

// ban picks what Countdown does at the deadline: true sends the ban command, false closes the
// connection.
void MacroDetector::ShowCaptcha(float seconds, bool ban) {
    CaptchaActivationTime = Time::time() + seconds;
    Sayi1 = Random::Range(1, 21);
    Sayi2 = Random::Range(1, 21);
    if (UIText* t = Sayi1Text.Get()) t->SetText(std::to_string(Sayi1));
    if (UIText* t = Sayi2Text.Get()) t->SetText(std::to_string(Sayi2));
    if (InputField* f = CaptchaInput.Get()) f->SetText("");
    CaptchaActive = true;
    if (SceneObject* s = CaptchaScreen.Get()) s->SetActive(true);
    ManuelCaptchaControl = ban;
}

// Runs from Check, so the shown time changes at the pace of the checks and not on each frame.
void MacroDetector::Countdown() {
    const float now = Time::time();
    if (now > CaptchaActivationTime) {
        // The captcha stays up: the next check acts again.
        Player* p = myPlayer.Get();
        if (!p) return;
        if (ManuelCaptchaControl)
            PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdBanPlayer", std::string("15"));
        else
            CloseLocalConnection(*p);
        return;
    }
    // The cast drops the fraction: 12.9 seconds left is shown as 12.
    const int left = static_cast<int>(CaptchaActivationTime - now);
    if (UIText* t = CaptchaRemaintime.Get()) t->SetText(ReplaceAll(Dil::Get("disconnected_in"), "(saniye)", std::to_string(left)));
}

// The answer is compared as text, so for a sum of 12 "012" is wrong, and so is an empty field.
void MacroDetector::EnterCaptcha() {
    const std::string answer = CaptchaInput.Get() ? CaptchaInput.Get()->text() : std::string();
    if (answer == std::to_string(Sayi1 + Sayi2)) {
        CaptchaActive = false;
        // Without clearing the counters, the next check would find them still over the limit and
        // show a captcha again.
        Koruma1Katsayi = 0;
        Koruma2Katsayi = 0;
        if (SceneObject* s = CaptchaScreen.Get()) s->SetActive(false);
        return;
    }
    // A wrong answer keeps the same sum but costs three seconds. With 10 seconds left, a fourth
    // wrong answer puts the deadline in the past, and the next countdown acts on it.
    CaptchaActivationTime -= 3.0f;
}

AutoClickDetector::AutoClickDetector(const nlohmann::json& j)
    : first(Json::GetInt(j, "first")),
      second(Json::GetInt(j, "second")),
      verifPath_(Json::GetString(j, "BotVerifaction")),
      blockPath_(Json::GetString(j, "BotVerifactionBlock")),
      buttonPath_(Json::GetString(j, "buton1")) {}

void AutoClickDetector::Awake() {
    if (!verifPath_.empty()) BotVerifaction = FindSceneReference(*this, verifPath_);
    if (!blockPath_.empty()) BotVerifactionBlock = FindSceneReference(*this, blockPath_);
    if (!buttonPath_.empty()) buton1 = FindSceneReference(*this, buttonPath_);
    // Remembered so that Detect can put the button back here each time the panel opens.
    if (SceneObject* b = buton1.Get())
        if (auto* r = b->GetComponent<RectTransform>()) startPosVerificationButton = r->anchoredPosition();
}

// Both records are emptied together once the counter passes frequencyOfClear, so intervals are
// measured only between taps of the same window. Taps that begin in one frame share one time and
// give an interval of 0.
void AutoClickDetector::Update() {
    counter += Time::deltaTime();
    if (counter > frequencyOfClear) {
        ClickListTime.clear();
        ClickListTimeCount.clear();
        counter = 0;
    }
    for (const Touch& t : Input::touches())
        if (t.phase == TouchPhase::Began) Tap(Time::time());
}

// Even tapping makes the same interval come up again and again. Taps at 0, 1, 2 and 3 seconds
// yield the interval 1 three times, 2 twice and 3 once. The first sighting is stored as 1, so the
// count is the number of times an interval was seen.
void AutoClickDetector::Tap(float t) {
    ClickListTime.push_back(t);
    Log::Info(std::to_string(t));
    // Every earlier tap against this one; a detection empties both records and ends the scan.
    for (size_t i = 0; i + 1 < ClickListTime.size(); ++i) {
        const float interval = t - ClickListTime[i];
        auto it = ClickListTimeCount.find(interval);
        if (it == ClickListTimeCount.end()) {
            ClickListTimeCount.emplace(interval, 1);
            continue;
        }
        if (++it->second >= kRepeatsForDetection) {
            Detect();
            return;
        }
    }
}

void AutoClickDetector::Detect() {
    if (SceneObject* b = buton1.Get())
        if (auto* r = b->GetComponent<RectTransform>()) r->SetAnchoredPosition(startPosVerificationButton);
    // Starting from empty records means the next detection needs fresh repeats, not just one more
    // tap.
    ClickListTime.clear();
    ClickListTimeCount.clear();
    if (SceneObject* v = BotVerifaction.Get()) v->SetActive(true);
}

void AutoClickDetector::Unlock() {
    if (SceneObject* v = BotVerifaction.Get()) v->SetActive(false);
}

// std::stoi throws when the text doesn't begin with a number or the number is out of range, and
// the exception leaves before the field is cleared, so the caller has to expect it. Text after the
// digits is ignored: "12abc" reads as 12.
void AutoClickDetector::BotVertificationSubmit(InputField& answer) {
    // Not a whole number: nothing changes and the field keeps its text.
    const int32_t value = std::stoi(answer.text());
    if (value == first + second) {
        if (SceneObject* v = BotVerifaction.Get()) v->SetActive(false);
    } else if (SceneObject* b = BotVerifactionBlock.Get()) {
        b->SetActive(true);
    }
    answer.SetText("");
}

namespace {
// Passes null through, so OnDrag covers a missing object and a missing rectangle with one test.
RectTransform* RectOf(SceneObject* o) { return o ? o->GetComponent<RectTransform>() : nullptr; }
}  // namespace

// Stores where the pointer and the slider were at the press; OnDrag measures from both, so this
// has to run first.
void AutoClickSlider::OnPointerDown(PointerEventData& e) {
    startPos = e.position;
    if (RectTransform* r = GetComponent<RectTransform>()) myStartPos = r->anchoredPosition();
}

void AutoClickSlider::OnDrag(PointerEventData& e) {
    RectTransform* me = GetComponent<RectTransform>();
    RectTransform* target = RectOf(targetArea.Get());
    if (!me || !target) return;
    // Only x follows the pointer. Pressed at 300 with the slider at 0 and the goal at 200 on the
    // same height, a pointer at 450 gives 150, still 50 away, while 492 gives 192, which is within
    // 10 and unlocks. At or past the goal it unlocks without moving the slider.
    const Vector2 next{myStartPos.x + (e.position.x - startPos.x), me->anchoredPosition().y};
    const Vector2 goal = target->anchoredPosition();
    if (goal.x > next.x) {
        me->SetAnchoredPosition(next);
        const float dx = goal.x - next.x, dy = goal.y - next.y;
        if (std::sqrt(dx * dx + dy * dy) > 10.0f) return;
    }
    if (AutoClickDetector* d = acd.Get()) d->Unlock();
}

// The slider returns to where the drag began, whether or not it unlocked the panel.
void AutoClickSlider::OnPointerUp(PointerEventData&) {
    if (RectTransform* r = GetComponent<RectTransform>()) r->SetAnchoredPosition(myStartPos);
}

namespace ACD {

// No answer from the device counts as not loaded. Otherwise a match anywhere in the lowercased
// text is enough, so a service with "touch" in its name counts whatever it does.
bool IsLoaded() {
    std::optional<std::string> services = Services::DeviceService().EnabledAccessibilityServices();
    if (!services) return false;
    std::string lower = *services;
    // std::tolower is undefined for negative values, so bytes above 127 must become unsigned
    // first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("click") != std::string::npos || lower.find("tap") != std::string::npos ||
           lower.find("touch") != std::string::npos;
}

// Exceptions end here as a warning, so a failed query doesn't interrupt the caller.
void CheckOnSkillbarSave(Player& local) {
    try {
        if (!IsLoaded()) return;
        CloseLocalConnection(local);
        if (Chat* c = Chat::Of(local)) c->AddLogOnlyMessage("Auto clicker detected!");
    } catch (const std::exception& e) {
        Log::Warning(std::string("auto-clicker check: ") + e.what());
    }
}

}  // namespace ACD

void RegisterDetectorComponents() {
    // One name stands for all three, which are registered together, so repeated calls do nothing.
    if (Scene::IsRegistered("MacroDetector")) return;
    Scene::RegisterComponent<MacroDetector>("MacroDetector");
    Scene::RegisterComponent<AutoClickDetector>("AutoClickDetector");
    Scene::RegisterComponent<AutoClickSlider>("AutoClickSlider");
}
