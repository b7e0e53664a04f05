// The audio model: clips, sources and the mixer they feed.
//
// `AudioClip` holds PCM samples (mono or stereo floats) loaded from WAV files by name; clips
// are cached for the program run. `AudioSource` plays one clip (looping or not) and any number
// of overlapping one-shots. Source state advances with real time — from the engine's clock in
// headless mode (no device) and from the device in the SDL backend — so "a clip has ended"
// is deterministic in tests. `PlayClipAtPoint` makes a temporary object with a source that
// removes itself when its clip ends.
//
// Clips are looked up by name (without ".wav") in the generated audio folder of the build
// (`BB_AUDIO_DIR`) and then in <data>/audio; a missing or damaged file is logged once, naming
// it, and yields nullptr (the game goes on silent for that sound).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace eng {

class AudioClip {
  public:
    std::string name;
    int frequency = 44100;
    int channels = 1;
    std::vector<float> samples;  // interleaved, -1..1

    int sampleFrames() const {
        return channels > 0 ? static_cast<int>(samples.size()) / channels : 0;
    }
    float length() const {
        return frequency > 0 ? static_cast<float>(sampleFrames()) / frequency : 0;
    }

    /// Clip by name (cached); nullptr with one log line when it cannot be loaded.
    static AudioClip* Load(const std::string& name);
    /// A clip made in code (tests): `seconds` of silence at 44.1 kHz mono, owned by the cache.
    static AudioClip* CreateSilent(const std::string& name, float seconds);
    static void ClearCache();
};

class AudioSource : public Behaviour {
  public:
    AudioSource();
    ~AudioSource() override;

    AudioClip* clip = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0.0f;

    void Play();
    void Pause();
    void UnPause();
    void Stop();
    bool isPlaying() const;
    /// Playback position of the main clip in seconds.
    float time() const;
    void SetTime(float seconds);
    /// Plays `c` once, overlapping whatever else plays on this source.
    void PlayOneShot(AudioClip* c, float volumeScale = 1.0f);
    /// Plays `c` once at a world position on a temporary object that removes itself at the end.
    static void PlayClipAtPoint(AudioClip* c, Vector3 position, float volume = 1.0f);
    /// Number of one-shots still sounding on this source.
    int activeOneShots() const;

    void OnEnable() override;
    void OnDisable() override;

    struct State;
    State& state() { return *state_; }

  private:
    std::unique_ptr<State> state_;
};

/// Engine module that advances every source each frame and mixes them for a device.
/// Created on first use by the first AudioSource.
class AudioMixer {
  public:
    static AudioMixer* current();
    /// Advances playback state by `realDt` seconds (headless mode and tests).
    void Advance(float realDt);
    /// Mixes `frames` stereo frames at `rate` Hz into `out` (interleaved), advancing playback.
    /// Called by the device backend on its own thread; it takes the mixer's lock.
    void Mix(float* out, int frames, int rate);
    /// True when a device pulls samples (playback then advances with the device, not the clock).
    bool deviceDriven() const;
    void SetDeviceDriven(bool on);
    float masterVolume() const;
    void SetMasterVolume(float v);
};

}  // namespace eng
