/*
 * Supplies three UI helpers: panels instantiated on first request, a layout refresh spread over
 * frames, and a random tip text. LateLoadPanels finds its scene component through a cached handle
 * and keeps further handles to the panels it has built; they are checked before reuse because
 * their objects can be destroyed elsewhere. The layout refresh walks down the rectangle tree with
 * one routine per rectangle, each waiting a frame, and firstime gives a refresh its second pass.
 */
#include "foundation/panels.h"

#include "foundation/dil.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

// ---- LateLoadPanels ----

namespace {
Handle<LateLoadPanels>& CachedPanels() {
    static Handle<LateLoadPanels> instance;
    return instance;
}
}  // namespace

LateLoadPanels::LateLoadPanels(const nlohmann::json& j) {
    for (const Json::Value* p : Json::GetObjects(j, "lateLoadPanels"))
        lateLoadPanels.push_back({Json::GetString(*p, "PanelName"), Json::GetString(*p, "Panel")});
}

LateLoadPanels* LateLoadPanels::Instance() {
    if (LateLoadPanels* p = CachedPanels().Get(); p && !p->IsDestroyRequested()) return p;
    auto all = Scene::FindComponents<LateLoadPanels>(true);
    CachedPanels() = all.empty() ? nullptr : all.front();
    if (all.empty()) Log::Error("LateLoadPanels: there is no late-loaded panel component in the scene");
    return CachedPanels().Get();
}

SceneObject* LateLoadPanels::GetPanel(const std::string& panelName) {
    SceneObject* panel = nullptr;
    if (auto it = loadedPanels.find(panelName); it != loadedPanels.end()) panel = it->second.Get();
    // A panel destroyed by someone else is built again rather than used dead.
    if (!panel || panel->IsDestroyRequested()) {
        panel = nullptr;
        for (const LateLoadPanel& entry : lateLoadPanels) {
            // The first entry with the name wins, and its new handle overwrites a dead one.
            if (entry.PanelName != panelName) continue;
            panel = &Scene::Instantiate(entry.Panel, &transform());
            loadedPanels[panelName] = panel;
            break;
        }
    }
    // Runs for a stored panel as well as a new one, so GetPanel also reopens a hidden panel.
    if (panel) panel->SetActive(true);
    return panel;
}

void LateLoadPanels::ShowPanel(const std::string& panelName) { GetPanel(panelName); }

void LateLoadPanels::HidePanel(const std::string& panelName) {
    if (auto it = loadedPanels.find(panelName); it != loadedPanels.end())
        if (SceneObject* panel = it->second.Get()) panel->SetActive(false);
}

void LateLoadPanels::ResetForTests() { CachedPanels().Reset(); }

// ---- ContentFitterRefresh ----

void ContentFitterRefresh::RefreshContentFitters() {
    // Each call here asks for two passes; RefreshContentFitter leaves the flag as it is.
    firstime = true;
    if (RectTransform* rect = GetComponent<RectTransform>()) StartRoutine(RebuildRoutine(rect));
}

void ContentFitterRefresh::RefreshContentFitter(RectTransform& rect) { StartRoutine(RebuildRoutine(&rect)); }

// The engine has no end-of-frame wait; the next frame's routine phase stands
// in for it, still ahead of that frame's LateUpdate layouts.
Routine ContentFitterRefresh::RebuildRoutine(Handle<RectTransform> handle) {
    co_await NextFrame();
    // The rectangle may have gone or been hidden during the wait, so it is fetched again through
    // the handle.
    RectTransform* rect = handle.Get();
    if (!rect || rect->IsDestroyRequested() || !rect->sceneObject().activeInHierarchy()) co_return;
    for (Transform* child : rect->transform().children())
        if (RectTransform* childRect = child->sceneObject().GetComponent<RectTransform>())
            StartRoutine(RebuildRoutine(childRect));
    if (LayoutGroup* group = rect->GetComponent<LayoutGroup>()) group->Rebuild();
    if (rect->GetComponent<ContentSizeFitter>()) LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
    // Children wait one frame more, so the top rectangle gets here first and takes the flag.
    // Started in frame 1, it is laid out in frames 2 and 3, and its children in 3 and 4.
    if (firstime) {
        firstime = false;
        StartRoutine(RebuildRoutine(handle));
    }
}

// ---- GetATip ----

void GetATip::Start() {
    // The upper bound is exclusive: n is 1 to 9.
    int n = Random::Range(1, 10);
    if (UIText* text = GetComponent<UIText>()) text->SetText(Dil::Get("tips_" + std::to_string(n), ""));
}
