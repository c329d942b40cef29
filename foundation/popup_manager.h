#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class UIText;

// The client's one popup: a localised message in a panel that its own close
// button hides. Scene settings: "popupGO" (the popup object) and "popupTXT"
// (the object of its Text), each a path under this object or an object name
// anywhere in the scene.
class PopupManager : public Component {
public:
    PopupManager() = default;
    explicit PopupManager(const nlohmann::json& settings);
    PopupManager(const PopupManager& other);

    Handle<SceneObject> popupGO;
    Handle<UIText> popupTXT;

    // The scene's popup component, searched for on first use and kept while
    // it lives; nullptr (with an error logged) when the scene has none.
    static PopupManager* Instance();
    // Shows the popup with every key of the message translated.
    void ShowPopup(const std::string& message);
    // An app event of the analytics SDK: without a parameter no value and no
    // parameters; with one the value 0 and the parameter "parameter".
    static void AddLogToFacebook(const std::string& log, const std::optional<std::string>& parameter = std::nullopt);
    static void AddLogToFacebook(const std::string& log, int64_t parameter);

    void Awake() override;
    // Initialises the analytics SDK.
    void Start() override;

    static void ResetForTests();

private:
    void Resolve();
    std::string popupPath_, textPath_;
};
