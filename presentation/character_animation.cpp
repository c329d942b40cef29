/*
 * Turns a player's synchronized state into animator parameters, effects and scale on a client.
 * Start finds the Player and Animator and hands the clip list to the animator and the nation
 * models; LateUpdate then compares values such as speed, state and size code with the copies it
 * keeps and acts on a difference. A change to CASTING leads to CastStart, which sets the skill's
 * own animation and schedules the call that clears it. Equipment runs through applied, the slots
 * last shown, into RefreshLocation and into the set that the preview empties.
 */
#include "presentation/character_animation.h"

#include <algorithm>
#include <cmath>

#include "entities/entity_types.h"
#include "entities/player.h"
#include "entities/scriptable_skill.h"
#include "net/fast_sync.h"
#include "entities/entity_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/presentation/animator.h"
#include "presentation/area_effects.h"
#include "presentation/equipment_visuals.h"
#include "presentation/sound_manager.h"

// The first entry with the name wins. The pointer leads into animatorStates, so it goes stale once
// that vector grows or is refilled.
const AnimatorStateHolder* CharacterComponents::animatorState(const std::string& name) const {
    for (const auto& s : animatorStates)
        if (s.name == name) return &s;
    return nullptr;
}

// Code 2 gives 2, code 0 gives 1 and code -5 gives 0.5; code -10 works out to 0 and is raised to
// 0.3, code 100 is cut to 3.
float ScaleFactor(int8_t scaleCof) {
    float c = static_cast<float>(scaleCof);
    float f = scaleCof > 0 ? c : c / 10.0f + 1.0f;
    // A GM word or a buff can send any code: no vanished, mirrored or giant characters.
    return std::clamp(f, 0.3f, 3.0f);
}

void CharacterAnimation::Start() {
    player = GetComponent<Player>();
    if (!player) return;
    // Taken before a size code is applied. LateUpdate multiplies this scale and not the current
    // one, so successive codes do not compound.
    baseScale = transform().localScale();
    lastPosition = transform().position();
    animator = GetComponent<Animator>();
    if (!animator) animator = &sceneObject().AddComponent<Animator>();
    const auto& clips = PresentationContent::Get().clips;
    if (animator->states().empty())
        for (const auto& c : clips) animator->AddState(c.name, c.lenght);
    for (Transform* t : transform().children()) {
        SceneObject& m = t->sceneObject();
        if (m.name() != "Human" && m.name() != "Vazez") continue;
        auto* cc = m.GetComponent<CharacterComponents>();
        if (!cc) cc = &m.AddComponent<CharacterComponents>();
        if (cc->animatorStates.empty()) cc->animatorStates = clips;
    }
}

// Compares slot by slot with applied, so several slots changed in one frame are each found. The
// copy is updated before the refresh, which keeps an unchanged slot from being rebuilt every
// frame.
void CharacterAnimation::ConsumeEquipmentChanges() {
    Player& p = *player;
    std::size_t n = p.equipment.size();
    // The filler has amount -1, which no empty slot has, so a slot added later is not mistaken for
    // one already shown.
    if (applied.size() != n) applied.resize(n, ItemSlot{Item{}, -1});
    for (std::size_t i = 0; i < n; ++i) {
        const ItemSlot& now = p.equipment[i];
        if (applied[i] == now) continue;
        applied[i] = now;
        equipmentChangedForPreview.insert(static_cast<int>(i));
        if (setEtti) RefreshLocation(p, static_cast<int>(i), false);
    }
}

