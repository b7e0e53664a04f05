#include "engine/audio/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "engine/audio/clip_stream.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace eng {

namespace audio_detail {

/// Length of the gain ramps at starts, stops, pauses and natural ends.
constexpr float kRampSeconds = 0.005f;
/// How far a fully spatial source at the screen's edge pans (0: never, 1: hard to one side).
constexpr float kPanAmount = 0.5f;
constexpr float kMaxPitch = 8.0f;
constexpr int kMaxVoicesPerClip = 256;
/// Fade-out tails of destroyed sources kept sounding for their last few milliseconds.
constexpr std::size_t kOrphanCapacity = 64;
constexpr std::size_t kOneShotReserve = 8;
constexpr std::size_t kSourceReserve = 64;

enum class After : std::uint8_t { None, Stop, Pause };

/// One playing clip. Shared between the main thread and the device thread; touched only under
/// the mixer's lock.
struct Voice {
    const AudioClip* clip = nullptr;
    double pos = 0;  // in clip frames
    float gain = 1;  // one-shot volume scale
    float fade = 0;  // current ramp gain, 0..1
    float fadeTarget = 1;
    After after = After::None;  // what happens when a fade-out reaches 0
    bool active = false;        // the voice exists (sounding, fading or paused)
    bool advancing = false;     // its position moves (false while paused)
    bool ended = false;         // a non-looping clip reached its end (main thread clears it)
    bool tail = false;          // a fading remainder, not a one-shot the game asked for
    std::uint64_t serial = 0;   // start order within the mixer: the oldest gives way first

