// The audio model: clips, sources and the mixer they feed.
//
// `AudioClip` holds PCM samples (mono or stereo floats) loaded from WAV files by name; clips
// are cached for the program run. `AudioSource` plays one clip (looping or not) and any number
// of overlapping one-shots. Source state advances with real time — from the engine's clock in
// headless mode (no device) and from the device in the SDL backend — so "a clip has ended"
// is deterministic in tests. `PlayClipAtPoint` makes a temporary object with a source that
// removes itself when its clip ends.
//
// Clips are looked up by name (without the extension) in the generated audio folder of the build
// (`BB_AUDIO_DIR`) and then in <data>/audio, as NAME.ogg (Ogg Vorbis, the music) before NAME.wav
// (the effects); a missing or damaged file is logged once, naming it, and yields nullptr (the
// game goes on silent for that sound). Loading checks the whole file (for Ogg: its headers and
// its length); a WAV's samples are read when the clip first plays, so clips that never play cost
// no decoding. In a window, a WAV clip longer than `AudioClip::kBackgroundReadSeconds` is read
// on a worker thread instead, so the frame that starts it does not wait: its voices wait silent
// at their start until the samples are there (engine/audio/audio_clip.cpp). An Ogg clip of at
// most `AudioClip::kStreamFrames` frames is decoded whole when it loads; a longer one (the
// music) is streamed: it never sits whole in memory, and each audio step decodes the next
// frames of the voice that plays it into a ring of `kStreamFrames` frames that the device mixes
// from (engine/audio/clip_stream.h). A streamed clip plays one voice at a time: its newest
// voice (a start, a jump) leads the window, and an older voice left outside the window ends
// (one that loops waits for it). A device that gets ahead of the decoding (a main thread stalled
// for longer than the ring lasts) hears a gap, after which the voice ramps in again where it
// stopped.
//
// A page whose music arrives after its first frame (the web build) says so with
// `AudioClip::ExpectLateFiles`: a clip whose file is not there yet is then a clip still on its
// way, whose voices wait silent at their start, and `LateFilesArrived` loads it.
//
// Threads: everything here is main-thread only except `AudioOutput::Render` and the
// `AudioMixer::Mix` it calls, which a device thread may call at any time, and a clip's
// background read, which touches only that clip's samples before it marks them ready. Mix
// reads and writes only the output and the attached mixer's own voices and parameters, under
// their locks (held briefly by either side), reads a clip's samples only once the clip is
// marked ready, and never allocates; the main thread copies whatever the
// mixer needs from sources and the scene into that state during its own calls. What the game sees
// (`isPlaying`, `activeOneShots`, the end of a clip) changes only on the main thread — in the calls
// themselves and in the engine's audio step — never halfway through a frame because the device
// moved on.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/audio/master_limiter.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace eng {

class WavFile;
namespace audio_detail {
class ClipStream;
}

/// PCM samples in memory. A clip obtained from `Load` or `CreateSilent` stays valid (same
/// address, same samples) until `ClearCache`; sources keep plain pointers to clips.
class AudioClip {
  public:
    AudioClip();
    /// Waits for a background read of the clip (stopping it early) before the samples go.
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    /// Clips longer than this (in seconds) that first play in a window engine (not headless)
    /// are read on a worker thread: reading one second of 44.1 kHz stereo takes about a
    /// millisecond, music takes ten. Shorter clips, and every clip in a headless engine (tests,
    /// autoplay) or a build without threads (the web), are read at once by their first play.
    static constexpr float kBackgroundReadSeconds = 1.0f;
    /// Ogg clips of more frames than this are streamed (see the header comment); shorter ones
    /// are decoded whole when they load.
    static constexpr int kStreamFrames = 1 << 16;

    std::string name;
    int frequency = 44100;
    int channels = 1;
    /// Interleaved, -1..1. A clip loaded from a file holds them once `decoded()` is true (from
    /// its first play, or `Decode`, on); until then this is empty while the frame count and
    /// length already hold, and only the clip's background read may touch it.
    std::vector<float> samples;
    /// Voices of this clip that sound at once across every source of a mixer; 0 (or less)
    /// takes the mixer's `voicesPerClip()`. Read when a voice of the clip starts.
    int maxVoices = 0;

