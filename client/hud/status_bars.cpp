/*
 * Shows the local player's health, mana, name, level, position and experience.
 * UIHealthMana::Update moves the two bars each frame so that they glide, but refreshes the texts
 * and logs recovered points only on every twentieth call with a player. UIExperienceBar works
 * wholly at that slower pace and sets its bar without a glide.
 */
#include "client/hud/status_bars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chat/chat.h"
#include "client/hud/hud_refs.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"

namespace {
// Accepts null, so callers can pass a lookup result straight in, and leaves a text that already
// matches untouched.
void SetText(UIText* t, const std::string& s) {
    if (t && t->text() != s) t->SetText(s);
}
std::string Fixed(float v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, static_cast<double>(v));
    return b;
}
}  // namespace

UIHealthMana::UIHealthMana(const nlohmann::json& j)
    : slideSpeed(Json::GetFloat(j, "slideSpeed", 1)),
      healthSlider_(Json::GetString(j, "healthSlider")),
      manaSlider_(Json::GetString(j, "manaSlider")),
      healthStatus_(Json::GetString(j, "healthStatus")),
      manaStatus_(Json::GetString(j, "manaStatus")),
      isim_(Json::GetString(j, "isim")),
      lvl_(Json::GetString(j, "lvl")),
      location_(Json::GetString(j, "location")) {}

// Within 0.05 of the target the bar jumps to it, which ends the glide. Otherwise it moves by a
// fixed step, not a share of the distance: with dt 0.02 and speed 1 the step is 0.01, so a fill of
// 0.50 heading for 0.80 becomes 0.51.
float UIHealthMana::Slide(float f, float p, float dt, float speed) {
    if (std::fabs(p - f) < 0.05f) return p;
    const float s = std::clamp(dt * speed * 0.5f, 0.0f, 1.0f);
    return p > f ? f + s : f - s;
}

void UIHealthMana::Update() {
    Player* p = player.Get();
    if (!p) {
        if (Player* local = Utils::ClientLocalPlayer()) player = Handle<Player>(*local);
        return;
    }
    const float dt = Time::deltaTime();
    // The casts avoid integer division, which would give 0 for a partly filled bar, and a maximum
    // of 0 gives an empty bar instead of a division by zero.
    targetHealtPercent = p->healthMax.Get() > 0 ? static_cast<float>(p->health()) / static_cast<float>(p->healthMax.Get()) : 0;
    targetManaPercent = p->manaMax > 0 ? static_cast<float>(p->mana()) / static_cast<float>(p->manaMax) : 0;
    if (auto* bar = HudRefs::Get<Image>(*this, healthSliderO_, healthSlider_))
        bar->SetFillAmount(Slide(bar->fillAmount(), targetHealtPercent, dt, slideSpeed));
    if (auto* bar = HudRefs::Get<Image>(*this, manaSliderO_, manaSlider_))
        bar->SetFillAmount(Slide(bar->fillAmount(), targetManaPercent, dt, slideSpeed));
    if (++i < 20) return;
    i = 0;
    const int32_t health = p->health(), mana = p->mana();
    // The first round only records the values; otherwise the starting 0 would make the whole
    // health count as recovered. Later rounds compare net change: 100 to 130 logs 30, while a fall
    // to 80 and a rise to 95 between two rounds log nothing.
    if (Chat* chat = first_ ? nullptr : p->GetComponent<Chat>()) {
        if (health > oldHealth) chat->AddLogLocal(10, std::to_string(health - oldHealth) + Dil::Get("hp_recovered"), "");
        if (mana > oldMana) chat->AddLogLocal(10, std::to_string(mana - oldMana) + Dil::Get("sp_recovered"), "");
    }
    first_ = false;
    oldHealth = health;
    oldMana = mana;
    SetText(HudRefs::Get<UIText>(*this, healthStatusO_, healthStatus_), std::to_string(health) + " / " + std::to_string(p->healthMax.Get()));
    SetText(HudRefs::Get<UIText>(*this, manaStatusO_, manaStatus_), std::to_string(mana) + " / " + std::to_string(p->manaMax));
    SetText(HudRefs::Get<UIText>(*this, isimO_, isim_), p->entityName());
    SetText(HudRefs::Get<UIText>(*this, lvlO_, lvl_), std::to_string(p->level.Get()));
    const Vector3 at = p->transform().position();
    // Only x and z are shown, rounded to whole units: x 12.6 and z -3.2 give 13,-3.
    SetText(HudRefs::Get<UIText>(*this, locationO_, location_), Fixed(at.x, 0) + "," + Fixed(at.z, 0));
}

UIExperienceBar::UIExperienceBar(const nlohmann::json& j)
    : slider_(Json::GetString(j, "slider")), statusText_(Json::GetString(j, "statusText")) {}

void UIExperienceBar::Update() {
    if (++updatesayac < 20) return;
    updatesayac = 0;
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    const float f = PlayerCombatRules::ExperiencePercent(*p);
    if (auto* bar = HudRefs::Get<Image>(*this, sliderO_, slider_)) bar->SetFillAmount(f);
    // The bar takes the fraction and the text takes the percentage: 0.4567 reads as 45.67%.
    SetText(HudRefs::Get<UIText>(*this, statusTextO_, statusText_), Fixed(f * 100, 2) + "%");
}

void RegisterStatusBars() {
    if (!Scene::IsRegistered("UIHealthMana")) Scene::RegisterComponent<UIHealthMana>("UIHealthMana");
    if (!Scene::IsRegistered("UIExperienceBar")) Scene::RegisterComponent<UIExperienceBar>("UIExperienceBar");
}
