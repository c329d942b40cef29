/*
 * Drives three client panels: the daily gifts, the prize wheel and the coupon window. Each sends
 * commands through the local player and is filled by the server calls wired up in
 * RegisterRewardPanels, which find their panel through a shared "current" handle. A panel must
 * therefore store itself there before it sends its first request, or the answer is dropped. Gift
 * lists arrive as text, with '|' between records and ',' between fields. The server's answers, not
 * the button presses, move the gift marks, start the wheel and show the prize.
 */
#include "events/rewards/reward_panels.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/player_social.h"

namespace {

using C = PlayerComp;

// A missing child gives an empty handle, and the helpers below do nothing on one, so a layout may
// leave parts out.
template <class T> Handle<T> ChildOf(SceneObject& o, std::string_view name) {
    Transform* t = o.transform().Find(name);
    return t ? Handle<T>(t->sceneObject().GetComponent<T>()) : Handle<T>();
}
Handle<SceneObject> ChildObject(SceneObject& o, std::string_view name) {
    Transform* t = o.transform().Find(name);
    return t ? Handle<SceneObject>(&t->sceneObject()) : Handle<SceneObject>();
}
void Show(const Handle<SceneObject>& h, bool on) {
    if (SceneObject* o = h.Get()) o->SetActive(on);
}
void SetText(const Handle<UIText>& h, std::string text) {
    if (UIText* t = h.Get()) t->SetText(std::move(text));
}
// A definition whose name differs from the one asked for counts as not found, and the picture is
// emptied instead of showing another item.
void SetItemImage(const Handle<Image>& h, const std::string& itemName) {
    Image* i = h.Get();
    if (!i) return;
    const ScriptableItem& def = ScriptableItem::GetItem(itemName);
    i->SetSprite(def.name == itemName ? def.image : std::string());
}
// Drops pieces of two characters or fewer, such as the empty one after a closing '|'. That loses
// the original positions, so the daily and wheel lists, where the position matters, split the text
// themselves.
std::vector<std::string> Records(const std::string& text) {
    std::vector<std::string> out;
    for (std::string& part : SplitText(text, '|'))
        if (part.size() > 2) out.push_back(std::move(part));
    return out;
}
// Looks the player up only while the handle is empty and keeps the result in it. It can still
// return null before the local player exists, so callers test it.
Player* Local(Handle<Player>& h) {
    if (!h.Get()) h = Utils::ClientLocalPlayer();
    return h.Get();
}
void WireButton(SceneObject* o, std::function<void()> fn) {
    if (!o) return;
    if (Button* b = o->GetComponent<Button>()) b->onClick.AddListener(std::move(fn));
}

// Holds the panel that server answers go to. Being a handle, it has to be tested through Get()
// before use.
Handle<DailyRewardsUI>& DailyCurrent() {
    static Handle<DailyRewardsUI> h;
    return h;
}
Handle<CarkifelekUI>& WheelCurrent() {
    static Handle<CarkifelekUI> h;
    return h;
}
Handle<CouponCodeUI>& CouponCurrent() {
    static Handle<CouponCodeUI> h;
    return h;
}

}  // namespace

// Amount "5" with days "0" gives "x5"; days "7" gives "7d" whatever the amount. The texts are
// compared as they stand, so only an exact "0" counts as no days.
std::string WheelAmountText(const std::string& amount, const std::string& days) {
    return days == "0" ? "x" + amount : days + "d";
}

// arti comes first, then days, then the amount: "1", "3", "0" gives "+3"; "1", "0", "7" gives
// "7d"; "5", "0", "0" gives "x5".
std::string CouponAmountText(const std::string& amount, const std::string& arti, const std::string& days) {
    if (arti != "0") return "+" + arti;
    return days == "0" ? "x" + amount : days + "d";
}

// --- daily gifts ---

void DailyRewardsSlot::Bind() {
    SceneObject& o = sceneObject();
    dayCount = ChildOf<UIText>(o, "dayCount");
    amount = ChildOf<UIText>(o, "amount");
    ItemImage = ChildOf<Image>(o, "ItemImage");
    claimed = ChildObject(o, "claimed");
    failed = ChildObject(o, "failed");
    waiting = ChildObject(o, "waiting");
    todays = ChildObject(o, "todays");
    // The button sits on the row object itself, not on a child. Each Bind adds a listener, so call
    // it once per row or one press would ask several times.
    WireButton(&o, [this] { TakeReward(); });
}