    /// Any thread: the clip's frames, known from the checked file before its samples are read
    /// (0 for a clip whose late file has not arrived).
    int sampleFrames() const {
        if (!decoded()) return channels > 0 ? static_cast<int>(pendingSamples_) / channels : 0;
        if (streamFrames_ > 0) return streamFrames_;
        return channels > 0 ? static_cast<int>(samples.size()) / channels : 0;
    }
    float length() const {
        return frequency > 0 ? static_cast<float>(sampleFrames()) / frequency : 0;
    }
    /// Any thread: true once `samples` hold the clip (and never false again). False for a clip
    /// loaded from a file that has not played yet, or whose background read is under way; the
    /// mixer reads the samples of none of those (their voices wait at their start). A clip
    /// still waiting for its late file is not decoded either.
    bool decoded() const { return ready_.load(std::memory_order_acquire); }
    /// True for a clip that plays from a stream (a long Ogg clip): its `samples` stay empty.
    /// Any thread once `decoded()` is true.
    bool streamed() const { return streamFrames_ > 0; }
    /// Main thread: the clip waits for a late file (see `ExpectLateFiles`).
    bool awaiting() const { return awaiting_; }
    /// Main thread: a background read of the clip is under way or has ended without the main
    /// thread having taken its outcome yet.
    bool reading() const { return reading_ != nullptr; }
    /// Main thread. Reads the samples of a loaded clip unless that was done, waiting for a
    /// background read under way; a source's voice start (`Play`, `PlayOneShot`) calls
    /// `Prepare` instead. When the file was cut short since `Load` checked it, the clip stays
    /// silent (no frames) after one warning naming the clip and the file.
    void Decode();
    /// Main thread, at a voice start: `Decode`, or for a long clip in a window engine, the
    /// start of a background read (see `kBackgroundReadSeconds`).
    void Prepare();
    /// Main thread: takes the outcome of every background read that has ended, logging the
    /// warning of a file cut short. The mixer calls it in each audio step; without a read under
    /// way it costs a test of an empty list.
    static void CollectReads();

    /// Clip by name (cached); nullptr with one log line when it cannot be loaded. Names are
    /// relative ("music_1", "sfx/hit"): an empty name, an absolute path or a ".." component is
    /// refused like a missing file. A failure is remembered, so it is logged once per name.
    static AudioClip* Load(const std::string& name);
    /// A clip made in code (tests): `seconds` (0 .. 600) of silence at 44.1 kHz mono, owned by
    /// the cache; later `Load(name)` calls return it. Its samples may be edited before playing.
    static AudioClip* CreateSilent(const std::string& name, float seconds);
    /// Frees every cached clip (tests). The voices of every mixer are dropped first (under
    /// the mixer's lock, so a device never reads a freed clip), and background reads are
    /// stopped and waited for; any clip pointer kept elsewhere is invalid afterwards.
    /// Also turns `ExpectLateFiles` off.
    static void ClearCache();

    /// Main thread. While on, `Load` takes a clip whose file is in no folder as one whose file
    /// comes later (the web page fetches its music after the first frame): it returns a clip
    /// that is not `decoded()` and has no frames, whose voices wait silent at their start, and
    /// logs nothing. Off by default.
    static void ExpectLateFiles(bool on);
    /// Main thread: the late files are in their folders. Each clip waiting for one loads as
    /// `Load` would and its voices start; one whose file is still missing or damaged is
    /// logged once and stays silent (decoded, with no frames, so its voices end). Turns
    /// `ExpectLateFiles` off.
    static void LateFilesArrived();

    /// The mixer's access to a streamed clip's window (nullptr for other clips). Any thread
    /// once `decoded()` is true.
    audio_detail::ClipStream* stream() const { return stream_.get(); }

  private:
    struct Reading;
    void Finish();                              // main thread: joins the ended read, logs its error
    std::string Open(const std::string& path);  // main thread: the file into the clip, or why not
    static std::string Find(const std::string& name, std::string& looked);
    std::unique_ptr<WavFile> source_;   // main thread: the checked file until it is read
    std::unique_ptr<Reading> reading_;  // main thread: the background read and its outcome
    std::size_t pendingSamples_ = 0;    // the file's sample count (set by Load only)
    std::atomic<bool> ready_{true};     // released by whoever filled `samples`
    std::unique_ptr<audio_detail::ClipStream> stream_;  // set before ready_ is released
    int streamFrames_ = 0;                              // likewise
    bool awaiting_ = false;                             // main thread
};

