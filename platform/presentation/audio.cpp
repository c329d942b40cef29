/*
 * Models playback by the clock alone: Play notes the start time, and isPlaying works out from it,
 * the clip length and the pitch whether the clip has ended. One-shots are only recorded and do not
 * affect isPlaying. The listener's volume and pause are process-wide values that the sources here
 * do not read.
 */
#include "platform/presentation/audio.h"

#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/engine/time.h"
#include "platform/math/mathf.h"

AudioSource::AudioSource(const nlohmann::json& j) {
    clip = Json::GetString(j, "clip");
    clipLength = Json::GetFloat(j, "clipLength", 0.0f);
    loop = Json::GetBool(j, "loop", false);
    mute = Json::GetBool(j, "mute", false);
    playOnAwake = Json::GetBool(j, "playOnAwake", false);
    SetVolume(Json::GetFloat(j, "volume", 1.0f));
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::SetVolume(float v) { volume_ = Mathf::Clamp01(v); }

void AudioSource::Play() {
    if (clip.empty()) return;  // nothing to play
    playing_ = true;
    // Playing again lifts a pause and restarts the clip from its beginning.
    paused_ = false;
    startedAt_ = Time::timeAsDouble();
    ++plays_;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
}

bool AudioSource::isPlaying() const {
    if (!playing_ || paused_) return false;
    // A length of 0 means it is not known, so such a clip plays until it is stopped or paused.
    if (loop || clipLength <= 0) return true;
    // At pitch 2 a clip of 0.4 s ends after 0.2 s; a pitch of zero or below counts as 1, which
    // also rules out a division by zero.
    return Time::timeAsDouble() < startedAt_ + clipLength / (pitch > 0 ? pitch : 1.0f);
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
    if (clipName.empty()) return;
    oneShots_.push_back({clipName, volumeScale});
}

namespace {
float listenerVolume = 1.0f;
bool listenerPause = false;
}  // namespace

float AudioListener::volume() { return listenerVolume; }
void AudioListener::SetVolume(float v) { listenerVolume = Mathf::Clamp01(v); }
bool AudioListener::pause() { return listenerPause; }
void AudioListener::SetPause(bool on) { listenerPause = on; }
void AudioListener::ResetForTests() {
    listenerVolume = 1.0f;
    listenerPause = false;
}
