#pragma once
// The letters window: one row per letter of the local player once its letters
// have arrived. Scene settings: "ContentParent" (container of the rows) and
// "slot" (the row template, kept inactive; children "itemName", "sender",
// "date", "accept", "decline"). No command takes or refuses a letter, so the
// row buttons do nothing.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Player;

class LeterUISlot : public Component {
public:
    int32_t letterIndex = -1;
};

class LetterUI : public Component {
public:
    LetterUI() = default;
    explicit LetterUI(const nlohmann::json& settings);

    Handle<SceneObject> ContentParent, slot;
    Handle<Player> player;
    bool setted = false;

    void Awake() override;
    void Update() override;

private:
    void BuildRows(Player& p);
    std::string parentPath_, slotPath_;
};

void RegisterLetterUIComponents();