    bool audible() const { return active && advancing && fade > 0; }
};

struct Orphan {
    Voice v;
    float gl = 0, gr = 0, pitch = 1;
    bool loop = false;
};

float Clamp01(float v) {
    return v >= 0 ? std::min(v, 1.0f) : 0.0f;  // NaN -> 0
}

void Finish(Voice& v) {
    if (v.after == After::Stop) v.active = false;
    v.advancing = false;
    v.after = After::None;
    v.fade = 0;
}

void End(Voice& v) {
    v.active = false;
    v.advancing = false;
    v.ended = true;
}

/// One frame of a voice's ramp towards its fade target; false when a fade-out reached 0 and
/// finished the voice (its pause or stop), so nothing more of it is mixed.
inline bool StepFade(Voice& v, float rampStep) {
    if (v.fade == v.fadeTarget) return true;
    if (v.fade < v.fadeTarget) {
        v.fade = std::min(v.fadeTarget, v.fade + rampStep);
        return true;
    }
    v.fade = std::max(v.fadeTarget, v.fade - rampStep);
    if (v.fade <= 0 && v.after != After::None) {
        Finish(v);
        return false;
    }
    return true;
}

/// Fades a voice out and releases it; without a device nothing is sounding, so at once.
void FadeOut(Voice& v, bool device) {
    if (!v.active) return;
    if (device && v.audible()) {
        v.fadeTarget = 0;
        v.after = After::Stop;
    } else {
        v.active = false;
        v.advancing = false;
        v.after = After::None;
    }
}

/// Headless advance by `dt` seconds of real time.
void AdvanceVoice(Voice& v, double dt, float pitch, bool loop) {
    if (!v.active || !v.advancing) return;
    if (v.after != After::None) {
        Finish(v);
        return;
    }
    if (!v.clip->decoded()) return;  // waits at its start for the clip's background read
    int n = v.clip->sampleFrames();
    if (n <= 0 || v.clip->frequency <= 0) {
        End(v);
        return;
    }
    v.pos += dt * v.clip->frequency * pitch;
    if (v.pos >= n) {
        if (loop)
            v.pos = std::fmod(v.pos, static_cast<double>(n));
        else
            End(v);
    }
}

/// MixVoice for a streamed clip: the frames come from the clip's window. A voice whose frames
/// the window does not hold (yet) sounds nothing for the rest of the callback and waits where
/// it is, ramping in again once they are there; one the window has left behind ends, at once
/// when it was fading out anyway.
void MixStreamVoice(Voice& v, const ClipStream& st, float* out, int frames, int rate, float pitch,
                    bool loop, float gl0, float dgl, float gr0, float dgr, float rampFrames) {
    const AudioClip& c = *v.clip;
    const std::int64_t n = st.frames();
    const int ch = st.channels();
    const int right = ch > 1 ? 1 : 0;
    const double step = static_cast<double>(c.frequency) * pitch / rate;
    const float rampStep = 1.0f / rampFrames;
    const std::int64_t begin = st.begin();
    const std::int64_t end = st.end();
    if (v.pos >= static_cast<double>(n)) {
        if (!loop) {
            End(v);
            return;
        }
        v.pos = std::fmod(v.pos, static_cast<double>(n));
    }
    for (int i = 0; i < frames; ++i) {
        const auto i0 = static_cast<std::int64_t>(v.pos);
        const std::int64_t v0 = st.Virtual(i0, begin, loop);
        const bool last = i0 + 1 >= n;
        const std::int64_t v1 = last && !loop ? v0 : v0 + 1;
        if (v0 < begin || v1 >= end) {
            if (v.after != After::None || (v0 < begin && !loop)) {
                // Fading out, or left behind by a newer voice of the clip: gone.
                if (v.after == After::None) {
                    End(v);
                } else {
                    Finish(v);
                }
                return;
            }
            v.fade = 0;  // waits for its frames, and ramps in again
            return;
        }
        if (!StepFade(v, rampStep)) return;
        const float frac = static_cast<float>(v.pos - static_cast<double>(i0));
        const float* a = st.Frame(v0);
        const float* b = st.Frame(v1);
        const float l = a[0] + (b[0] - a[0]) * frac;
        const float r = a[right] + (b[right] - a[right]) * frac;
        float env = v.fade * v.gain;
        if (!loop && step > 0) {
            const double left = (static_cast<double>(n) - v.pos) / step;
            if (left < rampFrames) env *= static_cast<float>(left / rampFrames);
        }
        const float k = static_cast<float>(i + 1);
        out[2 * i] += l * env * (gl0 + dgl * k);
        out[2 * i + 1] += r * env * (gr0 + dgr * k);
        v.pos += step;
        if (v.pos >= static_cast<double>(n)) {
            if (loop) {
                v.pos = std::fmod(v.pos, static_cast<double>(n));
            } else {
                End(v);
                return;
            }
        }
    }
}

/// Adds `frames` stereo frames of `v` into `out`, with per-frame gains gl0 + dgl * (i + 1).
void MixVoice(Voice& v, float* out, int frames, int rate, float pitch, bool loop, float gl0,
              float dgl, float gr0, float dgr, float rampFrames) {
    if (!v.active || !v.advancing) return;
    const AudioClip& c = *v.clip;
    // Silent, at its start, until the clip's background read has handed the samples over.
    if (!c.decoded()) return;
    if (const ClipStream* st = c.stream()) {
        MixStreamVoice(v, *st, out, frames, rate, pitch, loop, gl0, dgl, gr0, dgr, rampFrames);
        return;
    }
    const int n = c.sampleFrames();
    if (n <= 0 || c.frequency <= 0) {
        End(v);
        return;
    }
    const float* data = c.samples.data();
    const int ch = c.channels;
    const int right = ch > 1 ? 1 : 0;
    const double step = static_cast<double>(c.frequency) * pitch / rate;
    const float rampStep = 1.0f / rampFrames;
    if (v.pos >= n) {
        if (!loop) {
            End(v);
            return;
        }
        v.pos = std::fmod(v.pos, static_cast<double>(n));
    }
    for (int i = 0; i < frames; ++i) {
        if (!StepFade(v, rampStep)) return;
        const auto i0 = static_cast<std::int64_t>(v.pos);
        std::int64_t i1 = i0 + 1;
        if (i1 >= n) i1 = loop ? 0 : n - 1;
        const float frac = static_cast<float>(v.pos - static_cast<double>(i0));
        const float* a = data + i0 * ch;
        const float* b = data + i1 * ch;
        const float l = a[0] + (b[0] - a[0]) * frac;
        const float r = a[right] + (b[right] - a[right]) * frac;
        float env = v.fade * v.gain;
        if (!loop && step > 0) {
            // Taper the last few milliseconds so a clip that ends on a loud sample never clicks.
            const double left = (n - v.pos) / step;
            if (left < rampFrames) env *= static_cast<float>(left / rampFrames);
        }
        const float k = static_cast<float>(i + 1);
        out[2 * i] += l * env * (gl0 + dgl * k);
        out[2 * i + 1] += r * env * (gr0 + dgr * k);
        v.pos += step;
        if (v.pos >= n) {
            if (loop) {
                v.pos = std::fmod(v.pos, static_cast<double>(n));
            } else {
                End(v);
                return;
            }
        }
    }
}

}  // namespace audio_detail

