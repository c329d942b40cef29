/*
 * Takes the verification time from the scene's settings, 0 when absent, and finds the component
 * through its object's tag.
 */
#include "moderation/verification.h"

#include <nlohmann/json.hpp>

#include "platform/engine/scene.h"

Verification::Verification(const nlohmann::json& settings)
    : VerificationTime(settings.value("VerificationTime", 0)) {}

Verification* Verification::Find() {
    static const Tag kTag("VerificationSystem");
    SceneObject* o = Scene::FindWithTag(kTag);
    return o ? o->GetComponent<Verification>() : nullptr;
}
