/*
 * Plays one-shot sounds by kind and keeps the background music in step with the stored setting. A
 * kind is turned into a clip list by the presentation content, one clip is picked at random, and
 * the effects source plays it. Awake creates the sources the other methods rely on, and Update
 * then watches the music setting and times the attack sound.
 */
#include "presentation/sound_manager.h"

#include <random>

#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/audio.h"
#include "presentation/presentation_content.h"

SoundManager* SoundManager::Find() {
    if (SceneObject* o = Scene::FindWithTag("SoundManager"))
        if (auto* s = o->GetComponent<SoundManager>()) return s;
    // Falls back to a search by type when the tagged object is absent or lacks the component.
    return Scene::FindComponent<SoundManager>();
}

void SoundManager::Awake() {
    sfx = GetComponent<AudioSource>();
    if (!sfx) sfx = &sceneObject().AddComponent<AudioSource>();
    SceneObject& m = SceneObject::Create("Music", &transform());
    music = &m.AddComponent<AudioSource>();
    const auto& tracks = PresentationContent::Get().Sounds("music");
    music->clip = tracks.empty() ? "" : tracks.front();
    music->loop = true;
    music->SetVolume(Prefs::GetInt("MusicDisabled", 0) == 1 ? 0.0f : 0.5f);
    // Started here because musicOn is already true, so SetMusicOn(true) below would not start the
    // track; SetMusicOn(false) stops it again.
    if (!music->clip.empty()) music->Play();
    SetMusicOn(EncryptedPrefs::GetInt("music", 0) != 1);
}

std::string SoundManager::PickClip(const std::vector<std::string>& clips) {
    if (clips.empty()) return {};
    // The upper bound is exclusive: three clips give index 0, 1 or 2.
    return clips[static_cast<std::size_t>(Random::Range(0, static_cast<int>(clips.size())))];
}

void SoundManager::AudioCal(const std::string& kind) {
    std::string clip = PickClip(PresentationContent::Get().Sounds(kind));
    if (clip.empty() || !sfx) return;
    sfx->PlayOneShot(clip);
    ++played;
}

void SoundManager::PotCal(int32_t kind) { AudioCal(kind == 1 ? "potion_mp" : "potion_hp"); }
void SoundManager::lootCal(bool weapon) { AudioCal(weapon ? "equip_weapon" : "equip_armor"); }

void SoundManager::PlayCastSound(const std::string& id) {
    if (!sfx || id.empty()) return;
    const auto& listed = PresentationContent::Get().Sounds(id);
    // An id without a clip list falls back to a clip named after it, so "heal" would play
    // "cast_heal".
    sfx->PlayOneShot(listed.empty() ? "cast_" + id : PickClip(listed));
    ++played;
}

void SoundManager::SetMusicOn(bool on) {
    if (!music) return;
    if (on && !musicOn) music->Play();  // from the track's start
    if (!on) music->Stop();
    musicOn = on;
}

void SoundManager::Update() {
    // The stored music switch is deciphered only when its stored text changed.
    static const std::string stored = EncryptedPrefs::StoredName("music");
    std::string raw = Prefs::GetString(stored, "");
    // The remembered text starts as a marker character, so an ordinary stored value, even an empty
    // one, is applied on the first update.
    if (raw != lastRaw_) {
        lastRaw_ = raw;
        SetMusicOn(EncryptedPrefs::GetInt("music", 0) != 1);
    }
    // The attack sound repeats while a fight lasts.
    if (cal) {
        castTimer -= Time::deltaTime();
        // The timer starts at 0, so the first sound comes at once; with the default values the
        // next follows after 1.0 * 0.8333 s.
        if (castTimer <= 0) {
            castTimer = CastFrekans * frekansCarpani;
            AudioCal("attack");
        }
    }
}

void RegisterSoundComponents() {
    if (Scene::IsRegistered("SoundManager")) return;
    Scene::RegisterComponent<SoundManager>("SoundManager");
}