void CharacterAnimation::LateUpdate() {
    // A process that is server and client at once is left out too; player is null when Start found
    // none.
    if (!player || NetSide::serverActive || !NetSide::clientActive) return;
    if (Scene::activeSceneName() == "serverSec") return;
    Player& p = *player;

    // Equipment: the first full refresh once the nation is known, then every changed slot.
    if (!setEtti && p.nation.Get() != 0) {
        setEtti = true;
        nationTXT = p.nation.Get() == 2 ? "Vazez" : "Human";
        bool human = p.nation.Get() != 2;
        for (Transform* t : transform().children()) {
            if (t->sceneObject().name() == "Human") t->sceneObject().SetActive(human);
            if (t->sceneObject().name() == "Vazez") t->sceneObject().SetActive(!human);
        }
        // The snapshot matches the full refresh below, so the next frame's comparison finds only
        // what changed since.
        applied = p.equipment.Items();
        for (std::size_t i = 0; i < applied.size(); ++i) equipmentChangedForPreview.insert(static_cast<int>(i));
        for (int i = 0; i < static_cast<int>(p.equipment.size()); ++i) RefreshLocation(p, i, false);
    } else if (setEtti) {
        ConsumeEquipmentChanges();
    }
    // Repeats every 2 s until ClanKollukSet sets the flag; the clan may be unknown on the first
    // tries.
    if (!clanKollukSetted && Time::time() >= nextClanTry) {
        nextClanTry = Time::time() + 2.0f;
        ClanKollukSet(p);
    }

    // Low health of masters: the "master" effect at most every 20 s.
    float hpMax = static_cast<float>(std::max(1, p.healthMax.Get()));
    // With healthMax 1000 the effect starts at 299 health, not at 300. masterTimed then sends the
    // following frames to the else branch, where the timer must pass 20 before the effect can
    // start again.
    if (!masterTimed && static_cast<float>(p.health()) / hpMax < 0.3f && p.level.Get() >= 60 && p.health() > 0) {
        if (auto* fx = AreaEffects::Find()) fx->GiveEffectOnMount(p, "master", 0);
        masterTimer = 0;
        masterTimed = true;
    } else {
        masterTimer += Time::deltaTime();
        if (masterTimer > 20) masterTimed = false;
    }

    // Run speed.
    float speed = p.agent.speed;
    if (speed != speedArka) {
        // Speeds are held to 0..7 before scaling: 10 counts as 7 and gives about 5.83.
        animator->SetFloat("animMultipler", (speed < 0 ? 0.0f : std::min(speed, 7.0f)) * frekansCarpani);
        speedArka = speed;
    }

    // Moving: the agent's velocity, or for observed players the distance moved this frame.
    Vector3 pos = transform().position();
    // The limits are squared: a speed of 0.00001 or a step of more than 0.0001 units counts as
    // moving.
    bool nowMoving = p.agent.velocity.sqrMagnitude() >= 1e-10f || (pos - lastPosition).sqrMagnitude() > 1e-8f;
    StateEnum st = p.state();
    if (st == StateEnum::CASTING || st == StateEnum::SIT || st == StateEnum::SITTING || st == StateEnum::STENDUP ||
        st == StateEnum::DEAD)
        nowMoving = false;
    lastPosition = pos;
    moving = nowMoving;
    animator->SetBool("MOVING", nowMoving);
    if (WingsAnimator) WingsAnimator->SetBool("STATE", nowMoving);

    // Target.
    Entity* target = p.target();
    // isHaveTargetTemp starts true, so a player without a target gets an explicit false on the
    // first pass.
    if ((target != nullptr) != isHaveTargetTemp) {
        isHaveTargetTemp = target != nullptr;
        animator->SetBool("TARGETTED", target && p.CanAttack(*target));
    }

    // State bools.
    int32_t s = static_cast<int32_t>(st);
    // Play restarts a state, so it may run on a change only; this is also what makes CastStart run
    // once per cast.
    if (s != eskiState) {
        tempState = eskiState;
        eskiState = s;
        animator->SetBool("SIT", st == StateEnum::SIT);
        animator->SetBool("SITTING", st == StateEnum::SITTING);
        animator->SetBool("SITENDUP", st == StateEnum::STENDUP);
        animator->SetBool("CASTING", st == StateEnum::CASTING);
        animator->SetBool("DEAD", st == StateEnum::DEAD);
        animator->SetBool("MINING", st == StateEnum::MINING);
        animator->Play(st == StateEnum::CASTING ? "CASTING" : st == StateEnum::DEAD ? "DEAD" : st == StateEnum::SIT || st == StateEnum::SITTING ? "SIT"
                       : st == StateEnum::MINING ? "MINING" : "IDLE");
        if (st == StateEnum::CASTING) CastStart();
        else if (auto* snd = SoundManager::Find()) snd->cal = false;
    }

    // Size.
    float c = static_cast<float>(p.ScaleCof.Get());
    // The stored code starts at 1, whose factor is 1, the scale the object already has.
    if (c != oldScaleCof) {
        oldScaleCof = c;
        float f = ScaleFactor(p.ScaleCof.Get());
        transform().SetLocalScale({f * baseScale.x, f * baseScale.y, f * baseScale.z});
    }
}