using audio_detail::After;
using audio_detail::ClipStream;
using audio_detail::Voice;

// ---- mixer state ---------------------------------------------------------------------------

struct AudioSource::State {
    AudioSource* owner = nullptr;
    AudioMixer* mixer = nullptr;  // null when there is no engine, or after the mixer went
    AudioMixer::Impl* impl = nullptr;

    // Main thread only.
    bool playing = false;
    bool paused = false;
    float startSeconds = 0;  // where the next Play starts
    bool selfDestroy = false;
    bool destroyQueued = false;

    // Shared: under the mixer's lock.
    Voice main;
    std::vector<Voice> extras;  // one-shots and fade-out tails of replaced main clips
    float gain = 1;             // volume, 0 when muted
    float panL = 1, panR = 1;
    float pitch = 1;
    bool loop = false;

    // Device thread only (still under the lock): gain smoothing between callbacks.
    float lastGl = 0, lastGr = 0;
    bool wasSounding = false;
};

struct AudioMixer::Impl {
    mutable std::mutex mutex;
    std::vector<AudioSource::State*> sources;
    std::vector<audio_detail::Orphan> orphans;
    std::atomic<bool> deviceDriven{false};
    float master = 1;
    int voicesPerClip = AudioMixer::kDefaultVoicesPerClip;  // main thread, under the lock
    std::uint64_t nextSerial = 1;                           // main thread, under the lock
    MasterLimiter limiter;                                  // device side of Mix, under the lock
    std::vector<Ref<GameObject>> doomed;  // main-thread scratch of the bookkeeping
    AudioOutput* output = nullptr;        // the device output playing this mixer (main thread)
    std::vector<ClipStream*> feeding;     // main-thread scratch: the streams voices play from
};

namespace {

std::unique_lock<std::mutex> LockOf(AudioMixer::Impl* impl) {
    return impl ? std::unique_lock<std::mutex>(impl->mutex) : std::unique_lock<std::mutex>();
}

/// Copies the source's public fields into the shared state (main thread, lock held).
void SyncParams(AudioSource::State& s, const Camera* cam) {
    const AudioSource& o = *s.owner;
    s.gain = o.mute ? 0.0f : audio_detail::Clamp01(o.volume);
    s.pitch = std::isnan(o.pitch) ? 1.0f : std::clamp(o.pitch, 0.0f, audio_detail::kMaxPitch);
    s.loop = o.loop;
    float blend = audio_detail::Clamp01(o.spatialBlend);
    float pan = 0;
    if (blend > 0 && cam && o.gameObject()) {
        Vector3 sp = cam->WorldToScreenPoint(o.transform()->position());
        float x = sp.x / cam->pixelWidth() * 2 - 1;
        if (std::isfinite(x)) pan = std::clamp(x, -1.0f, 1.0f) * blend * audio_detail::kPanAmount;
    }
    s.panL = std::min(1.0f, 1 - pan);
    s.panR = std::min(1.0f, 1 + pan);
}

bool HasOneShots(const AudioSource::State& s) {
    return std::any_of(s.extras.begin(), s.extras.end(),
                       [](const Voice& v) { return v.active && !v.tail; });
}

}  // namespace

// ---- sources -------------------------------------------------------------------------------

AudioSource::AudioSource() : state_(std::make_unique<State>()) {
    state_->owner = this;
    state_->extras.reserve(audio_detail::kOneShotReserve);
    if (AudioMixer* m = AudioMixer::GetOrCreate()) m->Register(state_.get());
}

AudioSource::~AudioSource() {
    if (state_->mixer) state_->mixer->Unregister(state_.get());
}

