// The mixer output: the only file that speaks to SDL2_mixer.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/render/sound_output.h"

namespace {
class MixerOutput : public SoundOutput {
public:
    // The order matters: channels are halted before the chunks they play are freed, and the chunks
    // are freed while the mixer is still open. The samples go last, with chunks_, because a chunk
    // made by Mix_QuickLoad_RAW does not own them.
    ~MixerOutput() override {
        Mix_HaltChannel(-1);
        for (auto& [key, chunk] : chunks_) Mix_FreeChunk(chunk.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    const char* name() const override { return "mixer"; }

protected:
    int Start(const std::string& clip, float seconds, float volume, bool loop) override {
        Mix_Chunk* c = Chunk(clip, seconds);
        if (!c) return -1;
        // Channel -1 takes the first free one and gives -1 back when all are busy, which is
        // returned to the caller. The last argument counts repeats: -1 is endless, 0 plays once.
        int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
        if (ch >= 0) Mix_Volume(ch, ToMix(volume));
        return ch;
    }
    void SetVolume(int ch, float v) override { Mix_Volume(ch, ToMix(v)); }
    void Stop(int ch) override { Mix_HaltChannel(ch); }
    bool Playing(int ch) const override { return Mix_Playing(ch) != 0; }

private:
    // Adding 0.5 rounds to the nearest step: 0.3 * 128 + 0.5 = 38.9 becomes 38.
    static int ToMix(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }
    struct Held {
        std::vector<std::int16_t> samples;
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* Chunk(const std::string& clip, float seconds) {
        // The length is part of the key, so one clip asked for at two lengths gets two tones.
        auto key = std::make_pair(clip, seconds);
        auto it = chunks_.find(key);
        if (it == chunks_.end()) {
            Held h;
            // Raw samples are played unconverted, so they are made at the rate and channel count
            // the device was opened with.
            int rate = 44100, channels = 2;
            Uint16 format = 0;
            Mix_QuerySpec(&rate, &format, &channels);
            h.samples = MakeTone(clip, seconds, rate, channels);
            it = chunks_.emplace(key, std::move(h)).first;
            // The chunk points into the samples, which stay put inside the map's node.
            it->second.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(it->second.samples.data()),
                                                 static_cast<Uint32>(it->second.samples.size() * sizeof(std::int16_t)));
        }
        return it->second.chunk;
    }
    std::map<std::pair<std::string, float>, Held> chunks_;
};
}  // namespace

std::unique_ptr<SoundOutput> MakeMixerSoundOutput(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(32);
    return std::make_unique<MixerOutput>();
}
