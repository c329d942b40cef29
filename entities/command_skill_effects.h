#pragma once
// What command skills show on a client: marks over a chosen enemy, the
// shuffled skill bar of a confused player, the blinding overlay, the flash
// teleport that the caster's client confirms, and the effect objects placed
// in the world. State only: the effects are objects made from templates.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Player;
class PlayerScripts;

// The navigation and command sending the flash teleport needs of the client.
struct CommandSkillEffectHooks {
    // Nearest walkable point (area mask 1) within the distance, none when there is none.
    std::function<std::optional<Vector3>(Vector3 point, float maxDistance)> SamplePosition;
    // A complete path leads from the player to the point.
    std::function<bool(Player&, Vector3)> CanReachPosition;
    // Sends CmdMTFSync(point), then CmdTeleportMageFlash.
    std::function<void(Player&, Vector3)> SendFlashTeleport;
    static CommandSkillEffectHooks& Current();
    static void ResetForTests();
};

// The blinding overlay's panel on the object tagged "Blind"; it hides itself
// 5 s after the last call.
class BlindOverlay : public Component {
public:
    bool shown = false;
    void Show(bool on);
};

namespace CommandSkillEffects {

// Client bodies of the companion's calls; `scripts` is the component the call runs on.
void TargetMarkThePlayer(PlayerScripts& scripts);
void TargetMarkThePlayerSelection(PlayerScripts& scripts);
void TargetConfuseSkills(PlayerScripts& scripts);
void ResetSkillbar(PlayerScripts& scripts);
void TargetBlindSkill(bool isBlind);
void TargetCanTeleportTo(PlayerScripts& scripts, Vector3 point, const std::string& sceneName);
void RpcShowCustomEffect(PlayerScripts& scripts, const std::string& effectId, Vector3 start, Vector3 target,
                         float speed, const std::vector<std::string>& extra);

}  // namespace CommandSkillEffects