namespace {

bool DeviceOf(const AudioSource::State& s) {
    return s.impl && s.impl->deviceDriven;
}

/// Lets the oldest voice of `c` give way while `c` sounds its limit of voices or more, so that
/// one more may start; `replaced` (the voice the start takes over, if any) does not count. A
/// giving-way main clip ends (the bookkeeping reports it) and fades out as a tail; without a
/// device nothing sounds, so it goes at once. Main thread, under the mixer's lock.
void MakeRoom(AudioMixer::Impl& m, const AudioClip* c, const Voice* replaced) {
    const int limit = c->maxVoices > 0 ? c->maxVoices : m.voicesPerClip;
    const bool device = m.deviceDriven;
    for (;;) {
        int n = 0;
        Voice* oldest = nullptr;
        AudioSource::State* owner = nullptr;
        auto consider = [&](Voice& v, AudioSource::State* s) {
            if (&v == replaced || v.clip != c || !v.active || !v.advancing || v.tail ||
                v.after == After::Stop)
                return;
            ++n;
            if (!oldest || v.serial < oldest->serial) {
                oldest = &v;
                owner = s;
            }
        };
        for (AudioSource::State* s : m.sources) {
            consider(s->main, s);
            for (Voice& v : s->extras) consider(v, s);
        }
        if (n < limit || !oldest) return;
        if (oldest == &owner->main) {
            if (device && oldest->audible()) {
                Voice tail = *oldest;
                tail.fadeTarget = 0;
                tail.after = After::Stop;
                tail.tail = true;
                owner->extras.push_back(tail);  // growth, if any, on the main thread
            }
            audio_detail::End(owner->main);
            owner->main.after = After::None;
        } else {
            audio_detail::FadeOut(*oldest, device);
            oldest->tail = true;
        }
    }
}

std::uint64_t NextSerial(AudioSource::State& s) {
    return s.impl ? s.impl->nextSerial++ : 0;
}

/// Starts the main voice at `pos`; a main voice that is still sounding fades out as a tail.
void StartMain(AudioSource::State& s, const AudioClip* c, double pos, bool device,
               std::uint64_t serial) {
    if (device && s.main.audible()) {
        Voice tail = s.main;
        tail.fadeTarget = 0;
        tail.after = After::Stop;
        tail.tail = true;
        tail.ended = false;
        s.extras.push_back(tail);
    }
    Voice v;
    v.clip = c;
    v.pos = pos;
    v.fade = 0;
    v.fadeTarget = 1;
    v.active = true;
    v.advancing = true;
    v.serial = serial;
    s.main = v;
}

}  // namespace

void AudioSource::Play() {
    State& s = *state_;
    if (!clip) return;
    if (!isActiveAndEnabled()) {
        Debug::LogWarning("Can not play a disabled audio source");
        return;
    }
    clip->Prepare();
    double pos = std::min(static_cast<double>(s.startSeconds) * clip->frequency,
                          static_cast<double>(clip->sampleFrames()));
    {
        auto lock = LockOf(s.impl);
        SyncParams(s, Camera::main());
        if (s.impl) MakeRoom(*s.impl, clip, &s.main);
        StartMain(s, clip, pos, DeviceOf(s), NextSerial(s));
    }
    s.playing = true;
    s.paused = false;
    s.startSeconds = 0;
}

void AudioSource::Pause() {
    State& s = *state_;
    if (!s.playing) return;
    s.playing = false;
    s.paused = true;
    auto lock = LockOf(s.impl);
    if (!s.main.active) return;
    if (DeviceOf(s) && s.main.audible()) {
        s.main.fadeTarget = 0;
        s.main.after = After::Pause;
    } else {
        s.main.advancing = false;
        s.main.after = After::None;
        s.main.fade = 0;
    }
}

void AudioSource::UnPause() {
    State& s = *state_;
    if (!s.paused) return;
    s.paused = false;
    s.playing = true;
    auto lock = LockOf(s.impl);
    if (!s.main.active) return;  // it ended meanwhile; the bookkeeping reports that
    s.main.advancing = true;
    s.main.fadeTarget = 1;
    s.main.after = After::None;
}