/// Designer fields of type `AudioClip*` hold a clip name (loaded with `AudioClip::Load`) or
/// null. A name that cannot be loaded leaves the field null after its one warning; a value
/// that is not a string or null is a data error.
namespace detail {
AudioClip* ReadAudioClip(const Json& j, LoadContext& c);
}
template <>
struct FieldCodec<AudioClip*> {
    static void Read(const Json& j, AudioClip*& v, LoadContext& c) {
        v = detail::ReadAudioClip(j, c);
    }
};

/// A sound source on a scene object. The public fields may be changed at any time; the mixer
/// picks them up at the next audio step (a change of `clip` while playing stops playback, as
/// the new clip has not been started). `volume` is clamped to 0..1, `pitch` (playback speed)
/// to 0..8, `spatialBlend` to 0..1; with `spatialBlend` > 0 the sound pans gently towards the
/// side of the screen the object is on (the game is 2D, so there is no distance attenuation).
class AudioSource : public Behaviour {
  public:
    AudioSource();
    ~AudioSource() override;

    AudioClip* clip = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    /// Plays `clip` whenever the source becomes enabled on an active object.
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0.0f;

    /// Starts `clip` from its beginning (or from the position set by `SetTime` while stopped),
    /// replacing what the main clip was doing. Does nothing without a clip; a source that is
    /// disabled or on an inactive object logs a warning and does not play.
    void Play();
    /// Holds the main clip at its position; `isPlaying` becomes false. No effect unless playing.
    void Pause();
    /// Continues a paused main clip where it stopped. No effect unless paused.
    void UnPause();
    /// Stops the main clip and every one-shot; the next `Play` starts from the beginning.
    void Stop();
    /// True while the main clip plays (not paused, not ended). One-shots do not count.
    bool isPlaying() const;
    /// Playback position of the main clip in seconds (0 when stopped, unless `SetTime` set it).
    float time() const;
    /// Moves the main clip to `seconds` (clamped to the clip); while stopped, sets where the
    /// next `Play` starts.
    void SetTime(float seconds);
    /// Plays `c` once, overlapping whatever else plays on this source. `volumeScale` multiplies
    /// the source's volume. Null clips and inactive sources log a warning and play nothing.
    void PlayOneShot(AudioClip* c, float volumeScale = 1.0f);
    /// Plays `c` once at a world position on a temporary object named "One shot audio" (with a
    /// fully spatial source) that removes itself at the end of the frame in which the clip
    /// ends. Does nothing for a null clip or when there is no scene.
    static void PlayClipAtPoint(AudioClip* c, Vector3 position, float volume = 1.0f);
    /// Number of one-shots still sounding on this source.
    int activeOneShots() const;
    /// True while any voice of this source exists: the main clip playing or paused, a
    /// one-shot, or a fade-out tail still ramping down (a clip that has just reached its end
    /// in the device counts as gone, even before the audio step reports it). A source for
    /// which this is false sounds nothing and holds nothing that a new `Play` would fade out
    /// or pan elsewhere, so a sound started on it is heard as on a new source.
    bool sounding() const;

    void OnEnable() override;
    /// Disabling stops the main clip and every one-shot.
    void OnDisable() override;

    struct State;
    State& state() { return *state_; }

  private:
    std::unique_ptr<State> state_;
};

/// Engine module that advances every source each frame and mixes them for a device.
/// Created on first use by the first AudioSource (or by `GetOrCreate`), owned by the engine
/// and destroyed with it. A device reaches it through an `AudioOutput`, which the mixer leaves
/// when destroyed; a thread calling `Mix` directly must stop before the engine goes.
class AudioMixer : public EngineModule {
  public:
    AudioMixer();
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    /// The current engine's mixer, or nullptr when none has been created yet.
    static AudioMixer* current();
    /// The current engine's mixer, created when missing; nullptr when there is no engine.
    static AudioMixer* GetOrCreate();