// Coupon rows use this type too, but they are disabled and have no dailyRewardsUI, so pressing one
// sends nothing.
void DailyRewardsSlot::TakeReward() {
    if (!enabled()) return;  // a coupon preview only displays
    if (DailyRewardsUI* ui = dailyRewardsUI.Get()) ui->TakeDailyStage(stage);
}

DailyRewardsUI::DailyRewardsUI(const nlohmann::json& j)
    : basePath_(Json::GetString(j, "GiftBase")), slotPath_(Json::GetString(j, "GiftSlot")), windowPath_(Json::GetString(j, "pencere")) {}

// Null until the delayed step in Update has run, so answers that come earlier are ignored.
DailyRewardsUI* DailyRewardsUI::Current() { return DailyCurrent().Get(); }

void DailyRewardsUI::Awake() {
    if (!basePath_.empty()) GiftBase = FindSceneReference(*this, basePath_);
    if (!slotPath_.empty()) GiftSlot = FindSceneReference(*this, slotPath_);
    if (!windowPath_.empty()) pencere = FindSceneReference(*this, windowPath_);
}

// Waits for the local player, then asks for the gifts once. asked_ is set before the timer starts;
// otherwise each frame of the waiting second would queue another request.
void DailyRewardsUI::Update() {
    if (asked_ || !Local(myPlayer)) return;
    asked_ = true;
    After(1.0f, [this] {
        // Stored before the command goes out so that the answer finds this panel.
        DailyCurrent() = Handle<DailyRewardsUI>(this);
        if (Player* p = myPlayer.Get()) PlayerCalls::SendCommand(*p, C::PlayerScripts, "CmdRequestDailyRewards");
    }, "SetEt");
}

// Rebuilds the rows, then marks them. currentStage is the index of the last gift taken: with 1,
// rows 0 and 1 show as claimed and row 2 is next; with -1 nothing is claimed yet. totalDays
// selects the marks for the rest.
void DailyRewardsUI::ShowDailyGifts(const std::string& rewards, int32_t totalDays, int32_t currentStage) {
    SceneObject* templ = GiftSlot.Get();
    SceneObject* under = GiftBase.Get();
    if (!templ || !under) return;
    for (Handle<DailyRewardsSlot>& s : slots)
        if (DailyRewardsSlot* slot = s.Get()) Scene::Destroy(slot->sceneObject());
    slots.clear();
    const std::vector<std::string> parts = SplitText(rewards, '|');
    for (size_t i = 0; i < parts.size(); ++i) {
        // An empty last part after a closing '|' makes no row.
        if (parts[i].size() <= 2) continue;
        std::vector<std::string> f = SplitText(parts[i], ',');
        SceneObject& row = Scene::Instantiate(*templ, &under->transform());
        row.SetActive(true);
        DailyRewardsSlot* slot = row.GetComponent<DailyRewardsSlot>();
        if (!slot) slot = &row.AddComponent<DailyRewardsSlot>();
        slot->Bind();
        slot->dailyRewardsUI = Handle<DailyRewardsUI>(this);
        // stage is the zero-based position that is sent back when the gift is taken; the label
        // counts from 1.
        slot->stage = static_cast<int32_t>(i);
        SetText(slot->dayCount, Dil::Get("day") + " " + std::to_string(i + 1));
        SetText(slot->amount, f.size() > 1 ? f[1] : std::string());
        SetItemImage(slot->ItemImage, f[0]);
        // A copy starts with whatever marks the template shows, so all four are hidden before the
        // right ones are set.
        for (const Handle<SceneObject>* m : {&slot->claimed, &slot->failed, &slot->waiting, &slot->todays}) Show(*m, false);
        Show(slot->claimed, static_cast<int32_t>(i) < currentStage + 1);
        slots.push_back(Handle<DailyRewardsSlot>(slot));
    }
    const int32_t t = currentStage + 1;
    // Gives null outside the list, so when the last gift is taken the step to the next one marks
    // nothing.
    auto at = [&](int32_t i) -> DailyRewardsSlot* {
        return i >= 0 && static_cast<size_t>(i) < slots.size() ? slots[static_cast<size_t>(i)].Get() : nullptr;
    };
    // The next gift only gets its waiting mark, and the window is not opened.
    if (totalDays == 0) {
        if (DailyRewardsSlot* s = at(t)) Show(s->waiting, true);
    } else if (totalDays == 1) {
        // The next gift can be taken, so the window opens by itself.
        Show(pencere, true);
        if (DailyRewardsSlot* s = at(t)) Show(s->todays, true);
    } else if (totalDays == 2) {
        // Each gift after the last one taken is marked failed, not just the next.
        for (size_t i = 0; i < slots.size(); ++i)
            if (static_cast<int32_t>(i) > currentStage)
                if (DailyRewardsSlot* s = slots[i].Get()) Show(s->failed, true);
    } else {
        // For other values the row of gifts starts over: the claimed marks set above are removed
        // and the first gift becomes today's.
        for (Handle<DailyRewardsSlot>& h : slots)
            if (DailyRewardsSlot* s = h.Get()) Show(s->claimed, false);
        Show(pencere, true);
        if (DailyRewardsSlot* s = at(0)) Show(s->todays, true);
    }
}