void AudioSource::Stop() {
    State& s = *state_;
    s.playing = false;
    s.paused = false;
    s.startSeconds = 0;
    auto lock = LockOf(s.impl);
    bool device = DeviceOf(s);
    audio_detail::FadeOut(s.main, device);
    s.main.ended = false;
    for (Voice& v : s.extras) {
        audio_detail::FadeOut(v, device);
        v.tail = true;
    }
}

bool AudioSource::isPlaying() const {
    return state_->playing;
}

float AudioSource::time() const {
    State& s = *state_;
    auto lock = LockOf(s.impl);
    if ((s.playing || s.paused) && s.main.clip && s.main.clip->frequency > 0)
        return static_cast<float>(s.main.pos / s.main.clip->frequency);
    return s.startSeconds;
}

void AudioSource::SetTime(float seconds) {
    State& s = *state_;
    if (!(seconds >= 0)) seconds = 0;
    if (!s.playing && !s.paused) {
        s.startSeconds = clip ? std::min(seconds, clip->length()) : seconds;
        return;
    }
    auto lock = LockOf(s.impl);
    const AudioClip* c = s.main.clip;
    if (!c) return;
    double pos = std::min(static_cast<double>(seconds) * c->frequency,
                          static_cast<double>(c->sampleFrames()));
    bool device = DeviceOf(s);
    if (s.playing && s.main.active && device) {
        // A jump with a short cross-fade instead of a click; still the same voice.
        StartMain(s, c, pos, device, s.main.serial);
    } else {
        s.main.pos = pos;
    }
}

void AudioSource::PlayOneShot(AudioClip* c, float volumeScale) {
    State& s = *state_;
    if (!c) {
        Debug::LogWarning("PlayOneShot was called with a null AudioClip");
        return;
    }
    if (!isActiveAndEnabled()) {
        Debug::LogWarning("Can not play a disabled audio source");
        return;
    }
    c->Prepare();
    Voice v;
    v.clip = c;
    v.gain = std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f;
    v.fade = 0;
    v.fadeTarget = 1;
    v.active = true;
    v.advancing = true;
    auto lock = LockOf(s.impl);
    SyncParams(s, Camera::main());
    if (s.impl) MakeRoom(*s.impl, c, nullptr);
    v.serial = NextSerial(s);
    // Growth (rare: only past the reserved count of overlapping sounds) happens here, on the
    // main thread, never in Mix.
    s.extras.push_back(v);
}

int AudioSource::activeOneShots() const {
    State& s = *state_;
    auto lock = LockOf(s.impl);
    return static_cast<int>(std::count_if(s.extras.begin(), s.extras.end(),
                                          [](const Voice& v) { return v.active && !v.tail; }));
}

bool AudioSource::sounding() const {
    State& s = *state_;
    auto lock = LockOf(s.impl);
    return s.main.active ||
           std::any_of(s.extras.begin(), s.extras.end(), [](const Voice& v) { return v.active; });
}

void AudioSource::PlayClipAtPoint(AudioClip* c, Vector3 position, float volume) {
    if (!c || !Scene::current()) return;
    GameObject* go = CreateGameObject("One shot audio");
    go->transform()->SetPosition(position);
    auto* src = go->AddComponent<AudioSource>();
    src->playOnAwake = false;
    src->clip = c;
    src->volume = volume;
    src->spatialBlend = 1.0f;
    src->state_->selfDestroy = true;
    src->Play();
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

// ---- mixer ---------------------------------------------------------------------------------

namespace {
/// Every mixer alive (main thread): freeing clips must silence all their voices first.
std::vector<AudioMixer*>& LiveMixers() {
    static std::vector<AudioMixer*> mixers;
    return mixers;
}
}  // namespace

AudioMixer::AudioMixer() : impl_(std::make_unique<Impl>()) {
    LiveMixers().push_back(this);
    impl_->sources.reserve(audio_detail::kSourceReserve);
    impl_->orphans.reserve(audio_detail::kOrphanCapacity);
}

AudioMixer::~AudioMixer() {
    // Waits for a device callback that is mixing this mixer; none starts afterwards.
    if (impl_->output) impl_->output->Attach(nullptr);
    LiveMixers().erase(std::find(LiveMixers().begin(), LiveMixers().end(), this));
    std::lock_guard lock(impl_->mutex);
    for (AudioSource::State* s : impl_->sources) {
        s->mixer = nullptr;
        s->impl = nullptr;
    }
}

AudioMixer* AudioMixer::current() {
    Engine* e = Engine::current();
    return e ? e->GetModule<AudioMixer>() : nullptr;
}

AudioMixer* AudioMixer::GetOrCreate() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (auto* m = e->GetModule<AudioMixer>()) return m;
    return e->CreateModule<AudioMixer>();
}