    /// Advances playback state by `realDt` seconds whether or not a device drives the mixer,
    /// then does the end-of-clip bookkeeping (tests; the engine calls `AdvanceAudio`).
    void Advance(float realDt);
    /// Mixes `frames` stereo frames at `rate` Hz into `out` (interleaved, overwritten),
    /// advancing playback. Starts, stops and pauses ramp over about 5 ms, clips whose rate
    /// differs from `rate` are resampled linearly, and the sum passes the master limiter, so
    /// no output sample's magnitude passes `kCeiling` (a sum that stays at or below
    /// `kThreshold`, such as one hit, is left exactly as it is). Called by the device backend on
    /// its own thread; it takes the mixer's lock, which the main thread holds only for short
    /// copies, and allocates nothing.
    void Mix(float* out, int frames, int rate);
    /// True when a device pulls samples (playback then advances with the device, not the clock).
    bool deviceDriven() const;
    void SetDeviceDriven(bool on);
    float masterVolume() const;
    /// Clamped to 0..1.
    void SetMasterVolume(float v);
    /// Voices still producing sound (main clips, one-shots and short fade-out tails).
    int activeVoices() const;
    /// Voices of `clip` sounding for the game (main clips and one-shots of every source that
    /// are neither paused nor fading out to stop).
    int voicesOf(const AudioClip* clip) const;

    /// Voices one clip sounds at once, across every source, unless the game or the clip sets
    /// another limit. Four hits of one sound already read as a crowd; more only add level.
    static constexpr int kDefaultVoicesPerClip = 4;
    /// The master bus ceiling, -1 dBFS: no output sample's magnitude exceeds it.
    static constexpr float kCeiling = MasterLimiter::kCeiling;
    /// Sums whose peaks stay at or below this level (-6 dBFS) pass the master bus unchanged.
    static constexpr float kThreshold = MasterLimiter::kThreshold;
    /// The voice limit of clips whose own `maxVoices` is 0.
    int voicesPerClip() const;
    /// Sets that limit, clamped to 1..256. When a voice of a clip starts while the clip already
    /// sounds its limit of voices, the oldest of them (by start) gives way: it fades out over
    /// the 5 ms ramp (at once without a device), a main clip so ended reads as not playing from
    /// the next audio step, and a temporary source so emptied removes itself. A lowered limit
    /// applies from the next start; voices already sounding play on.
    void SetVoicesPerClip(int n);

    /// Engine hook, frame step 7: advances playback by the real step unless a device drives
    /// the mixer, then ends finished clips (isPlaying false, temporary sources removed).
    void AdvanceAudio(float realDt) override;

    struct Impl;

  private:
    friend class AudioSource;
    friend class AudioClip;
    friend class AudioOutput;
    void Register(AudioSource::State* s);
    void Unregister(AudioSource::State* s);
    void Bookkeeping();
    void FeedStreams();  // main thread: decodes what the streamed clips' voices play next
    void DropAllVoices();
    static void DropEveryVoice();
    std::unique_ptr<Impl> impl_;
};

/// The device end of the mixer: what a sound device's callback holds. `Render` runs on the
/// device's thread and reaches only this object and the mixer attached to it (never the
/// engine, its modules, the scene, the log or the clock), so the main thread may do anything
/// meanwhile. Attaching and detaching happen on the main thread.
class AudioOutput {
  public:
    AudioOutput() = default;
    /// Detaches the mixer, waiting for a `Render` in progress to finish.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    /// Main thread: attaches the current engine's mixer unless it is attached already
    /// (detaching when there is none) and returns it. Hosts call this after every frame, so
    /// a mixer created during a frame is driven by the device from the next one.
    AudioMixer* Follow();
    /// Main thread: attaches `m` (nullptr detaches). The attached mixer is device-driven; a
    /// detached one advances with the engine's clock again.
    void Attach(AudioMixer* m);
    /// Main thread: the attached mixer, or nullptr.
    AudioMixer* attached() const;
    /// Any thread (the device's): mixes `frames` stereo frames at `rate` Hz into `out` as
    /// `AudioMixer::Mix` does; silence while no mixer is attached.
    void Render(float* out, int frames, int rate);

  private:
    mutable std::mutex mutex_;
    AudioMixer* mixer_ = nullptr;  // written under mutex_ on the main thread
};

}  // namespace eng
