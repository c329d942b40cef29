/*
 * Mirrors the local player's class, nation and equipment onto a second character. The first Update
 * that finds a local player copies everything through Dress; later ones copy the slots that
 * player's CharacterAnimation has noted, then empty the set. The pieces themselves are built by
 * the preview character's own CharacterAnimation, which sees its equipment change.
 */
#include "presentation/character_preview.h"

#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/scene.h"
#include "platform/prefs/encrypted_prefs.h"
#include "presentation/character_animation.h"

namespace {

void SetLayerBelow(SceneObject& o, int layer) {
    o.SetLayer(layer);
    for (Transform* t : o.transform().children()) SetLayerBelow(t->sceneObject(), layer);
}

}  // namespace

// The preview's list is padded with empty slots first, as it may be shorter than the index.
void CharacterPreviewObject::CopySlot(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= player->equipment.size()) return;
    while (myPlayer->equipment.size() <= static_cast<std::size_t>(index)) myPlayer->equipment.Add(ItemSlot{});
    myPlayer->equipment.Set(static_cast<std::size_t>(index), player->equipment[static_cast<std::size_t>(index)]);
    ++refreshed;
    // A frozen preview renders for a moment after each change.
    if (SceneObject* cam = MyCam.Get(); cam && EncryptedPrefs::GetInt("FreezePreview", 0) == 1) {
        cam->SetActive(true);
        // Restarts the delay: changes at 0 s and 0.06 s close the camera at 0.16 s, not at 0.1 s.
        Cancel("CloseCam");
        After(0.1f, [this] { CloseCam(); }, "CloseCam");
    }
}

void CharacterPreviewObject::Dress() {
    myPlayer->className = player->className;
    myPlayer->nation = player->nation.Get();
    if (myPlayer->equipmentInfo.size() < player->equipmentInfo.size()) myPlayer->equipmentInfo = player->equipmentInfo;
    for (int i = 0; i < static_cast<int>(player->equipment.size()); ++i) CopySlot(i);
}

void CharacterPreviewObject::Update() {
    if (!myPlayer) myPlayer = GetComponent<Player>();
    if (!myPlayer) return;
    if (!player) {
        player = Utils::ClientLocalPlayer();
        if (!player || player == myPlayer) {
            // Reset to null so that the next frame searches again; the preview must not copy from
            // itself.
            player = nullptr;
            return;
        }
        Dress();
    } else if (auto* anim = player->GetComponent<CharacterAnimation>()) {
        // Every slot changed since the last look, not only the last of them.
        for (int slot : anim->equipmentChangedForPreview) CopySlot(slot);
        anim->equipmentChangedForPreview.clear();
    }
    // Repeated every frame because newly built pieces arrive on the equipment layer.
    SetLayerBelow(sceneObject(), kPreviewLayer);
}

void CharacterPreviewObject::CloseCam() {
    if (SceneObject* cam = MyCam.Get()) cam->SetActive(false);
}

void RegisterCharacterPreviewComponents() {
    if (Scene::IsRegistered("CharacterPreviewObject")) return;
    Scene::RegisterComponent<CharacterPreviewObject>("CharacterPreviewObject");
}
