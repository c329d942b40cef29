#include "presentation/presentation_feature.h"

#include "client/entry/zone_entry.h"
#include "platform/engine/scene.h"
#include "presentation/camera_mmo.h"
#include "presentation/entity_visuals.h"
#include "presentation/graphics_quality.h"
#include "presentation/presentation_driver.h"

void RegisterClientPresentation() {
    RegisterCameraComponents();
    RegisterGraphicsQualityComponents();
    UseLowSettingsQuality::DisconnectSilently() = LeaveGameSilently;
    RegisterEntityVisuals();
    RegisterPresentationVisuals();
    BindPresentationHooks();
    // The stored shadow, resolution and texture keys hold from the next scene on.
    Scene::AddSceneLoadedListener([](const std::string&) { ApplyStoredGraphicsSettings(); });
}