// Only status 1 changes anything. After stage 2 is taken, row 2 turns from today's to claimed and
// row 3 shows as waiting.
void DailyRewardsUI::ChangeStatus(int32_t stage, int32_t status) {
    if (status != 1) return;
    auto at = [&](int32_t i) -> DailyRewardsSlot* {
        return i >= 0 && static_cast<size_t>(i) < slots.size() ? slots[static_cast<size_t>(i)].Get() : nullptr;
    };
    if (DailyRewardsSlot* s = at(stage)) {
        Show(s->todays, false);
        Show(s->claimed, true);
    }
    if (DailyRewardsSlot* s = at(stage + 1)) Show(s->waiting, true);
}

// A full inventory is reported at once, without asking the server. Otherwise only the request is
// sent; the marks change when ChangeStatus gets the answer.
void DailyRewardsUI::TakeDailyStage(int32_t i) {
    Player* p = Local(myPlayer);
    if (!p) return;
    if (p->InventorySlotsFree() <= 0) {
        if (p->scripts) p->scripts->TargetShowPopupMessage(nullptr, "inventory_full");
        return;
    }
    PlayerCalls::SendCommand(*p, C::PlayerScripts, "CmdTakeDailyGiftRequest", i);
}

// --- the wheel ---

void CarkifelekItemSlot::Bind() {
    amount = ChildOf<UIText>(sceneObject(), "amount");
    ItemImage = ChildOf<Image>(sceneObject(), "ItemImage");
}

// Settings that are left out give a speed divisor of 1, an indicator factor of -7 and spin type 1.
// Paths are only stored here and resolved in Awake.
CarkifelekUI::CarkifelekUI(const nlohmann::json& j)
    : DusmeHiziCarpan(Json::GetFloat(j, "DusmeHiziCarpan", 1.0f)),
      IndicatorCarpan(Json::GetFloat(j, "IndicatorCarpan", -7.0f)),
      SpinType(Json::GetInt(j, "SpinType", 1)) {
    for (const char* k : {"Cark", "indicator", "WonItem", "WonItemImage", "WonItemtext", "CarkItemsParent", "loading", "Free",
                          "SpinButton"})
        paths_[k] = Json::GetString(j, k);
}

CarkifelekUI* CarkifelekUI::Current() { return WheelCurrent().Get(); }

void CarkifelekUI::Awake() {
    auto obj = [&](const char* k) -> Handle<SceneObject> {
        return paths_[k].empty() ? Handle<SceneObject>() : Handle<SceneObject>(FindSceneReference(*this, paths_[k]));
    };
    Cark = obj("Cark");
    indicator = obj("indicator");
    WonItem = obj("WonItem");
    CarkItemsParent = obj("CarkItemsParent");
    loading = obj("loading");
    Free = obj("Free");
    if (SceneObject* o = obj("WonItemImage").Get()) WonItemImage = Handle<Image>(o->GetComponent<Image>());
    if (SceneObject* o = obj("WonItemtext").Get()) WonItemtext = Handle<UIText>(o->GetComponent<UIText>());
    WireButton(obj("SpinButton").Get(), [this] { CarkCevirRequest(); });
}

