// Background music and the one-shot sound calls.
//
// `MusicPlayer` (a component singleton) plays its `clips` as an endless series of single,
// non-looping clips drawn without repeats from `audioClipPool`, obeys the stored music switch
// and volume and pauses with the board. Every frame, while the board is not paused (no board counts
// as not paused), the music switch is on, a source exists and it is not playing, it starts the next
// random clip; so a paused clip stays paused until `Resume`. `PlaySfx` is the single place where
// the stored sound-effects switch is tested: with the switch off it plays nothing and creates no
// source. The stored volumes (0 to 100) scale what plays: the music's source plays at `volume`
// times the music volume / 100 (`ApplyVolume` sets it on the playing clip at once), and every
// sound effect at the effects volume / 100 (an effects volume of 0 plays nothing, as the switch
// off does). A missing source or an empty clip list makes every call a silent no-op.
//
// The sound effects play on the player's own pool of sources ("Sfx voice" children of its
// object), each taken only while it sounds nothing (`AudioSource::sounding`), so a sound is
// heard exactly as on a new source: the same clip, volume, pan from its position, voice limit
// and fades. The pool grows by one source when every one sounds, and never shrinks; a busy
// shot needs about twice the voice limit per clip it plays (the sounding voices and the
// voices fading out after giving way), and once it has them a hit makes no heap call.
#pragma once

#include <cstddef>
#include <vector>

#include "core/object_random_pool.h"
#include "core/singleton.h"
#include "engine/audio/audio.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

class MusicPlayer : public SingletonMono<MusicPlayer> {
  public:
    // Designer fields (scene data).
    eng::Ref<eng::AudioSource> source;
    std::vector<eng::AudioClip*> clips;
    float volume = 0.5f;
    /// Draws over `clips` itself (not a copy), random and looping.
    ObjectRandomPool<eng::AudioClip*> audioClipPool;

    void Init() override;
    /// The next clip of the current cycle (nullptr when there are no clips).
    eng::AudioClip* RandomAudioClip();
    /// Draws the next clip and starts it on the source at `volume`, not looping; with the
    /// music switch off the clip is left paused at its start.
    void Play();
    /// Pauses the source, if there is one.
    void Pause();
    /// Un-pauses the source where it stopped, only when the music switch is on.
    void Resume();
    /// Sets the source's volume from `volume` and the stored music volume, on the clip that is
    /// playing too (the settings panel calls it when the volume changes).
    void ApplyVolume();
    /// The stored volumes as gains: the music's and the effects', each 0 to 1.
    static float MusicGain() { return VolumeQuery(musicVolume_); }
    static float EffectsGain() { return VolumeQuery(effectsVolume_); }

    /// Plays `audioClip` once at full volume and fully spatial at `position`, on a source of the
    /// player's pool that sounds nothing (see the header comment); with no active player, on a
    /// temporary source that removes itself when the clip ends
    /// (`AudioSource::PlayClipAtPoint`). Nothing when the sound-effects switch is off or the
    /// clip is absent.
    static void PlaySfx(eng::AudioClip* audioClip, eng::Vector3 position);
    /// As above, at the world origin.
    static void PlaySfx(eng::AudioClip* audioClip);

    /// The every-frame check that starts the next clip (see the header comment).
    void Update() override;

    // What the player asks of the game around it, which this module cannot see: whether the
    // board is paused, installed by the board, and the stored music and sound-effects switches,
    // installed by the stored settings, each once at program start. An absent query answers as
    // a fresh game does: not paused, both switches on.
    static void InstallPauseQuery(bool (*isGamePaused)()) { isGamePaused_ = isGamePaused; }
    static void InstallSwitchQueries(bool (*isMusicOn)(), bool (*isSfxOn)()) {
        isMusicOn_ = isMusicOn;
        isSfxOn_ = isSfxOn;
    }
    /// The stored volumes, 0 to 100 each; absent: 100.
    static void InstallVolumeQueries(int (*musicVolume)(), int (*effectsVolume)()) {
        musicVolume_ = musicVolume;
        effectsVolume_ = effectsVolume;
    }

  private:
    /// A source of the pool that sounds nothing, made when every one sounds.
    eng::AudioSource* IdleSfxVoice();

    std::vector<eng::Ref<eng::AudioSource>> sfxVoices_;  // on children of this object
    std::size_t nextSfxVoice_ = 0;                       // where the search for an idle one starts

    static bool IsGamePaused() { return isGamePaused_ && isGamePaused_(); }
    static bool IsMusicOn() { return !isMusicOn_ || isMusicOn_(); }
    static bool IsSfxOn() { return !isSfxOn_ || isSfxOn_(); }

    static float VolumeQuery(int (*query)()) {
        const int v = query ? query() : 100;
        return static_cast<float>(v < 0 ? 0 : v > 100 ? 100 : v) / 100.0f;
    }

    static inline bool (*isGamePaused_)() = nullptr;
    static inline int (*musicVolume_)() = nullptr;
    static inline int (*effectsVolume_)() = nullptr;
    static inline bool (*isMusicOn_)() = nullptr;
    static inline bool (*isSfxOn_)() = nullptr;
};