void AudioMixer::Register(AudioSource::State* s) {
    std::lock_guard lock(impl_->mutex);
    s->mixer = this;
    s->impl = impl_.get();
    impl_->sources.push_back(s);
}

void AudioMixer::Unregister(AudioSource::State* s) {
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->sources;
    auto it = std::find(list.begin(), list.end(), s);
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
    s->mixer = nullptr;
    s->impl = nullptr;
    if (!impl_->deviceDriven) return;
    // Let what is still sounding fade out instead of cutting it off mid-wave.
    float gl = s->wasSounding ? s->lastGl : s->gain * s->panL * impl_->master;
    float gr = s->wasSounding ? s->lastGr : s->gain * s->panR * impl_->master;
    auto keep = [&](const Voice& v, bool loop) {
        if (!v.audible() || impl_->orphans.size() >= audio_detail::kOrphanCapacity) return;
        audio_detail::Orphan o;
        o.v = v;
        o.v.fadeTarget = 0;
        o.v.after = After::Stop;
        o.gl = gl;
        o.gr = gr;
        o.pitch = s->pitch;
        o.loop = loop;
        impl_->orphans.push_back(o);
    };
    keep(s->main, s->loop);
    for (const Voice& v : s->extras) keep(v, false);
}

void AudioMixer::DropEveryVoice() {
    for (AudioMixer* m : LiveMixers()) m->DropAllVoices();
}

void AudioMixer::DropAllVoices() {
    std::lock_guard lock(impl_->mutex);
    for (AudioSource::State* s : impl_->sources) {
        if (s->main.active) {
            s->main.active = false;
            s->main.advancing = false;
            s->main.ended = true;  // the bookkeeping turns isPlaying off
        }
        s->main.clip = nullptr;
        s->extras.clear();
    }
    impl_->orphans.clear();
}

bool AudioMixer::deviceDriven() const {
    return impl_->deviceDriven;
}

void AudioMixer::SetDeviceDriven(bool on) {
    impl_->deviceDriven = on;
}

float AudioMixer::masterVolume() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->master;
}

void AudioMixer::SetMasterVolume(float v) {
    std::lock_guard lock(impl_->mutex);
    impl_->master = audio_detail::Clamp01(v);
}

int AudioMixer::activeVoices() const {
    std::lock_guard lock(impl_->mutex);
    int n = 0;
    for (const AudioSource::State* s : impl_->sources) {
        n += s->main.active && s->main.advancing;
        for (const Voice& v : s->extras) n += v.active && v.advancing;
    }
    for (const auto& o : impl_->orphans) n += o.v.active;
    return n;
}

int AudioMixer::voicesPerClip() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->voicesPerClip;
}

void AudioMixer::SetVoicesPerClip(int n) {
    std::lock_guard lock(impl_->mutex);
    impl_->voicesPerClip = std::clamp(n, 1, audio_detail::kMaxVoicesPerClip);
}

int AudioMixer::voicesOf(const AudioClip* clip) const {
    std::lock_guard lock(impl_->mutex);
    int n = 0;
    auto counts = [clip](const Voice& v) {
        return v.clip == clip && v.active && v.advancing && !v.tail && v.after != After::Stop;
    };
    for (const AudioSource::State* s : impl_->sources) {
        n += counts(s->main);
        for (const Voice& v : s->extras) n += counts(v);
    }
    return n;
}

