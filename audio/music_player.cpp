#include "audio/music_player.h"

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

void MusicPlayer::Init() {
    SingletonMono<MusicPlayer>::Init();
    audioClipPool.Init(clips, true, true);
}

eng::AudioClip* MusicPlayer::RandomAudioClip() {
    // The Audio stream: whether the music plays never moves the board's draws.
    auto& audio = eng::Random::Of(eng::Random::Stream::Audio);
    return audioClipPool.GetRandomObject(audio.Range(0, audioClipPool.GetPoolLenght()));
}

void MusicPlayer::Play() {
    // The draw comes first, so a cycle advances the same way with or without a source.
    eng::AudioClip* clip = RandomAudioClip();
    eng::AudioSource* s = source.get();
    if (!s) return;
    s->clip = clip;
    s->playOnAwake = false;
    s->volume = volume * MusicGain();
    s->loop = false;
    if (clip) s->Play();
    if (!IsMusicOn()) Pause();
}

void MusicPlayer::Pause() {
    if (eng::AudioSource* s = source.get()) s->Pause();
}

void MusicPlayer::Resume() {
    eng::AudioSource* s = source.get();
    if (s && IsMusicOn()) s->UnPause();
}

void MusicPlayer::ApplyVolume() {
    if (eng::AudioSource* s = source.get()) s->volume = volume * MusicGain();
}

void MusicPlayer::PlaySfx(eng::AudioClip* audioClip, eng::Vector3 position) {
    if (!audioClip || !IsSfxOn()) return;
    const float gain = EffectsGain();
    if (gain <= 0) return;
    MusicPlayer* player = Instance();
    eng::AudioSource* voice =
        player && player->isActiveAndEnabled() ? player->IdleSfxVoice() : nullptr;
    if (!voice) {
        eng::AudioSource::PlayClipAtPoint(audioClip, position, gain);
        return;
    }
    // What PlayClipAtPoint sets on its new source; the rest stays as the pool made it.
    voice->transform()->SetPosition(position);
    voice->volume = gain;
    voice->clip = audioClip;
    voice->Play();
}

eng::AudioSource* MusicPlayer::IdleSfxVoice() {
    const std::size_t n = sfxVoices_.size();
    std::size_t gone = n;  // a slot whose source was destroyed, for a new one
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (nextSfxVoice_ + k) % n;
        eng::AudioSource* s = sfxVoices_[i].get();
        if (!s || s->gameObject()->IsDestroyRequested()) {
            gone = i;
            continue;
        }
        if (s->isActiveAndEnabled() && !s->sounding()) {
            nextSfxVoice_ = (i + 1) % n;
            return s;
        }
    }
    eng::GameObject* go = eng::CreateGameObject("Sfx voice", transform());
    auto* s = go->AddComponent<eng::AudioSource>();
    s->playOnAwake = false;
    s->volume = 1.0f;
    s->spatialBlend = 1.0f;
    if (gone < n) {
        sfxVoices_[gone] = s;
    } else {
        sfxVoices_.emplace_back(s);
    }
    return s;
}

void MusicPlayer::PlaySfx(eng::AudioClip* audioClip) {
    PlaySfx(audioClip, eng::Vector3{0, 0, 0});
}

void MusicPlayer::Update() {
    // Cheapest tests first: while a clip plays, the stored switch is not read at all.
    eng::AudioSource* s = source.get();
    if (!s || s->isPlaying()) return;
    // The board is optional here: without one the game counts as running.
    if (IsGamePaused() || !IsMusicOn()) return;
    Play();
}

BB_REGISTER_TYPES(RegisterMusicPlayer) {
    eng::Registry::Component<MusicPlayer>("MusicPlayer")
        .Field("source", &MusicPlayer::source)
        .Field("clips", &MusicPlayer::clips)
        .Field("volume", &MusicPlayer::volume, eng::InRange(0, 1))
        .Method("Play", &MusicPlayer::Play)
        .Method("Pause", &MusicPlayer::Pause)
        .Method("Resume", &MusicPlayer::Resume);
}