// Stores the panel as current before asking for the rewards, so the answer has somewhere to go.
void CarkifelekUI::Start() {
    WheelCurrent() = Handle<CarkifelekUI>(this);
    if (Player* p = Local(player)) PlayerCalls::SendCommand(*p, C::PlayerScripts, "CmdRequestSpinningWheelRewards");
}

// Released is true from a spin request until its end and blocks further requests. Opening the
// panel again clears it, so a spin that was never answered does not lock the button for good.
void CarkifelekUI::OnEnable() { Released = false; }

// Fills the places already laid out on the wheel instead of making rows: record i goes to child i,
// and records beyond the last child are dropped. Items keeps the slots in order for HediyeGeldi.
void CarkifelekUI::ShowDailyGifts(const std::string& rewards) {
    Items.clear();
    SceneObject* parent = CarkItemsParent.Get();
    if (!parent) return;
    const std::vector<std::string> parts = SplitText(rewards, '|');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].size() <= 2 || static_cast<int>(i) >= parent->transform().childCount()) continue;
        std::vector<std::string> f = SplitText(parts[i], ',');
        SceneObject& pos = parent->transform().GetChild(static_cast<int>(i)).sceneObject();
        CarkifelekItemSlot* slot = pos.GetComponent<CarkifelekItemSlot>();
        if (!slot) slot = &pos.AddComponent<CarkifelekItemSlot>();
        slot->Bind();
        // The text needs both amount and days, so a record with fewer than three fields shows
        // none.
        SetText(slot->amount, f.size() > 2 ? WheelAmountText(f[1], f[2]) : std::string());
        SetItemImage(slot->ItemImage, f[0]);
        Items.push_back(Handle<CarkifelekItemSlot>(slot));
    }
}

// The type is sent with the next spin request; type 1 also shows the Free mark.
void CarkifelekUI::SetType(int32_t type) {
    SpinType = type;
    Show(Free, type == 1);
}

void CarkifelekUI::CarkCevirRequest() {
    if (Released) return;
    Player* p = Local(player);
    if (!p) return;
    // Set before the command is sent, so a second press while waiting is ignored. It is set only
    // once a player is found, or the button would lock without a request.
    Released = true;
    PlayerCalls::SendCommand(*p, C::PlayerScripts, "CmdCarkifelekRequestSpin", SpinType);
    Show(loading, true);
}

// Starts the animation from angle 0 towards the server's two target angles. Update does nothing
// until donsun is set here.
void CarkifelekUI::CarkCevir(int32_t k, int32_t stop, int32_t middle) {
    gelecekSayi = k;
    CarkDuracakYeri = stop;
    carkDuracakYeriOrtasi = static_cast<float>(middle);
    donsun = true;
    stagea = 0;
    carknowAci = 0;
    Show(loading, false);
}

