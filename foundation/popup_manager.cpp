/*
 * Drives one shared popup and forwards app events to analytics. Instance returns the cached
 * component or searches the scene again; ShowPopup fills in the text and opens the panel through
 * handles that Resolve looks up from the configured paths. Awake resolves them early and ShowPopup
 * tries again, so a target not found at first can still turn up later.
 */
#include "foundation/popup_manager.h"

#include "foundation/dil.h"
#include "foundation/ui_utils.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"

namespace {
Handle<PopupManager>& Cached() {
    static Handle<PopupManager> instance;
    return instance;
}
}  // namespace

PopupManager::PopupManager(const nlohmann::json& j)
    : popupPath_(Json::GetString(j, "popupGO")), textPath_(Json::GetString(j, "popupTXT")) {}

// A copy finds its own popup by path, never the original's.
PopupManager::PopupManager(const PopupManager& o) : Component(o), popupPath_(o.popupPath_), textPath_(o.textPath_) {}

void PopupManager::Awake() { Resolve(); }

void PopupManager::Resolve() {
    // Only an unset handle is looked up, so a reference assigned directly is kept.
    if (!popupGO && !popupPath_.empty()) popupGO = FindSceneReference(*this, popupPath_);
    if (!popupTXT && !textPath_.empty())
        if (SceneObject* o = FindSceneReference(*this, textPath_)) popupTXT = o->GetComponent<UIText>();
}

void PopupManager::Start() { Services::AnalyticsService().Initialize(); }

PopupManager* PopupManager::Instance() {
    if (PopupManager* p = Cached().Get(); p && !p->IsDestroyRequested()) return p;
    PopupManager* found = nullptr;
    for (PopupManager* p : Scene::FindComponents<PopupManager>(true))
        if (!p->IsDestroyRequested()) {
            found = p;
            break;
        }
    // A null result is stored too; the next call then searches again and can find a manager
    // created later.
    Cached() = found;
    if (!found) Log::Error("PopupManager: there is no popup manager in the scene");
    return found;
}

void PopupManager::ShowPopup(const std::string& message) {
    Resolve();
    // The two halves are independent: without a text element the panel still opens. The text is
    // set first, so the panel does not appear with the previous message.
    if (UIText* text = popupTXT.Get()) text->SetText(Dil::GetParcali(message));
    else Log::Error("PopupManager: the popup has no text element");
    if (SceneObject* popup = popupGO.Get()) popup->SetActive(true);
    else Log::Error("PopupManager: the popup object is not set");
}

void PopupManager::AddLogToFacebook(const std::string& log, const std::optional<std::string>& parameter) {
    if (parameter) Services::AnalyticsService().LogAppEvent(log, *parameter);
    else Services::AnalyticsService().LogAppEvent(log);
}

void PopupManager::AddLogToFacebook(const std::string& log, int64_t parameter) {
    // The explicit optional selects the overload above; 42 is sent as "42".
    AddLogToFacebook(log, std::optional<std::string>(std::to_string(parameter)));
}

void PopupManager::ResetForTests() { Cached().Reset(); }