void AudioMixer::Advance(float realDt) {
    {
        std::lock_guard lock(impl_->mutex);
        if (realDt > 0) {
            for (AudioSource::State* s : impl_->sources) {
                audio_detail::AdvanceVoice(s->main, realDt, s->pitch, s->loop);
                for (Voice& v : s->extras) audio_detail::AdvanceVoice(v, realDt, s->pitch, false);
            }
            impl_->orphans.clear();  // fade-out tails last 5 ms: over within any step
        }
    }
    Bookkeeping();
}

void AudioMixer::AdvanceAudio(float realDt) {
    AudioClip::CollectReads();
    if (!impl_->deviceDriven) {
        Advance(realDt);  // nothing is mixed, so no stream is decoded either
    } else {
        Bookkeeping();
        FeedStreams();
    }
}

void AudioMixer::FeedStreams() {
    std::vector<ClipStream*>& feeding = impl_->feeding;
    feeding.clear();
    {
        std::lock_guard lock(impl_->mutex);
        // Which streams voices play from, and the newest voice of each (the one its window
        // follows).
        auto lead = [&feeding](const Voice& v, bool loop) {
            if (!v.active || !v.clip || !v.clip->decoded()) return;
            ClipStream* st = v.clip->stream();
            if (!st) return;
            if (!st->seen) {
                st->seen = true;
                st->leaderSerial = 0;
                st->leaderFrame = -1;
                feeding.push_back(st);
            }
            // The newest start leads; a fading tail only when nothing else plays the clip.
            const std::uint64_t rank = 2 * v.serial + (v.tail ? 0 : 1);
            if (st->leaderFrame < 0 || rank >= st->leaderSerial) {
                st->leaderSerial = rank;
                st->leaderFrame =
                    std::clamp<std::int64_t>(static_cast<std::int64_t>(v.pos), 0,
                                             std::max<std::int64_t>(0, st->frames() - 1));
                st->loop = loop;
            }
        };
        for (AudioSource::State* s : impl_->sources) {
            lead(s->main, s->loop);
            for (const Voice& v : s->extras) lead(v, false);
        }
        for (const audio_detail::Orphan& o : impl_->orphans) lead(o.v, o.loop);
        // A leader outside its window starts the window again where it is.
        for (ClipStream* st : feeding) {
            const std::int64_t b = st->begin();
            const std::int64_t v = st->Virtual(st->leaderFrame, b, st->loop);
            if (v < b || v > st->end()) st->Restart(st->leaderFrame);
            st->need = std::numeric_limits<std::int64_t>::max();
        }
        // The lowest frame any voice may read: no fill overwrites it.
        auto need = [](const Voice& v, bool loop) {
            if (!v.active || !v.clip || !v.clip->decoded()) return;
            ClipStream* st = v.clip->stream();
            if (!st) return;
            const std::int64_t b = st->begin();
            const std::int64_t at = st->Virtual(static_cast<std::int64_t>(v.pos), b, loop);
            if (at >= b) st->need = std::min(st->need, at);
        };
        for (AudioSource::State* s : impl_->sources) {
            need(s->main, s->loop);
            for (const Voice& v : s->extras) need(v, false);
        }
        for (const audio_detail::Orphan& o : impl_->orphans) need(o.v, o.loop);
    }
    // Decoding takes the time; the device mixes meanwhile.
    for (ClipStream* st : feeding) {
        st->seen = false;
        const std::int64_t from =
            st->need == std::numeric_limits<std::int64_t>::max() ? st->begin() : st->need;
        const std::string warning = st->Fill(from + ClipStream::kCapacity - 2, st->loop);
        if (!warning.empty()) Debug::LogWarning("AudioClip stream: " + warning);
    }
}

