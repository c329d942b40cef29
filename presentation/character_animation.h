#pragma once
// The client's per-frame step of a player's look: synchronized state to animator
// parameters, cast animations timed to the cast, the low-health effect, the first full
// equipment refresh and the size code. Added to player objects on the client only.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"
#include "presentation/presentation_content.h"

class Animator;
class Player;

// The parts of one nation model.
class CharacterComponents : public Component {
public:
    std::vector<AnimatorStateHolder> animatorStates;
    const AnimatorStateHolder* animatorState(const std::string& name) const;
    bool animatorStatesContains(const std::string& name) const { return animatorState(name) != nullptr; }
};

// The size factor of a size code: c for positive codes, c / 10 + 1 otherwise; kept to a
// size a character can be seen and clicked at.
float ScaleFactor(int8_t scaleCof);

class CharacterAnimation : public Component {
public:
    void Start() override;
    void LateUpdate() override;

    Player* player = nullptr;
    Animator* animator = nullptr;
    float frekansCarpani = 0.8333333f;
    float speedArka = 0;
    int32_t eskiState = 0, tempState = 0;
    bool isHaveTargetTemp = true;
    float masterTimer = 0;
    bool masterTimed = false;
    bool setEtti = false;
    std::string nationTXT;
    std::string nextAnim;
    float oldScaleCof = 1;
    Vector3 baseScale{1, 1, 1};
    Vector3 lastPosition;
    bool moving = false;

    // Filled by the equipment refresh.
    int32_t weaponType = -1;
    std::string WeaponTypeString;
    Animator* WingsAnimator = nullptr;
    int32_t wingsDisabled = -1;
    bool clanKollukSetted = false;
    float nextClanTry = 0.2f;

    // Slots seen changed since the preview last looked; every one is kept.
    std::set<int> equipmentChangedForPreview;
    std::vector<ItemSlot> applied;  // the equipment last shown

    void ConsumeEquipmentChanges();
    // The cast animation of the current skill (the state just became CASTING).
    void CastStart();
};

void RegisterCharacterAnimationComponents();
