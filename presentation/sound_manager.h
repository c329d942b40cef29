#pragma once
// The scene's sounds (object tagged "SoundManager"): one-shots by kind with their clip
// lists, the repeating attack sound of a fight, potions, equipment and the background
// music, which follows the music setting.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

class AudioSource;

class SoundManager : public Component {
public:
    SoundManager() = default;
    explicit SoundManager(const nlohmann::json&) {}
    void Awake() override;
    void Update() override;
    static SoundManager* Find();

    // A clip of the kind ("struck", "levelup", ...); unknown kinds and empty lists stay silent.
    void AudioCal(const std::string& kind);
    void PotCal(int32_t kind);  // 0 health, 1 mana
    void lootCal(bool weapon);
    void PlayCastSound(const std::string& id);
    // Any clip of the list, the last one included; none for an empty list.
    static std::string PickClip(const std::vector<std::string>& clips);

    // The repeating attack sound.
    bool cal = false;
    float castTimer = 0;
    float CastFrekans = 1.0f;
    float frekansCarpani = 0.8333333f;

    // Music: the setting is read when it changes (SetMusicOn), not every frame.
    void SetMusicOn(bool on);
    bool musicOn = true;
    AudioSource* sfx = nullptr;
    AudioSource* music = nullptr;
    int played = 0;

private:
    std::string lastRaw_ = "\x01";
};

void RegisterSoundComponents();