// Turns the wheel in three stages: 0 eases towards stop, 1 eases towards middle, and 2 sets the
// exact middle angle and ends the spin. Each easing step covers a share of the remaining way, so
// the wheel slows down as it nears its target.
void CarkifelekUI::Update() {
    if (!donsun) return;
    const float stop = static_cast<float>(CarkDuracakYeri), middle = carkDuracakYeriOrtasi;
    const float dt = Time::deltaTime();
    // The share is capped at 1, so a long frame lands on the target instead of passing it.
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    bool move = true;
    // Easing never quite arrives, so being less than 1 degree short ends the first stage. The
    // wheel already moves towards middle in this same frame.
    if (stop - carknowAci < 1 && stagea == 0) {
        stagea = 1;
    } else if (std::fabs(middle - carknowAci) < 0.5f && stagea == 1) {
        stagea = 2;
        move = false;
    } else if (stagea == 2) {
        carknowAci = middle;
        donsun = false;
        move = false;
        // The item is asked for only after the wheel has come to rest, so the prize does not show
        // while it still turns.
        if (Player* p = Local(player)) PlayerCalls::SendCommand(*p, C::PlayerScripts, "CmdCarkifelekRequestItem");
    }
    if (move) {
        if (stagea == 0)
            carknowAci += (stop - carknowAci) * clamp01(dt / DusmeHiziCarpan);
        else
            carknowAci += (middle - carknowAci) * clamp01(dt * 3);
    }
    if (SceneObject* w = Cark.Get()) {
        w->transform().SetLocalEulerAngles({0, 0, carknowAci});
        // Brings the angle into 0 to 360 first, because fmod keeps the sign of a negative angle.
        float shown = std::fmod(w->transform().localEulerAngles().z, 360.0f);
        if (shown < 0) shown += 360.0f;
        // The indicator tilts during the first 5 degrees of each 30-degree step and then springs
        // back. At 124 degrees the rest is 4, which with the factor -7 tilts it to -28; at 130 the
        // rest is 10, so it stands at 0.
        float kick = std::fmod(shown, 30.0f);
        if (kick > 5) kick = 0;
        if (SceneObject* i = indicator.Get()) i->transform().SetLocalEulerAngles({0, 0, kick * IndicatorCarpan});
    }
}

// Copies picture and text from wheel place k into the prize window. An index outside Items skips
// only the copy: the window still opens and the next spin is allowed.
void CarkifelekUI::HediyeGeldi(int32_t k) {
    if (k >= 0 && static_cast<size_t>(k) < Items.size())
        if (CarkifelekItemSlot* s = Items[static_cast<size_t>(k)].Get()) {
            if (Image* from = s->ItemImage.Get())
                if (Image* to = WonItemImage.Get()) to->SetSprite(from->sprite());
            if (UIText* from = s->amount.Get()) SetText(WonItemtext, from->text());
        }
    Show(WonItem, true);
    Released = false;
    donsun = false;
}

// Ends a waiting request without a prize: the button works again and the loading sign goes.
void CarkifelekUI::DonsunSerbestBirak() {
    Released = false;
    Show(loading, false);
}

// --- coupons ---

CouponCodeUI::CouponCodeUI(const nlohmann::json& j) {
    for (const char* k : {"cuponCode", "itemSlot", "itemParent", "TakeCoupon", "LookupButton", "UseButton"})
        paths_[k] = Json::GetString(j, k);
}

CouponCodeUI* CouponCodeUI::Current() { return CouponCurrent().Get(); }

void CouponCodeUI::Awake() {
    // A path missing from the settings gives null, which WireButton and the handles accept.
    auto obj = [&](const char* k) -> SceneObject* { return paths_[k].empty() ? nullptr : FindSceneReference(*this, paths_[k]); };
    if (SceneObject* o = obj("cuponCode")) cuponCode = Handle<InputField>(o->GetComponent<InputField>());
    itemSlot = obj("itemSlot");
    itemParent = obj("itemParent");
    TakeCoupon = obj("TakeCoupon");
    WireButton(obj("LookupButton"), [this] { LookupCoupon(); });
    WireButton(obj("UseButton"), [this] { UseCoupon(); });
}

// Called only to store the player early; SendCoupon looks again if there was none yet.
void CouponCodeUI::Start() { Local(player); }

namespace {
// Makes this panel the current one at each press, so the answer goes to the panel last used.
// Nothing is sent without a player or an input field.
void SendCoupon(CouponCodeUI& ui, const char* command) {
    CouponCurrent() = Handle<CouponCodeUI>(&ui);
    Player* p = Local(ui.player);
    InputField* f = ui.cuponCode.Get();
    // rfind with start position 0 looks only at the beginning of the text, so this asks whether
    // the code starts with "ZUN". Case matters: "zun1" is not sent.
    if (!p || !f || f->text().rfind("ZUN", 0) != 0) return;
    PlayerCalls::SendCommand(*p, C::PlayerScripts, command, f->text());
}
}  // namespace

void CouponCodeUI::LookupCoupon() { SendCoupon(*this, "CmdLookupCoupon"); }
void CouponCodeUI::UseCoupon() { SendCoupon(*this, "CmdUseCoupon"); }