// Runs on the change to CASTING. Sound and effect come first and may fail without stopping the
// animation; a skill whose data cannot be read ends the method before either.
void CharacterAnimation::CastStart() {
    Player& p = *player;
    auto* fast = GetComponent<FastSync>();
    int i = fast ? fast->currentSkill.Get() : -1;
    if (i < 0 || static_cast<std::size_t>(i) >= p.skills.size()) return;
    const Skill& skill = p.skills[static_cast<std::size_t>(i)];
    const ScriptableSkill* data = nullptr;
    try {
        data = &skill.data();
    } catch (...) {
        return;
    }
    try {
        SoundManager* snd = SoundManager::Find();
        if (data->SkillCastSFXID.empty()) {
            if (snd) {
                snd->cal = true;
                snd->castTimer = snd->CastFrekans * frekansCarpani;
            }
        } else {
            if (snd) snd->PlayCastSound(data->SkillCastSFXID);
            if (auto* fx = AreaEffects::Find()) fx->GiveEffectOnMount(p, data->SkillCastSFXID, 0);
        }
    } catch (...) {
    }
    float castTime = skill.castTime();
    // Also guarantees a positive castTime for the divisions below.
    if (castTime <= 0.3f || data->skillAnimation.empty()) return;
    // An entry whose end has passed is free, even when the call that clears it never ran.
    auto& ends = p.SkillDetactionTime;
    if (auto it = ends.find(i); it != ends.end() && it->second > Time::time()) return;
    nextAnim = data->skillAnimation;
    // "Ok" stands for two animations; what is in slot 8 decides between them.
    if (nextAnim == "Ok") nextAnim = p.equipment.size() > 8 && p.equipment[8].amount >= 1 ? "Ok1" : "Ok2";
    animator->SetBool(nextAnim, true);
    if (p.skillsUsing.size() <= static_cast<std::size_t>(i)) p.skillsUsing.resize(static_cast<std::size_t>(i) + 1, false);
    p.skillsUsing[static_cast<std::size_t>(i)] = true;
    SceneObject* model = CharacterModel(p);
    CharacterComponents* cc = model ? model->GetComponent<CharacterComponents>() : nullptr;
    if (cc) {
        if (const auto* st = cc->animatorState(nextAnim)) {
            // Clip length over cast time makes both end together: a 1.5 s clip in a 3 s cast plays
            // at 0.5.
            animator->SetFloat(nextAnim + "Multipler", st->lenght / castTime);
        } else {
            std::string base = nextAnim;
            // Each pass shortens the string, so the loop ends. "Atak1" with a SWORD becomes
            // "SWORD_ATTACK_1"; an AXE uses the HAMMER clips.
            for (std::size_t at; (at = base.find("Atak")) != std::string::npos;) base.erase(at, 4);
            std::string name = (WeaponTypeString == "AXE" ? std::string("HAMMER") : WeaponTypeString) + "_ATTACK_" + base;
            if (const auto* ws = cc->animatorState(name)) animator->SetFloat(nextAnim + "Multipler", ws->lenght / castTime);
        }
    }
    ends[i] = Time::time() + castTime;
    // Copied by value, since another skill can overwrite nextAnim before the delayed call runs.
    std::string anim = nextAnim;
    After(castTime, [this, i, anim] {
        animator->SetBool(anim, false);
        if (static_cast<std::size_t>(i) < player->skillsUsing.size()) player->skillsUsing[static_cast<std::size_t>(i)] = false;
        player->SkillDetactionTime.erase(i);
    });
}

void RegisterCharacterAnimationComponents() {}
