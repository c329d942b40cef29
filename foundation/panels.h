#pragma once
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"

class RectTransform;

// A panel created only when first shown: its name and its object template.
struct LateLoadPanel {
    std::string PanelName;
    std::string Panel;  // template name
};

// Panels that are built on first use, as children of this object. Scene
// settings: "lateLoadPanels": [{"PanelName": ..., "Panel": template}, ...].
class LateLoadPanels : public Component {
public:
    LateLoadPanels() = default;
    explicit LateLoadPanels(const nlohmann::json& settings);
    LateLoadPanels(const LateLoadPanels& other) : Component(other), lateLoadPanels(other.lateLoadPanels) {}

    std::vector<LateLoadPanel> lateLoadPanels;
    std::map<std::string, Handle<SceneObject>> loadedPanels;

    // The scene's component, searched for on first use and kept while it
    // lives; nullptr (with an error logged) when the scene has none.
    static LateLoadPanels* Instance();
    // Creates the panel on first use and activates it.
    void ShowPanel(const std::string& panelName);
    // The same, returning the panel; nullptr for a name without an entry.
    SceneObject* GetPanel(const std::string& panelName);
    // Deactivates the panel when it was created.
    void HidePanel(const std::string& panelName);

    static void ResetForTests();
};

// Re-runs the layout of its rectangle and everything under it, one level per
// frame from the top down, so nested layouts settle from the inside out. The
// first refresh after creation runs twice.
class ContentFitterRefresh : public Component {
public:
    bool firstime = true;

    void Start() override { RefreshContentFitters(); }
    void RefreshContentFitters();
    void RefreshContentFitter(RectTransform& rect);

private:
    Routine RebuildRoutine(Handle<RectTransform> rect);
};

// Keeps its object alive across scene loads.
class DontDestroy : public Component {
public:
    void Start() override { DontDestroyOnLoad(sceneObject()); }
};

// A text that shows one of the nine tips, drawn when it starts.
class GetATip : public Component {
public:
    void Start() override;
};