// Shows what a coupon holds, using the daily gift row as a display. Each record needs four fields:
// item name, amount, arti and days; shorter ones are skipped.
void CouponCodeUI::ShowDailyGifts(const std::string& items) {
    SceneObject* templ = itemSlot.Get();
    SceneObject* under = itemParent.Get();
    if (!templ || !under) return;
    // The children are collected before any is destroyed, so removing one cannot shift the indexes
    // of the walk. The template may lie under the same parent and must stay, as the rows below are
    // copied from it.
    std::vector<SceneObject*> old;
    for (int i = 0; i < under->transform().childCount(); ++i) old.push_back(&under->transform().GetChild(i).sceneObject());
    for (SceneObject* o : old)
        if (o != templ) Scene::Destroy(*o);
    for (const std::string& part : Records(items)) {
        std::vector<std::string> f = SplitText(part, ',');
        if (f.size() < 4) continue;
        SceneObject& row = Scene::Instantiate(*templ, &under->transform());
        row.SetActive(true);
        DailyRewardsSlot* slot = row.GetComponent<DailyRewardsSlot>();
        if (!slot) slot = &row.AddComponent<DailyRewardsSlot>();
        slot->Bind();
        SetText(slot->amount, CouponAmountText(f[1], f[2], f[3]));
        SetItemImage(slot->ItemImage, f[0]);
        slot->SetEnabled(false);  // a preview only displays
    }
    // Comes after the rows are built, so the block opens already filled, and it opens even when no
    // record was usable.
    Show(TakeCoupon, true);
}

// Component names are registered only once, while the server calls are set on every run. Their
// handlers look up the current panel when a call arrives, so a call without a panel does nothing.
void RegisterRewardPanels() {
    if (!Scene::IsRegistered("DailyRewardsUI")) {
        Scene::RegisterComponent<DailyRewardsUI>("DailyRewardsUI");
        Scene::RegisterComponent<DailyRewardsSlot>("DailyRewardsSlot");
        Scene::RegisterComponent<CarkifelekUI>("CarkifelekUI");
        Scene::RegisterComponent<CarkifelekItemSlot>("CarkifelekItemSlot");
        Scene::RegisterComponent<CouponCodeUI>("CouponCodeUI");
    }
    // The plus turns the lambda into a plain function pointer. That works only without captures,
    // so the handler has to get its panel from Current().
    PlayerCalls::Client(C::PlayerScripts, "TargetResponseDailyRewardsReq", +[](Player&, std::string r, int32_t days, int32_t stage) {
        if (DailyRewardsUI* ui = DailyRewardsUI::Current()) ui->ShowDailyGifts(r, days, stage);
    });
    PlayerCalls::Client(C::PlayerScripts, "TargetChangeDailyGiftsStatus", +[](Player&, int32_t stage, int32_t status) {
        if (DailyRewardsUI* ui = DailyRewardsUI::Current()) ui->ChangeStatus(stage, status);
    });
    PlayerCalls::Client(C::PlayerScripts, "TargetResponseSpinningWheelRewardsReq", +[](Player&, std::string r) {
        if (CarkifelekUI* ui = CarkifelekUI::Current()) ui->ShowDailyGifts(r);
    });
    PlayerCalls::Client(C::PlayerScripts, "TargetSpinSpinningWheel", +[](Player&, int32_t k, int32_t stop, int32_t middle) {
        if (CarkifelekUI* ui = CarkifelekUI::Current()) ui->CarkCevir(k, stop, middle);
    });
    PlayerCalls::Client(C::PlayerScripts, "TargetSpinningWheelGiftClaimed", +[](Player&, int32_t k) {
        if (CarkifelekUI* ui = CarkifelekUI::Current()) ui->HediyeGeldi(k);
    });
    PlayerCalls::Client(C::PlayerScripts, "TargetSpinningWheelRelease", +[](Player&) {
        if (CarkifelekUI* ui = CarkifelekUI::Current()) ui->DonsunSerbestBirak();
    });
    PlayerCalls::Client(C::PlayerScripts, "TargetLookupCouponResponse", +[](Player&, std::string items) {
        if (CouponCodeUI* ui = CouponCodeUI::Current()) ui->ShowDailyGifts(items);
    });
}
