#pragma once
// The HUD's picture of the local player (object tagged "PlayerPreview"): a character of its
// own that wears what the local player wears, every changed slot of a frame included, drawn
// on the preview layer; a frozen preview renders once after each change.
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Player;

class CharacterPreviewObject : public Component {
public:
    static constexpr int kPreviewLayer = 31;
    CharacterPreviewObject() = default;
    explicit CharacterPreviewObject(const nlohmann::json&) {}
    void Update() override;
    void CloseCam();

    Player* player = nullptr;     // the local player shown
    Player* myPlayer = nullptr;   // the preview's own character
    Handle<SceneObject> MyCam;
    int refreshed = 0;

private:
    void Dress();
    void CopySlot(int index);
};

void RegisterCharacterPreviewComponents();
