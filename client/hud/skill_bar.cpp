/*
 * Fills the player's skill bar from stored preferences, draws its slots and turns a tap into a
 * skill command. Update first waits for the local player, loads the bar once through SetSkillbars
 * and then refreshes the slots each frame. Bar entries hold skill names, so both the drawing and
 * Use translate a name into an index in the player's skills before they can work with it.
 */
#include "client/hud/skill_bar.h"

#include <cmath>

#include "client/hud/hud_refs.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/scriptable_skill.h"
#include "entities/skill.h"
#include "foundation/extensions.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

namespace {
int32_t SkillIndexOf(const Player& p, const std::string& name) {
    for (size_t i = 0; i < p.skills.size(); ++i)
        if (p.skills[i].name() == name) return static_cast<int32_t>(i);
    return -1;
}
// The character's name is part of the key, so characters with different names keep separate bars.
std::string Key(const Player& p, size_t k) { return p.entityName() + "_skillbar_" + std::to_string(k); }
}  // namespace

UISkillbar::UISkillbar(const nlohmann::json& j) : slots_(Json::GetString(j, "slots")) {}

// One stored entry is enough to keep the stored bar, gaps included. Only when no entry is stored
// are the skills copied in, up to the shorter of the two lists: 10 slots and 4 skills fill slots 0
// to 3.
void UISkillbar::SetSkillbars(Player& p) {
    bool any = false;
    for (size_t k = 0; k < p.skillbar.size(); ++k) {
        p.skillbar[k].reference = Prefs::GetString(Key(p, k));
        any = any || !p.skillbar[k].reference.empty();
    }
    if (any) return;
    // The client does not know which skills the server counts as learned: the server refuses the rest.
    for (size_t k = 0; k < p.skills.size() && k < p.skillbar.size(); ++k) p.skillbar[k].reference = p.skills[k].name();
}

// Ends quietly when the slot is out of range, its skill is not found, the cooldown still runs or
// the player is dead. The command carries the skill's index, not the slot: slot 2 naming the skill
// at index 5 sends 5.
void UISkillbar::Use(Player& p, int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= p.skillbar.size()) return;
    const int32_t index = SkillIndexOf(p, p.skillbar[static_cast<size_t>(slot)].reference);
    if (index < 0) return;
    const Skill& s = p.skills[static_cast<size_t>(index)];
    if (s.cooldownEnd > Time::timeAsDouble() || p.health() == 0) return;
    p.lastUseSkillTime = Time::time();
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdUseSkill", index);
}

void UISkillbar::Update() {
    Player* p = player.Get();
    if (!p) {
        if (Player* local = Utils::ClientLocalPlayer()) player = Handle<Player>(*local);
        return;
    }
    if (!setEtti) {
        SetSkillbars(*p);
        setEtti = true;
    }
    SceneObject* slots = HudRefs::Object(*this, slotsO_, slots_);
    if (!slots) return;
    for (Transform* c : slots->transform().children()) {
        SceneObject& slot = c->sceneObject();
        // The object's name is the slot number, so renaming a slot in the scene moves it to
        // another bar entry. Names that give no valid index are skipped.
        const int32_t k = Extensions::ToInt(slot.name(), -1);
        if (k < 0 || static_cast<size_t>(k) >= p->skillbar.size()) continue;
        const std::string& ref = p->skillbar[static_cast<size_t>(k)].reference;
        const int32_t index = SkillIndexOf(*p, ref);
        if (Transform* icon = slot.transform().Find("Icon"))
            if (auto* image = icon->sceneObject().GetComponent<Image>())
                image->SetColor(index >= 0 ? Color::white() : Color::clear());
        if (Transform* name = slot.transform().Find("Name"))
            if (auto* text = name->sceneObject().GetComponent<UIText>(); text && text->text() != ref) text->SetText(ref);
        const double left = index >= 0 ? p->skills[static_cast<size_t>(index)].cooldownEnd - Time::timeAsDouble() : 0;
        // Rounding up keeps the number from reaching 0 while the cooldown runs: 2.3 seconds left
        // show as 3, and 0.2 as 1.
        const std::string shown = left > 0 ? std::to_string(static_cast<int>(std::ceil(left))) : "";
        if (Transform* cd = slot.transform().Find("Cooldown")) {
            cd->sceneObject().SetActive(left > 0);
            if (auto* text = cd->sceneObject().GetComponent<UIText>(); text && text->text() != shown) text->SetText(shown);
        }
        if (auto* b = slot.GetComponent<Button>()) {
            b->SetInteractable(index >= 0);
            // Captures k by value, so each slot's button keeps its own number after the loop has
            // moved on.
            Extensions::SetListener(b->onClick, [this, p, k] { Use(*p, k); });
        }
    }
}

void RegisterSkillBar() {
    if (!Scene::IsRegistered("UISkillbar")) Scene::RegisterComponent<UISkillbar>("UISkillbar");
}
