#include "audio/music_player.h"

#include "engine/assets/data.h"
#include "engine/core/random.h"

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
    s->volume = volume;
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

void MusicPlayer::PlaySfx(eng::AudioClip* audioClip, eng::Vector3 position) {
    if (!audioClip || !IsSfxOn()) return;
    eng::AudioSource::PlayClipAtPoint(audioClip, position, 1.0f);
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
