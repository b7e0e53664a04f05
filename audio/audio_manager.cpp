/*
 * Routes static music and interface-sound calls to the current manager, and ties button clicks to
 * the latter. Music calls share one helper that plays the chosen record on the manager's own
 * object; a click passes through the button's listener and its component to the manager's separate
 * interface source.
 */
#include "audio/audio_manager.h"

#include <optional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace {

// Takes a pointer to member rather than a record, so callers can name a record before it is known
// that a manager exists.
void PlayRecord(std::optional<AudioInfo> AudioManager::*record) {
    AudioManager* m = AudioManager::Instance();
    // The manager must be tested first, since the second test reads the record through it.
    if (!m || !(m->*record)) return;
    (m->*record)->Play(m->gameObject());
}

}  // namespace

void AudioManager::PlayBgmMainmenu() {
    PlayRecord(&AudioManager::BGM_Mainmenu);
}

void AudioManager::PlayBgmGamePlay() {
    PlayRecord(&AudioManager::BGM_Battle_Luxury);
}

void AudioManager::PlayBgmFever() {
    PlayRecord(&AudioManager::BGM_Battle_Fevery);
}

void AudioManager::PlayUiAudio(eng::AudioClip* audioClip) {
    AudioManager* m = Instance();
    if (!m || !audioClip) return;
    eng::AudioSource* s = m->uiAudioScoure.get();
    if (!s) return;
    // All interface sounds share this source's one clip slot, so a second click replaces the first
    // sound instead of overlapping it.
    s->clip = audioClip;
    s->Play();
}

void AudioUiButton::Awake() {
    button = GetComponent<eng::Button>();
    if (!button) {
        eng::Debug::LogError("AudioUiButton on \"" + gameObject()->name() +
                             "\" needs a Button on the same object; it plays nothing");
        return;
    }
    // The button may outlive this component: the listener checks that it is still there.
    button->onClick.AddListener([self = eng::Ref<AudioUiButton>(this)] {
        if (AudioUiButton* b = self.get()) b->PlayClip();
    });
}

void AudioUiButton::PlayClip() {
    AudioManager::PlayUiAudio(audioClip);
}

BB_REGISTER_TYPES(RegisterAudioBankTypes) {
    // The quoted names are the keys scene data uses, so their spelling must stay in step with that
    // data.
    eng::Registry::Component<AudioManager>("AudioManager")
        .Field("uiAudioScoure", &AudioManager::uiAudioScoure)
        .Field("BGM_Mainmenu", &AudioManager::BGM_Mainmenu)
        .Field("BGM_Battle_Luxury", &AudioManager::BGM_Battle_Luxury)
        .Field("BGM_Battle_Fevery", &AudioManager::BGM_Battle_Fevery);
    eng::Registry::Component<AudioUiButton>("AudioUiButton")
        .Field("audioClip", &AudioUiButton::audioClip)
        .Method("PlayClip", &AudioUiButton::PlayClip);
}
