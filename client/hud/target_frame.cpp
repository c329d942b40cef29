/*
 * Shows the local player's current target with its health and the actions open to it.
 * UITarget::Update hides everything when there is no target or the player targets himself;
 * otherwise it animates the health through UpdateHealthBar, asks SocialRule which social buttons
 * apply and binds them to server commands. ShowDropList is separate from that cycle and fills a
 * panel with the items a monster can drop. Update closes that panel again when the target changes.
 */
#include "client/hud/target_frame.h"

#include <algorithm>
#include <cmath>

#include "client/hud/hud_refs.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/extensions.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "social/guild.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "world/monster_behaviour.h"

namespace {

Button* ButtonOf(SceneObject* o) { return o ? o->GetComponent<Button>() : nullptr; }

// Does nothing without an object or a Button on it. Update calls this each frame, so the listener
// is set and not added, or one click would send its command many times.
void Bind(SceneObject* o, std::function<void()> fn) {
    if (Button* b = ButtonOf(o)) Extensions::SetListener(b->onClick, std::move(fn));
}

void Interactable(SceneObject* o, bool on) {
    if (Button* b = ButtonOf(o)) b->SetInteractable(on);
}

// A bar's value: a slider's value and its "Fill" picture, or a filled picture alone.
float BarValue(SceneObject* o) {
    if (!o) return 0;
    if (auto* s = o->GetComponent<Slider>()) return s->value();
    if (auto* i = o->GetComponent<Image>()) return i->fillAmount();
    return 0;
}
void SetBar(SceneObject* o, float v) {
    if (!o) return;
    // Setting the value without notifying keeps listeners on the slider from taking this for input
    // by the user.
    if (auto* s = o->GetComponent<Slider>()) s->SetValueWithoutNotify(v);
    Transform* fill = o->transform().Find("Fill");
    if (auto* i = (fill ? &fill->sceneObject() : o)->GetComponent<Image>()) i->SetFillAmount(v);
}
// Picks the picture by the same rule as SetBar, so the colour lands on the image whose fill is
// moved.
Image* FillOf(SceneObject* o) {
    if (!o) return nullptr;
    Transform* fill = o->transform().Find("Fill");
    return (fill ? &fill->sceneObject() : o)->GetComponent<Image>();
}

}  // namespace

UITarget::UITarget(const nlohmann::json& j)
    : healtDecreaseSpeed(Json::GetFloat(j, "healtDecreaseSpeed", 3)),
      panel_(Json::GetString(j, "panel")),
      healthSlider_(Json::GetString(j, "healthSlider")),
      healthBg_(Json::GetString(j, "healthBgSlider")),
      nameText_(Json::GetString(j, "nameText")),
      whisper_(Json::GetString(j, "Whisper")),
      trade_(Json::GetString(j, "tradeButton")),
      guildInvite_(Json::GetString(j, "guildInviteButton")),
      partyInvite_(Json::GetString(j, "partyInviteButton")),
      close_(Json::GetString(j, "close")),
      dropList_(Json::GetString(j, "DropList")),
      dropListPanel_(Json::GetString(j, "DropListPanel")),
      dropListSlot_(Json::GetString(j, "DropListStolOrginal")),
      dropListContent_(Json::GetString(j, "DropListContent")) {
    // A colour that can't be parsed leaves the member's default in place.
    if (auto c = Color::ParseHtml(Json::GetString(j, "normalColor"))) normalColor = *c;
    if (auto c = Color::ParseHtml(Json::GetString(j, "deBuffColor"))) deBuffColor = *c;
}

// Only players qualify, so monsters never get social buttons. Without scripts the mode counts as
// NOPVP, which admits every player; CLAN asks for the same guild name, NATION for the same nation,
// and other modes refuse.
bool UITarget::SocialRule(const Player& local, const Entity& target) {
    const auto* other = dynamic_cast<const Player*>(&target);
    if (!other) return false;
    const PVPTYPE mode = local.scripts ? local.scripts->pvpType() : PVPTYPE::NOPVP;
    switch (mode) {
        case PVPTYPE::NOPVP: return true;
        case PVPTYPE::CLAN: return local.guildName.Get() == other->guildName.Get();
        case PVPTYPE::NATION: return local.nation.Get() == other->nation.Get();
        default: return false;
    }
}

// The front bar jumps up at once but falls at a steady speed, never below p: from 0.80 towards
// 0.50 with dt 0.02 and speed 3 it goes to 0.74. The background bar follows later and more slowly,
// so the lost part stays visible for a moment.
void UITarget::UpdateHealthBar(Entity& target) {
    const float p = target.HealthPercent();
    targetHealtPercent = p;
    const float dt = Time::deltaTime(), s = healtDecreaseSpeed;
    SceneObject* bar = HudRefs::Object(*this, healthSliderO_, healthSlider_);
    float v = BarValue(bar);
    if (p >= v || std::fabs(p - v) < 0.01f) v = p;
    else v = std::max(p, v - dt * s);
    SetBar(bar, v);
    Image* bg = HudRefs::Get<Image>(*this, healthBgO_, healthBg_);
    if (!bg) return;
    float f = bg->fillAmount();
    // While the bar is level with the health the time is stamped anew on each call, so a fresh
    // loss waits half a second before the bar moves.
    if (p >= f) {
        f = p;
        LastDusmeTarihi = Time::time();
    } else if (Time::time() > LastDusmeTarihi + 0.5f) {
        // Falls at half the front bar's speed, 0.03 a call in the example above. A step that lands
        // below p is put right on the next call by the branch for p >= f.
        f = std::fabs(p - f) < 0.01f ? p : f - dt * s * 0.5f;
    }
    bg->SetFillAmount(f);
}

