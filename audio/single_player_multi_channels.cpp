/*
 * Routes sound effects through one shared source: one-shots are layered on it, while a loop takes
 * over its clip slot, the only thing `StopClip` compares.
 */
#include "audio/single_player_multi_channels.h"

#include <string>

#include "engine/assets/data.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

// `op` is the calling method's name, used only in the warning; callers must still test the result
// for null.
eng::AudioSource* SinglePlayerMultiChannels::Player(const char* op) {
    eng::AudioSource* s = audioPlayer.get();
    if (!s)
        eng::Debug::LogWarning(std::string("SinglePlayerMultiChannels.") + op +
                               ": no audioPlayer source; nothing is played");
    return s;
}

void SinglePlayerMultiChannels::PlayRandomSfx(const std::vector<eng::AudioClip*>& audioClips) {
    if (audioClips.empty()) return;
    eng::AudioSource* s = Player("PlayRandomSfx");
    // Leaves before the draw, so without a source the Audio stream does not advance.
    if (!s) return;
    const int i =
        eng::Random::Of(eng::Random::Stream::Audio).Range(0, static_cast<int>(audioClips.size()));
    s->PlayOneShot(audioClips[static_cast<size_t>(i)]);
}

void SinglePlayerMultiChannels::PlaySfx2D(eng::AudioClip* clip, bool isLoop) {
    eng::AudioSource* s = Player("PlaySfx2D");
    if (!s) return;
    if (!isLoop) {
        s->PlayOneShot(clip);
        return;
    }
    s->clip = clip;
    s->loop = true;
    s->Play();
}

void SinglePlayerMultiChannels::StopClip(eng::AudioClip* clip) {
    if (!clip) return;
    // Reads the handle directly instead of through `Player`, so stopping without a source logs no
    // warning.
    eng::AudioSource* s = audioPlayer.get();
    if (s && s->clip == clip) s->Stop();
}

BB_REGISTER_TYPES(RegisterSinglePlayerMultiChannels) {
    eng::Registry::Component<SinglePlayerMultiChannels>("SinglePlayerMultiChannels")
        .Field("audioPlayer", &SinglePlayerMultiChannels::audioPlayer);
}
