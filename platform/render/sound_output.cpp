/*
 * Turns the state of the scene's audio sources into channel calls, by comparing each source with
 * what was remembered about it in the previous Update. A source keeps at most one main channel,
 * while its one-shots go to a separate list that outlives the source. The channel calls themselves
 * come from a subclass; the recording one at the end starts nothing. MakeTone stands apart and
 * builds the samples of a clip from a hash of its name.
 */
#include "platform/render/sound_output.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/scene.h"
#include "platform/presentation/audio.h"

void SoundOutput::Update() {
    const bool paused = AudioListener::pause();
    const float listener = paused ? 0.0f : AudioListener::volume();
    for (auto& [id, t] : sources_) t.seen = false;
    for (AudioSource* s : Scene::FindComponents<AudioSource>(true)) {
        Tracked& t = sources_[s->GetInstanceID()];
        t.seen = true;
        bool live = s->isActiveAndEnabled();
        float vol = (s->mute || !live) ? 0.0f : s->volume() * listener;
        // A rising play count marks a new Play: with plays at 2 and a count of 4, the clip starts
        // once, not twice. The count is stored below even for a disabled source, so a Play made
        // while disabled is dropped rather than delayed.
        if (live && s->playCount() > t.plays && !s->clip.empty()) {
            if (t.channel >= 0) Stop(t.channel);
            t.channel = Start(s->clip, s->clipLength, vol, s->loop);
            t.volume = vol;
            // Recorded even when Start returns -1, which is what lets the recording output list
            // sounds.
            played_.push_back({s->clip, vol, s->loop});
        }
        t.plays = s->playCount();
        if (t.channel >= 0 && (!live || !s->isPlaying())) {
            Stop(t.channel);
            t.channel = -1;
        }
        if (t.channel >= 0 && vol != t.volume) {
            SetVolume(t.channel, vol);
            t.volume = vol;
        }
        const auto& shots = s->oneShots();
        for (std::size_t i = t.oneShots; i < shots.size() && live; ++i) {
            float v = vol * shots[i].volumeScale;
            int ch = Start(shots[i].clip, 0.0f, v, false);
            if (ch >= 0) oneShotChannels_.emplace_back(ch, shots[i].volumeScale);
            played_.push_back({shots[i].clip, v, false});
        }
        // Also advances while the source is not live, so shots requested then are skipped for
        // good.
        t.oneShots = shots.size();
    }
    for (auto it = sources_.begin(); it != sources_.end();) {
        // A source that was not found this time is gone, so its channel must stop before the entry
        // holding the id is erased.
        if (!it->second.seen) {
            if (it->second.channel >= 0) Stop(it->second.channel);
            it = sources_.erase(it);
        } else {
            ++it;
        }
    }
    // One-shots follow the listener: muting the game silences them too.
    std::erase_if(oneShotChannels_, [&](auto& c) { return !Playing(c.first); });
    for (auto& [ch, scale] : oneShotChannels_) SetVolume(ch, listener * scale);
}

std::vector<std::int16_t> MakeTone(const std::string& clip, float seconds, int rate, int channels) {
    channels = std::max(1, channels);
    if (seconds <= 0) seconds = 0.4f;
    std::uint32_t h = 2166136261u;
    for (char ch : clip) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    // A pentatonic note from the name, two octaves from 220 Hz, with a fifth above it.
    static const float steps[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21};
    // Step 12 doubles the base to 440 Hz, and the fifth then sounds at 660 Hz.
    float f = 220.0f * std::pow(2.0f, steps[h % 10] / 12.0f);
    auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<std::int16_t> out(n * static_cast<std::size_t>(channels));
    const float fade = 0.01f * rate;
    for (std::size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        // At 44100 Hz the fade is 441 frames: gain is 0 at frame 0, 1 from frame 441, and 1/441 on
        // the last frame.
        float env = std::min({1.0f, static_cast<float>(i) / fade, static_cast<float>(n - i) / fade});
        float s = 0.6f * std::sin(2 * 3.14159265f * f * t) + 0.25f * std::sin(2 * 3.14159265f * f * 1.5f * t);
        // The two sines peak below 0.85, so samples stay within 7650 and cannot overflow 16 bits.
        auto v = static_cast<std::int16_t>(s * env * 9000.0f);
        for (int c = 0; c < channels; ++c) out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return out;
}

namespace {
// Since Start returns -1, no channel is ever stored and Update never reaches the other three
// overrides.
class RecordingOutput : public SoundOutput {
public:
    const char* name() const override { return "recording"; }

protected:
    int Start(const std::string&, float, float, bool) override { return -1; }
    void SetVolume(int, float) override {}
    void Stop(int) override {}
    bool Playing(int) const override { return false; }
};
}  // namespace

std::unique_ptr<SoundOutput> MakeRecordingSoundOutput() { return std::make_unique<RecordingOutput>(); }