void AudioMixer::Bookkeeping() {
    const Camera* cam = Camera::main();
    impl_->doomed.clear();
    {
        std::lock_guard lock(impl_->mutex);
        bool device = impl_->deviceDriven;
        for (AudioSource::State* s : impl_->sources) {
            AudioSource* o = s->owner;
            if ((s->playing || s->paused) && o->clip != s->main.clip) {
                // The game put another clip on the source: it is not the one that was started.
                audio_detail::FadeOut(s->main, device);
                s->playing = s->paused = false;
                s->startSeconds = 0;
            }
            if (s->main.ended) {
                s->main.ended = false;
                s->playing = s->paused = false;
                s->startSeconds = 0;
            }
            std::erase_if(s->extras, [](const Voice& v) { return !v.active; });
            SyncParams(*s, cam);
            if (s->selfDestroy && !s->destroyQueued && !s->playing && !s->paused &&
                !HasOneShots(*s) && o->gameObject()) {
                s->destroyQueued = true;
                impl_->doomed.emplace_back(o->gameObject());
            }
        }
    }
    // Outside the lock: destruction is deferred, but keep the device thread out of it anyway.
    for (const Ref<GameObject>& g : impl_->doomed)
        if (GameObject* go = g.get()) Destroy(go);
    impl_->doomed.clear();
}

void AudioMixer::Mix(float* out, int frames, int rate) {
    if (!out || frames <= 0) return;
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
    if (rate <= 0) return;
    const float rampFrames = std::max(1.0f, static_cast<float>(rate) * audio_detail::kRampSeconds);
    const float inv = 1.0f / static_cast<float>(frames);
    std::lock_guard lock(impl_->mutex);
    const float master = impl_->master;
    for (AudioSource::State* s : impl_->sources) {
        const float gl = s->gain * s->panL * master;
        const float gr = s->gain * s->panR * master;
        // Volume and pan changes glide over one callback instead of stepping.
        const float gl0 = s->wasSounding ? s->lastGl : gl;
        const float gr0 = s->wasSounding ? s->lastGr : gr;
        const float dgl = (gl - gl0) * inv, dgr = (gr - gr0) * inv;
        audio_detail::MixVoice(s->main, out, frames, rate, s->pitch, s->loop, gl0, dgl, gr0, dgr,
                               rampFrames);
        bool any = s->main.active;
        for (Voice& v : s->extras) {
            audio_detail::MixVoice(v, out, frames, rate, s->pitch, false, gl0, dgl, gr0, dgr,
                                   rampFrames);
            any = any || v.active;
        }
        s->lastGl = gl;
        s->lastGr = gr;
        s->wasSounding = any;
    }
    for (auto& o : impl_->orphans)
        audio_detail::MixVoice(o.v, out, frames, rate, o.pitch, o.loop, o.gl, 0, o.gr, 0,
                               rampFrames);
    std::erase_if(impl_->orphans, [](const audio_detail::Orphan& o) { return !o.v.active; });
    impl_->limiter.Process(out, frames, rate);
}

// ---- device output ------------------------------------------------------------------------

AudioOutput::~AudioOutput() {
    Attach(nullptr);
}

AudioMixer* AudioOutput::Follow() {
    AudioMixer* m = AudioMixer::current();
    if (m != mixer_) Attach(m);
    return m;
}

void AudioOutput::Attach(AudioMixer* m) {
    // mixer_ changes only here, on the main thread, so reading it unlocked here is safe.
    if (m == mixer_) return;
    if (m && m->impl_->output) m->impl_->output->Attach(nullptr);  // one output per mixer
    // Device-driven before the device first mixes it, so the clock never advances it too.
    if (m) m->SetDeviceDriven(true);
    AudioMixer* old = nullptr;
    {
        std::lock_guard lock(mutex_);
        old = mixer_;
        mixer_ = m;
    }
    // The lock was taken after any Render in progress: the old mixer is out of the device's
    // reach from here on.
    if (old) {
        old->impl_->output = nullptr;
        old->SetDeviceDriven(false);
    }
    if (m) m->impl_->output = this;
}

AudioMixer* AudioOutput::attached() const {
    return mixer_;
}

void AudioOutput::Render(float* out, int frames, int rate) {
    std::lock_guard lock(mutex_);
    if (mixer_) {
        mixer_->Mix(out, frames, rate);
    } else if (out && frames > 0) {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
    }
}

// ---- registration --------------------------------------------------------------------------

BB_REGISTER_TYPES(RegisterAudioTypes) {
    Registry::Component<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume, InRange(0, 1))
        .Field("pitch", &AudioSource::pitch, Positive(8))
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("mute", &AudioSource::mute)
        .Field("spatialBlend", &AudioSource::spatialBlend, InRange(0, 1));
}

}  // namespace eng
