#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

// A sound source: the clip it holds, whether it plays, and every one-shot it was asked
// for. A clip with a known length (clipLength > 0) stops by itself unless it loops.
class AudioSource : public Component {
public:
    struct OneShot {
        std::string clip;
        float volumeScale;
    };
    AudioSource() = default;
    explicit AudioSource(const nlohmann::json& settings);
    void Awake() override;

    std::string clip;
    float clipLength = 0;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;
    float pitch = 1.0f;
    float volume() const { return volume_; }
    void SetVolume(float v);  // clamped to 0..1

    void Play();
    void Stop();
    void Pause() { paused_ = true; }
    void UnPause() { paused_ = false; }
    bool isPlaying() const;
    void PlayOneShot(const std::string& clipName, float volumeScale = 1.0f);
    const std::vector<OneShot>& oneShots() const { return oneShots_; }
    int playCount() const { return plays_; }

private:
    float volume_ = 1.0f;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0;
    int plays_ = 0;
    std::vector<OneShot> oneShots_;
};

// The listener's master volume and pause, for the whole process.
class AudioListener {
public:
    static float volume();
    static void SetVolume(float v);  // clamped to 0..1
    static bool pause();
    static void SetPause(bool on);
    static void ResetForTests();
};