void UITarget::Update() {
    Player* local = player.Get();
    if (!local) {
        if (Player* p = Utils::ClientLocalPlayer()) player = Handle<Player>(*p);
        return;
    }
    SceneObject* panel = HudRefs::Object(*this, panelO_, panel_);
    SceneObject* dropPanel = HudRefs::Object(*this, dropListPanelO_, dropListPanel_);
    Entity* t = local->target();
    if (!t || t == local) {
        HudRefs::Show(panel, false);
        HudRefs::Show(dropPanel, false);
        return;
    }
    HudRefs::Show(panel, true);
    UpdateHealthBar(*t);
    const float distance = ClosestDistance(*local, *t);
    bool harmful = false;
    // A single debuff is enough to colour the bar as harmful.
    for (const Buff& b : t->buffs) harmful = harmful || b.deBuff();
    if (Image* fill = FillOf(HudRefs::Object(*this, healthSliderO_, healthSlider_)))
        fill->SetColor(harmful ? deBuffColor : normalColor);
    // Has to come before TempTarget is overwritten, since the comparison with the previous target
    // is what closes an outdated drop list.
    if (TempTarget.Get() != t) HudRefs::Show(dropPanel, false);
    TempTarget = Handle<Entity>(*t);
    if (auto* name = HudRefs::Get<UIText>(*this, nameTextO_, nameText_); name && name->text() != t->entityName())
        name->SetText(t->entityName());
    HudRefs::Show(HudRefs::Object(*this, dropListO_, dropList_), false);

    const bool social = SocialRule(*local, *t);
    auto* other = dynamic_cast<Player*>(t);
    SceneObject* trade = HudRefs::Object(*this, tradeO_, trade_);
    SceneObject* whisper = HudRefs::Object(*this, whisperO_, whisper_);
    HudRefs::Show(trade, social);
    HudRefs::Show(whisper, social);
    SceneObject* guild = HudRefs::Object(*this, guildInviteO_, guildInvite_);
    HudRefs::Show(guild, social && GuildOps::InGuild(*local));
    SceneObject* party = HudRefs::Object(*this, partyInviteO_, partyInvite_);
    HudRefs::Show(party, social);
    if (social && other) {
        // IsActivated is tested at the click, not when the listener is bound.
        Bind(trade, [local] {
            if (local->IsActivated) PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdTradeRequestSend");
        });
        // The button stays visible but can be pressed only for a target without a guild, within
        // interactionRange and of the same nation.
        Interactable(guild, other->guildName.Get().empty() && distance <= local->interactionRange &&
                                local->nation.Get() == other->nation.Get());
        Bind(guild, [local] { PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdGuildInviteTarget"); });
        // Someone without a party may invite; a member needs the party's CanInvite. In both cases
        // the target must not be in a party.
        Interactable(party, (!local->InParty() || local->party.CanInvite(local->entityName())) && !other->InParty());
        const std::string name = other->entityName();
        // The name is copied into the listener, so the invitation goes to the player shown when it
        // was bound.
        Bind(party, [local, name] { PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdPartyInvite", name); });
    }
    // The click only sends the command. The panel closes when Update finds that the target is
    // gone.
    Bind(HudRefs::Object(*this, closeO_, close_), [local] { PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdCancelAction"); });
}

void UITarget::ShowDropList() {
    Player* local = player.Get();
    SceneObject* content = HudRefs::Object(*this, dropListContentO_, dropListContent_);
    SceneObject* slot = HudRefs::Object(*this, dropListSlotO_, dropListSlot_);
    if (!local || !content || !slot) return;
    // The child list is copied so that destroying entries can't disturb the loop. Clearing comes
    // before the checks below, so a target without a list leaves no entries of an earlier one
    // behind.
    for (Transform* c : std::vector<Transform*>(content->transform().children())) Scene::Destroy(c->sceneObject());
    auto* m = dynamic_cast<MonsterBehaviour*>(local->target());
    if (!m || m->BOSS) return;
    SceneObject* chances = Scene::FindWithTag("DropChancesManager");
    auto* table = chances ? chances->GetComponent<DropChancesManager>() : nullptr;
    if (!table) return;
    for (int32_t level : m->dropLevels) {
        // A drop level is an index into the table's types, and levels outside it are skipped. An
        // item found in two levels gets two entries.
        if (level < 0 || static_cast<size_t>(level) >= table->types.size()) continue;
        for (const ItemDropChance& row : table->types[static_cast<size_t>(level)].dropChances) {
            if (!row.item) continue;
            SceneObject& entry = Scene::Instantiate(*slot, &content->transform());
            // Activated explicitly, so the copy is visible even if the slot it was made from is
            // inactive.
            entry.SetActive(true);
            entry.SetName(row.item->ItemID);
            if (auto* image = entry.GetComponent<Image>()) image->SetSprite(row.item->image);
        }
    }
    HudRefs::Show(HudRefs::Object(*this, dropListPanelO_, dropListPanel_), true);
}

void RegisterTargetFrame() {
    if (!Scene::IsRegistered("UITarget")) Scene::RegisterComponent<UITarget>("UITarget");
}
