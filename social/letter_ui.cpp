/*
 * Turns the local player's letters into window rows, once. Awake resolves the two scene paths into
 * handles. Update then waits, frame by frame, until the local player exists and its letters are
 * flagged as arrived, and hands over to BuildRows, which clones the slot template under the
 * container and fills its text children.
 */
#include "social/letter_ui.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/ui/graphics.h"
#include "social/player_social.h"

LetterUI::LetterUI(const nlohmann::json& j)
    : parentPath_(Json::GetString(j, "ContentParent")), slotPath_(Json::GetString(j, "slot")) {}

void LetterUI::Awake() {
    if (!parentPath_.empty()) ContentParent = FindSceneReference(*this, parentPath_);
    if (!slotPath_.empty()) slot = FindSceneReference(*this, slotPath_);
}

void LetterUI::Update() {
    if (!player.Get()) player = Utils::ClientLocalPlayer();
    Player* p = player.Get();
    if (!p || setted || !PlayerSocial::Of(*p).isLetterSettedClient) return;
    // Set before the rows are built, so no later frame builds them twice; letters that come in
    // afterwards add no rows.
    setted = true;
    BuildRows(*p);
}

void LetterUI::BuildRows(Player& p) {
    SceneObject* templ = slot.Get();
    SceneObject* under = ContentParent.Get();
    if (!templ || !under) return;
    const auto& letters = PlayerSocial::Of(p).letters;
    for (size_t i = 0; i < letters.size(); ++i) {
        SceneObject& row = Scene::Instantiate(*templ, &under->transform());
        // The clone starts inactive like its template, so it must be switched on to show.
        row.SetActive(true);
        LeterUISlot* s = row.GetComponent<LeterUISlot>();
        if (!s) s = &row.AddComponent<LeterUISlot>();
        s->letterIndex = static_cast<int32_t>(i);
        auto set = [&](const char* child, const std::string& text) {
            // A template without this child, or without a UIText on it, just leaves that text out.
            if (Transform* t = row.transform().Find(child))
                if (auto* x = t->sceneObject().GetComponent<UIText>()) x->SetText(text);
        };
        set("itemName", letters[i].itemID + " x" + std::to_string(letters[i].amount));
        set("sender", letters[i].sender);
        set("date", letters[i].sendDate);
    }
}

void RegisterLetterUIComponents() {
    if (Scene::IsRegistered("LetterUI")) return;
    Scene::RegisterComponent<LetterUI>("LetterUI");
    Scene::RegisterComponent<LeterUISlot>("LeterUISlot");
}
