// A single audio source that plays sound effects over each other.
//
// `SinglePlayerMultiChannels` is a component singleton around one scene source, `audioPlayer`.
// One-shots (`PlayRandomSfx`, `PlaySfx2D(clip, false)`) overlap whatever the source plays and
// are not set on it; a looping effect (`PlaySfx2D(clip, true)`) becomes the source's own clip,
// which `StopClip(clip)` stops. It does not consult the stored sound-effects switch. Calls on a
// manager without a live `audioPlayer` log a warning and play nothing.
#pragma once

#include <vector>

#include "core/singleton.h"
#include "engine/audio/audio.h"
#include "engine/core/object.h"

class SinglePlayerMultiChannels : public SingletonMono<SinglePlayerMultiChannels> {
  public:
    // Designer field (scene data).
    eng::Ref<eng::AudioSource> audioPlayer;

    /// Plays one clip of `audioClips`, drawn uniformly, once as an overlapping one-shot; an
    /// empty list plays nothing.
    void PlayRandomSfx(const std::vector<eng::AudioClip*>& audioClips);
    /// `isLoop` false: `clip` once as an overlapping one-shot. `isLoop` true: `clip` becomes the
    /// source's clip, looping, and starts (replacing the source's own clip).
    void PlaySfx2D(eng::AudioClip* clip, bool isLoop);
    /// Stops the source (its clip and every one-shot on it) only when its own clip is `clip`;
    /// one-shots of `clip` alone are not stopped. A null `clip` matches nothing.
    void StopClip(eng::AudioClip* clip);

  private:
    eng::AudioSource* Player(const char* op);
};
