#pragma once
// Plays what the scene's audio sources ask for. The frame's sound pass follows every
// AudioSource: a new Play starts its clip (looping when the source loops), a stop or the end
// of the clip stops it, volume, mute and the listener's volume and pause apply on every frame,
// and each one-shot plays once. Clips are tones the project generates from the clip's name
// until sound files exist. The recording output plays nothing and lists what was started.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct PlayedSound {
    std::string clip;
    float volume = 1;
    bool loop = false;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    void Update();
    const std::vector<PlayedSound>& played() const { return played_; }
    virtual const char* name() const = 0;

protected:
    // A channel id, or -1 when the sound could not start.
    virtual int Start(const std::string& clip, float seconds, float volume, bool loop) = 0;
    virtual void SetVolume(int channel, float volume) = 0;
    virtual void Stop(int channel) = 0;
    virtual bool Playing(int channel) const = 0;

private:
    struct Tracked {
        int plays = 0;
        std::size_t oneShots = 0;
        int channel = -1;
        float volume = -1;
        bool seen = false;
    };
    std::map<std::uint64_t, Tracked> sources_;
    std::vector<std::pair<int, float>> oneShotChannels_;  // channel, volume scale
    std::vector<PlayedSound> played_;
};

std::unique_ptr<SoundOutput> MakeRecordingSoundOutput();
// SDL2_mixer on the audio device SDL chooses (SDL_AUDIODRIVER); nullptr and the reason when none opens.
std::unique_ptr<SoundOutput> MakeMixerSoundOutput(std::string& error);

// The generated tone of a clip: 16-bit samples, interleaved channels, `seconds` long (0.4 s
// when 0), a pitch taken from the name, fading in and out so that it does not click.
std::vector<std::int16_t> MakeTone(const std::string& clip, float seconds, int rate = 44100, int channels = 2);
