/*
 * Checks playback state, clip loading and the mixer's output from a single thread. Tests that step
 * frames headless see playback move with real time. Tests that call `DeviceMixer` pull blocks
 * themselves with `Mix` and compare individual output samples; there the position moves in `Mix`,
 * while `Step` runs the audio step that picks up changed fields and reports ended clips to the
 * game. The order of `Play`, `Mix` and `Step` in those tests is therefore part of what they check.
 * `AudioLoadTest` adds a temporary data folder of small WAV files and restarts the engine on it.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/assets/wav.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace {

using eng::AudioClip;
using eng::AudioMixer;
using eng::AudioSource;

constexpr int kRate = 44100;
constexpr int kRampFrames = 221;  // 5 ms at 44.1 kHz, rounded up

class AudioTest : public testsupport::EngineTest {
  protected:
    // The clip cache is not tied to one engine, so it is emptied here; otherwise `Load` could hand
    // a test a clip that an earlier one had already read.
    AudioTest() { AudioClip::ClearCache(); }

    // The source starts silent unless told otherwise, so playback begins at a `Play` the test
    // makes itself. A null clip is allowed and gives a source that is useful for one-shots only.
    AudioSource* MakeSource(AudioClip* c, bool playOnAwake = false) {
        eng::GameObject* go = scene().CreateGameObject("speaker");
        auto* s = go->AddComponent<AudioSource>();
        s->playOnAwake = playOnAwake;
        s->clip = c;
        return s;
    }
    /// A mono clip whose every sample is `value`.
    static AudioClip* Constant(const std::string& name, float seconds, float value) {
        // `CreateSilent` sizes the sample buffer for the length asked for, so filling it in place
        // keeps the duration. Do this before the clip plays: the mixer reads the same samples.
        AudioClip* c = AudioClip::CreateSilent(name, seconds);
        std::fill(c->samples.begin(), c->samples.end(), value);
        return c;
    }
    // Hands the playback clock from the frame steps to `Mix`. Call it after `MakeSource`, because
    // the first source is what creates the mixer.
    AudioMixer& DeviceMixer() {
        AudioMixer* m = AudioMixer::current();
        EXPECT_NE(m, nullptr);
        m->SetDeviceDriven(true);
        return *m;
    }
    // Returns interleaved stereo: frame i is at `out[2 * i]` (left) and `out[2 * i + 1]` (right).
    // The buffer starts at 123, far outside the output range, so a sample that `Mix` failed to
    // write would show up in the checks.
    std::vector<float> Mix(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2, 123.0f);
        AudioMixer::current()->Mix(out.data(), frames, kRate);
        return out;
    }
    // The count runs from the start of the log or its last `Clear`, so expecting 1 again after a
    // repeated action proves that the repeat logged nothing.
    int Warnings(const std::string& fragment) const {
        return log.CountContaining(eng::LogLevel::Warning, fragment);
    }
};

// ---- playback state over real-time frames (headless) ---------------------------------------

TEST_F(AudioTest, MixerIsCreatedByTheFirstSource) {
    EXPECT_EQ(AudioMixer::current(), nullptr);
    // A source without a clip is enough to bring the mixer into being.
    MakeSource(nullptr);
    ASSERT_NE(AudioMixer::current(), nullptr);
    EXPECT_EQ(AudioMixer::GetOrCreate(), AudioMixer::current());
}

TEST_F(AudioTest, PlayPauseUnPauseStopFollowRealTime) {
    AudioSource* s = MakeSource(AudioClip::CreateSilent("one", 1.0f));
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    // A frame lasts 1/60 s, so 30 of them move the position by half a second. The tolerance of
    // 0.01 is less than one frame, so being a whole frame off fails.
    Step(30);
    EXPECT_NEAR(s->time(), 0.5f, 0.01f);

    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    Step(30);
    EXPECT_NEAR(s->time(), 0.5f, 0.01f);

    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    Step(15);
    EXPECT_NEAR(s->time(), 0.75f, 0.01f);

    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    s->UnPause();  // not paused: no effect
    EXPECT_FALSE(s->isPlaying());

    s->SetTime(0.25f);  // while stopped: where the next Play starts
    s->Play();
    EXPECT_NEAR(s->time(), 0.25f, 1e-4f);
    // Seeking while playing takes effect at once: five frames later the position is about 0.983,
    // still inside the clip, and two more bring it to about 1.017, past the end.
    s->SetTime(0.9f);
    Step(5);
    EXPECT_TRUE(s->isPlaying());
    Step(2);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, ClipEndsAfterItsLengthOfRealTimeWhateverTheTimeScale) {
    // If the clip followed game time, scale 0 would never end it and scale 3 would end it after 20
    // frames. On real time it is still playing after 58 frames (0.967 s) and over after 62 (1.033
    // s) at each scale.
    for (float scale : {1.0f, 0.0f, 3.0f}) {
        SCOPED_TRACE(scale);
        eng::Time::SetTimeScale(scale);
        AudioSource* s = MakeSource(AudioClip::CreateSilent("second", 1.0f));
        s->Play();
        Step(58);
        EXPECT_TRUE(s->isPlaying());
        Step(4);
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->time(), 0.0f);
    }
}

TEST_F(AudioTest, LoopingClipKeepsPlaying) {
    AudioSource* s = MakeSource(AudioClip::CreateSilent("half", 0.5f));
    s->loop = true;
    s->Play();
    // Long enough for four passes through the half-second clip and part of a fifth, so the
    // position has to wrap rather than grow.
    RunFor(2.1f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_GE(s->time(), 0.0f);
    EXPECT_LT(s->time(), 0.5f);
}

TEST_F(AudioTest, OneShotsOverlapEachOtherAndTheMainClip) {
    AudioClip* shot = AudioClip::CreateSilent("shot", 0.5f);
    AudioSource* s = MakeSource(AudioClip::CreateSilent("music", 2.0f));
    s->Play();
    s->PlayOneShot(shot);
    // Timeline in frames: the first shot runs from 0 to 30, the next two from 15 to 45. The checks
    // fall at 15 (three alive), 33 (two) and 48 (none), and 48 frames put the main clip at 0.8 s.
    Step(15);
    s->PlayOneShot(shot, 0.5f);
    s->PlayOneShot(shot);
    EXPECT_EQ(s->activeOneShots(), 3);
    EXPECT_TRUE(s->isPlaying());
    Step(18);  // the first one has ended
    EXPECT_EQ(s->activeOneShots(), 2);
    Step(15);
    EXPECT_EQ(s->activeOneShots(), 0);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.8f, 0.01f);

    AudioSource* quiet = MakeSource(nullptr);
    quiet->PlayOneShot(shot);
    EXPECT_FALSE(quiet->isPlaying());  // one-shots are not the main clip
    EXPECT_EQ(quiet->activeOneShots(), 1);
    quiet->PlayOneShot(nullptr);
    EXPECT_EQ(Warnings("PlayOneShot was called with a null AudioClip"), 1);
}

TEST_F(AudioTest, PlayClipAtPointRemovesItsObjectWhenTheClipEnds) {
    AudioSource::PlayClipAtPoint(nullptr, {0, 0, 0});
    EXPECT_EQ(scene().Find("One shot audio"), nullptr);

    AudioSource::PlayClipAtPoint(AudioClip::CreateSilent("blip", 0.25f), {1, 2, 0}, 0.7f);
    eng::GameObject* go = scene().Find("One shot audio");
    ASSERT_NE(go, nullptr);
    // The `Ref` turns false once the object is destroyed, which the raw pointer `go` cannot show;
    // after that moment `go` and `src` must not be used.
    eng::Ref<eng::GameObject> ref(go);
    EXPECT_FLOAT_EQ(go->transform()->position().x, 1.0f);
    EXPECT_FLOAT_EQ(go->transform()->position().y, 2.0f);
    auto* src = go->GetComponent<AudioSource>();
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->volume, 0.7f);
    EXPECT_FLOAT_EQ(src->spatialBlend, 1.0f);
    // 12 frames are 0.2 s, short of the clip's 0.25 s; six more make 0.3 s, and by then the object
    // must have gone.
    Step(12);
    EXPECT_TRUE(ref);
    Step(6);
    EXPECT_FALSE(ref);
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenEnabledAndDisablingStops) {
    eng::GameObject* go = scene().CreateGameObject("radio");
    // Deactivated before the component is added, so that play-on-awake cannot act until the clip
    // has been assigned.
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = AudioClip::CreateSilent("tune", 1.0f);
    EXPECT_FALSE(s->isPlaying());
    s->Play();  // inactive object: refused
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(Warnings("Can not play a disabled audio source"), 1);

    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    s->PlayOneShot(s->clip);
    // Disabling drops the one-shots along with the main clip, and enabling again starts only what
    // `playOnAwake` asks for.
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->activeOneShots(), 0);
    s->SetEnabled(true);
    EXPECT_TRUE(s->isPlaying());

    s->playOnAwake = false;
    s->SetEnabled(false);
    s->SetEnabled(true);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, PuttingAnotherClipOnAPlayingSourceStopsIt) {
    AudioSource* s = MakeSource(AudioClip::CreateSilent("a", 1.0f));
    s->Play();
    // `clip` is a plain field, so the swap is noticed at the next audio step; that is why a `Step`
    // comes before the check. The new clip does not start by itself.
    s->clip = AudioClip::CreateSilent("b", 1.0f);
    Step(1);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_TRUE(s->isPlaying());
}

// ---- loading -------------------------------------------------------------------------------

class AudioLoadTest : public AudioTest {
  protected:
    // Writes three one-second stereo files and one that has only the first letters of a WAV
    // header, then restarts the engine so that clip names resolve in this folder. The cache is
    // cleared last, so no clip from the previous folder answers to a name used here.
    AudioLoadTest() {
        std::filesystem::create_directories(data_.path() / "audio");
        eng::WavData wav;
        wav.sampleRate = 22050;
        wav.channels = 2;
        wav.samples.assign(22050 * 2, 0.25f);
        for (const char* name : {"beep", "beep_too", "boop"})
            EXPECT_EQ(eng::WriteWavFile((data_.path() / "audio" / name).string() + ".wav", wav),
                      "");
        std::ofstream((data_.path() / "audio" / "damaged.wav").string()) << "RIFF, but not really";
        eng::Engine::Options o;
        o.dataPath = data_.str();
        Restart(o);
        AudioClip::ClearCache();
    }
    // The data folder outlives engines: later tests must find the game's data again.
    ~AudioLoadTest() override { eng::Application::SetDataPath(previousData_); }
    // Initialised before the constructor body restarts the engine, so it holds the path from
    // before the switch. The destructor body puts that path back before `data_` is destroyed.
    std::string previousData_ = eng::Application::dataPath();
    testsupport::TempDir data_;
};

TEST_F(AudioLoadTest, LoadsAWavFromTheDataFolderOnce) {
    AudioClip* c = AudioClip::Load("beep");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "beep");
    EXPECT_EQ(c->frequency, 22050);
    EXPECT_EQ(c->channels, 2);
    EXPECT_EQ(c->sampleFrames(), 22050);
    EXPECT_NEAR(c->length(), 1.0f, 1e-6f);
    // `Load` knows the rate, channels and length, but the samples come only with `Decode` or a
    // first play. The tolerance below covers 16-bit storage, whose step is 1/32768, about 3e-5.
    c->Decode();
    ASSERT_EQ(c->samples.size(), 22050u * 2);
    EXPECT_NEAR(c->samples[7], 0.25f, 1e-4f);
    EXPECT_EQ(AudioClip::Load("beep"), c);
}

TEST_F(AudioLoadTest, AClipIsReadOnItsFirstPlayAndAClipThatNeverPlaysIsNeverRead) {
    AudioSource* music = MakeSource(AudioClip::Load("beep"));
    AudioSource* other = MakeSource(AudioClip::Load("beep_too"));
    AudioSource* sfx = MakeSource(nullptr);
    AudioClip* hit = AudioClip::Load("boop");
    for (AudioClip* c : {music->clip, other->clip, hit}) {
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(c->name);
        EXPECT_FALSE(c->decoded());
        EXPECT_TRUE(c->samples.empty());
        EXPECT_EQ(c->sampleFrames(), 22050);  // known from the checked file
    }
    // A source that cannot play reads nothing.
    music->SetEnabled(false);
    music->Play();
    EXPECT_FALSE(music->clip->decoded());
    music->SetEnabled(true);

    AudioMixer& mixer = DeviceMixer();
    music->Play();
    sfx->PlayOneShot(hit, 1.0f);
    EXPECT_TRUE(music->clip->decoded());
    EXPECT_TRUE(hit->decoded());
    EXPECT_FALSE(other->clip->decoded());
    EXPECT_EQ(music->clip->samples.size(), 22050u * 2);
    // Frame 1000 is well past the start ramp of 221 frames, so both clips are at full level there.
    // Their sum, 0.25 + 0.25, also shows that two different clips are not held back by the
    // per-clip voice limit.
    std::vector<float> out = Mix(2048);
    EXPECT_NEAR(out[2 * 1000], 0.5f, 1e-3f);  // both clips sound at 0.25 each
    EXPECT_EQ(mixer.activeVoices(), 2);
    EXPECT_EQ(Warnings("AudioClip"), 0);
}

TEST_F(AudioLoadTest, AClipCutShortAfterLoadingPlaysSilentAfterOneWarningNamingIt) {
    AudioSource* s = MakeSource(AudioClip::Load("beep"));
    ASSERT_NE(s->clip, nullptr);
    // The file was whole when `Load` checked it, so the damage can only be discovered when `Play`
    // reads the samples.
    std::filesystem::resize_file(data_.path() / "audio" / "beep.wav", 100);
    s->Play();
    EXPECT_EQ(Warnings("AudioClip \"beep\""), 1);
    EXPECT_EQ(Warnings("beep.wav"), 1);
    EXPECT_EQ(Warnings("cut short"), 1);
    EXPECT_EQ(s->clip->sampleFrames(), 0);
    Step(1);
    EXPECT_FALSE(s->isPlaying());
    // The failed read is remembered: playing again neither warns a second time nor brings the
    // sound back.
    s->Play();
    Step(1);
    EXPECT_EQ(Warnings("AudioClip"), 1);
}

TEST_F(AudioLoadTest, UnloadableClipGivesNullAndOneWarningNamingIt) {
    struct Case {
        const char* name;
        const char* mentions;
    };
    const Case cases[] = {
        {"no_such_clip_here", "no_such_clip_here.wav"},
        {"damaged", "damaged.wav"},
        {"../escape", "not a relative clip name"},
        {"/etc/passwd", "not a relative clip name"},
        {"", "not a relative clip name"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared for each case, so the counts below belong to this name alone.
        log.Clear();
        EXPECT_EQ(AudioClip::Load(k.name), nullptr);
        // The second call must give null as well without logging, so a failure is remembered just
        // as a loaded clip is.
        EXPECT_EQ(AudioClip::Load(k.name), nullptr);
        ASSERT_EQ(Warnings("AudioClip \"" + std::string(k.name) + "\""), 1);
        EXPECT_EQ(Warnings(k.mentions), 1);
    }
}

TEST_F(AudioLoadTest, DesignerFieldsHoldClipNames) {
    const eng::TypeInfo* type = eng::Registry::Find("AudioSource");
    ASSERT_NE(type, nullptr);
    AudioSource* s = MakeSource(nullptr);
    eng::LoadContext ctx("test.json", &scene());
    eng::ApplyFields(s, *type,
                     eng::Json{{"clip", "beep"},
                               {"volume", 0.5},
                               {"pitch", 1.5},
                               {"loop", true},
                               {"playOnAwake", false},
                               {"mute", true},
                               {"spatialBlend", 0.25}},
                     ctx);
    // Comparing pointers works because the cache gives the same clip for the same name.
    EXPECT_EQ(s->clip, AudioClip::Load("beep"));
    EXPECT_FLOAT_EQ(s->volume, 0.5f);
    EXPECT_FLOAT_EQ(s->pitch, 1.5f);
    EXPECT_TRUE(s->loop);
    EXPECT_FALSE(s->playOnAwake);
    EXPECT_TRUE(s->mute);
    EXPECT_FLOAT_EQ(s->spatialBlend, 0.25f);

    eng::ApplyFields(s, *type, eng::Json{{"clip", nullptr}}, ctx);
    EXPECT_EQ(s->clip, nullptr);
    // A name that cannot be loaded is treated as missing content and leaves the field null, while
    // a value of the wrong type, such as the number below, is a data error and throws.
    eng::ApplyFields(s, *type, eng::Json{{"clip", "not_there"}}, ctx);  // warns, stays silent
    EXPECT_EQ(s->clip, nullptr);
    EXPECT_THROW(eng::ApplyFields(s, *type, eng::Json{{"clip", 3}}, ctx), eng::DataError);

    std::vector<AudioClip*> list;
    // A null entry keeps its place in the list, so the indices still match those in the data.
    eng::FieldCodec<std::vector<AudioClip*>>::Read(eng::Json::array({"beep", nullptr}), list, ctx);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], AudioClip::Load("beep"));
    EXPECT_EQ(list[1], nullptr);
}

// ---- mixing (device-driven) ----------------------------------------------------------------

TEST_F(AudioTest, StartRampsUpFromNearZero) {
    AudioSource* s = MakeSource(Constant("full", 1.0f, 1.0f));
    DeviceMixer();
    s->Play();
    std::vector<float> out = Mix(512);
    // The ramp's first frame has a gain of about 1/220.5, or 0.0045, hence the bound of 0.01. By
    // frame 300 the ramp is over; the level is compared with `kThreshold` only, because the master
    // bus turns down a full-scale signal.
    EXPECT_LT(out[0], 0.01f);
    EXPECT_LT(out[1], 0.01f);
    for (int i = 1; i < 300; ++i) ASSERT_GE(out[2 * i], out[2 * i - 2]) << i;
    EXPECT_GT(out[2 * 300], AudioMixer::kThreshold);
    EXPECT_EQ(out[2 * 300], out[2 * 300 + 1]);  // a mono clip is centred
}

TEST_F(AudioTest, StopAndPauseRampDownAndUnPauseRampsUp) {
    enum class Op { Stop, Pause, Destroy };
    for (Op op : {Op::Stop, Op::Pause, Op::Destroy}) {
        SCOPED_TRACE(static_cast<int>(op));
        AudioSource* s = MakeSource(Constant("full", 1.0f, 1.0f));
        AudioMixer& m = DeviceMixer();
        s->Play();
        // 1024 frames carry the voice past its start ramp, so the fade that follows begins from
        // full level.
        Mix(1024);
        float before = s->time();
        if (op == Op::Stop) s->Stop();
        if (op == Op::Pause) s->Pause();
        if (op == Op::Destroy) eng::DestroyImmediate(s->gameObject());
        // After `DestroyImmediate` the pointer `s` is dangling, so each later use of it is guarded
        // by the operation.
        if (op != Op::Destroy) {
            EXPECT_FALSE(s->isPlaying());
        }
        std::vector<float> out = Mix(512);
        // The fade begins in the block after the call, even when the source itself no longer
        // exists: the first frame is still loud, and from frame `kRampFrames` on the output must
        // be exactly zero.
        EXPECT_GT(out[0], AudioMixer::kThreshold);
        for (int i = 1; i < 512; ++i) ASSERT_LE(out[2 * i], out[2 * i - 2]) << i;
        for (int i = kRampFrames; i < 512; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
        Step(1);
        EXPECT_EQ(m.activeVoices(), 0);
        if (op == Op::Pause) {
            // The margin of 0.006 s leaves room for the fade, 221 / 44100 or about 0.005 s.
            EXPECT_NEAR(s->time(), before, 0.006f);
            s->UnPause();
            EXPECT_TRUE(s->isPlaying());
            out = Mix(512);
            EXPECT_LT(out[0], 0.01f);
            EXPECT_GT(out[2 * 300], AudioMixer::kThreshold);
        }
        if (op != Op::Destroy) eng::DestroyImmediate(s->gameObject());
    }
}

TEST_F(AudioTest, SumIsLimitedBelowTheCeiling) {
    AudioSource* s = MakeSource(Constant("loud", 1.0f, 1.0f));
    AudioSource* neg = MakeSource(Constant("neg", 1.0f, -1.0f));
    // Cycles through NaN, infinity and a huge negative value, so that neighbouring samples are bad
    // in different ways. It is played only in the second half, mixed with ordinary voices.
    AudioClip* wild = AudioClip::CreateSilent("wild", 0.1f);
    for (size_t i = 0; i < wild->samples.size(); ++i)
        wild->samples[i] = i % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                           : i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                        : -1e30f;
    AudioSource* bad = MakeSource(wild);
    DeviceMixer();
    s->Play();
    // With the main clip this asks for seven full-scale voices; as many as the per-clip limit
    // allows add up to far more than the ceiling.
    for (int i = 0; i < 6; ++i) s->PlayOneShot(s->clip);
    std::vector<float> out = Mix(1024);
    float peak = 0;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LE(std::fabs(v), AudioMixer::kCeiling);
        peak = std::max(peak, v);
    }
    EXPECT_GT(peak, AudioMixer::kCeiling * 0.999f);  // loud, but turned down rather than wrapped

    s->Stop();
    neg->Play();
    for (int i = 0; i < 6; ++i) neg->PlayOneShot(neg->clip);
    bad->Play();
    out = Mix(2048);
    for (float v : out) {
        ASSERT_FALSE(std::isnan(v));
        ASSERT_LE(std::fabs(v), AudioMixer::kCeiling);
    }
}

TEST_F(AudioTest, ClipsAtAnotherRateAreResampledLinearly) {
    AudioClip* c = AudioClip::CreateSilent("half_rate", 1.0f);
    // Halving the rate and resizing to 22050 samples keeps the clip one second long. The samples
    // then alternate 0 and 0.5, so a frame halfway between two of them must come out as 0.25.
    c->frequency = 22050;
    c->samples.resize(22050);
    for (size_t k = 0; k < c->samples.size(); ++k) c->samples[k] = 0.5f * static_cast<float>(k % 2);
    AudioSource* s = MakeSource(c);
    DeviceMixer();
    s->Play();
    std::vector<float> out = Mix(2048);
    // Output frame i reads the clip at i / 2: frame 500, halfway to 501, then 501.
    EXPECT_NEAR(out[2 * 1000], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2 * 1001], 0.25f, 1e-4f);
    EXPECT_NEAR(out[2 * 1002], 0.5f, 1e-4f);
    EXPECT_NEAR(s->time(), 2048.0f / kRate, 1e-5f);

    s->pitch = 2.0f;
    Step(1);  // the audio step picks up field changes
    Mix(2048);
    // The first block covered 2048 output frames of clip time and the second, at pitch 2, twice as
    // much: 3 * 2048 / 44100, about 0.139 s.
    EXPECT_NEAR(s->time(), 3 * 2048.0f / kRate, 1e-4f);
}

TEST_F(AudioTest, VolumeMuteAndMasterScaleTheOutput) {
    struct Case {
        float volume, master;
        bool mute;
        float expected;
    };
    // The clip is 0.5 throughout, so the expected level is 0.5 * volume * master: 0.5 * 0.5 * 1 =
    // 0.25, then 0.5 * 1 * 0.25 = 0.125.
    const Case cases[] = {{0.5f, 1, false, 0.25f}, {1, 0.25f, false, 0.125f}, {1, 1, true, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        AudioSource* s = MakeSource(Constant("half", 1.0f, 0.5f));
        s->volume = k.volume;
        s->mute = k.mute;
        AudioMixer& m = DeviceMixer();
        m.SetMasterVolume(k.master);
        s->Play();
        std::vector<float> out = Mix(512);
        // Frame 400 lies beyond this voice's start ramp and also beyond the 221-frame fade of the
        // voice destroyed in the previous case.
        EXPECT_NEAR(out[2 * 400], k.expected, 1e-5f);
        EXPECT_NEAR(out[2 * 400 + 1], k.expected, 1e-5f);
        eng::DestroyImmediate(s->gameObject());
    }
}

TEST_F(AudioTest, WithADevicePlaybackAdvancesInMixAndEndsOnTheMainThread) {
    AudioSource* s = MakeSource(AudioClip::CreateSilent("dev", 0.5f));
    DeviceMixer();
    s->Play();
    // Sixty frames are twice the clip's length, yet nothing moves, because no block has been
    // mixed.
    Step(60);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    for (int i = 0; i < 22; ++i) Mix(1024);  // 22528 frames: past the 22050 of the clip
    EXPECT_TRUE(s->isPlaying());             // the game sees the end at its next audio step
    Step(1);
    EXPECT_FALSE(s->isPlaying());
}

// ---- voice limit and master bus ------------------------------------------------------------

TEST_F(AudioTest, AClipSoundsAtMostItsVoiceLimitAndTheOldestVoiceGivesWayWithoutAStep) {
    struct Case {
        const char* name;
        // Zero stands for "not set": `global` 0 leaves the mixer's default in place, and `perClip`
        // 0 leaves the choice to the mixer. In the last case the clip's own limit of 1 wins over
        // the mixer's 6.
        int global, perClip;
        bool device;
        int limit;
    };
    const Case cases[] = {
        {"default", 0, 0, true, AudioMixer::kDefaultVoicesPerClip},
        {"default, headless", 0, 0, false, AudioMixer::kDefaultVoicesPerClip},
        {"set by the game", 2, 0, true, 2},
        {"set on the clip", 6, 1, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AudioClip* hum = Constant("hum", 1.0f, 0.1f);
        hum->maxVoices = k.perClip;
        AudioSource* first = MakeSource(hum);
        AudioSource* shots = MakeSource(nullptr);
        AudioSource* other = MakeSource(Constant("other", 1.0f, 0.1f));
        AudioMixer& m = *AudioMixer::current();
        m.SetDeviceDriven(k.device);
        if (k.global > 0) m.SetVoicesPerClip(k.global);
        EXPECT_EQ(m.voicesPerClip(), k.global > 0 ? k.global : AudioMixer::kDefaultVoicesPerClip);
        std::vector<float> sound;
        // Plays one slice of time in either mode. With a device it is 256 frames, longer than the
        // 221-frame ramp, so each voice has finished ramping before the next one starts; the
        // blocks are joined so that jumps across their borders are seen too.
        auto render = [&] {
            if (!k.device) return Step(1);
            std::vector<float> block = Mix(256);
            sound.insert(sound.end(), block.begin(), block.end());
            Step(1);
        };
        other->Play();
        render();
        first->Play();  // the oldest voice of the clip
        render();
        // Starts at 1 because `first` already holds one voice; with a limit of 1 the loop adds
        // nothing.
        for (int i = 1; i < k.limit; ++i) {
            shots->PlayOneShot(hum);
            render();
        }
        EXPECT_EQ(m.voicesOf(hum), k.limit);
        EXPECT_TRUE(first->isPlaying());
        shots->PlayOneShot(hum);  // one past the limit: the main clip gives way
        render();
        // Checked again after the replacement: the new shot is heard and the main clip pays for
        // it, so the shots alone now fill the limit.
        EXPECT_EQ(m.voicesOf(hum), k.limit);
        EXPECT_FALSE(first->isPlaying());
        EXPECT_EQ(shots->activeOneShots(), k.limit);
        for (int i = 0; i < 6; ++i) {
            // Alternates between one shared source and temporary ones, showing that the limit
            // counts a clip's voices across sources.
            if (i % 2) {
                shots->PlayOneShot(hum);
            } else {
                AudioSource::PlayClipAtPoint(hum, {0, 0, 0});
            }
            render();
            EXPECT_EQ(m.voicesOf(hum), k.limit) << i;
        }
        EXPECT_EQ(m.voicesOf(other->clip), 1) << "another clip has its own count";
        EXPECT_TRUE(other->isPlaying());
        // A voice that gives way ramps down while its successor ramps up: no step in the sum.
        float jump = 0;
        // Looks at the left channel only. One voice of 0.1 ramping over about 220 frames changes
        // by some 0.00045 per frame, which is the bound below; a voice cut off without a fade
        // would jump by 0.1.
        for (size_t i = 2; i < sound.size(); i += 2)
            jump = std::max(jump, std::fabs(sound[i] - sound[i - 2]));
        if (k.device) {
            EXPECT_LE(jump, 0.1f / 220.0f + 1e-5f);
        }
        // A fresh engine brings a fresh mixer, so neither the voices nor the limit set in this
        // case reach the next one.
        Restart(eng::Engine::Options{});
    }
}

TEST_F(AudioTest, ASingleHitPassesTheMasterBusUnchanged) {
    AudioClip* hit = AudioClip::Load("brick_hit");
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->frequency, kRate);
    AudioSource* s = MakeSource(nullptr);
    DeviceMixer();
    // The first play also reads the samples, which the comparison below takes straight from the
    // clip.
    s->PlayOneShot(hit);
    const int n = hit->sampleFrames();
    std::vector<float> out = Mix(n + 64);
    // The clip's own samples under the 5 ms start ramp and end taper, and nothing else.
    const double ramp = kRate * 0.005;
    for (int i = 0; i < n; ++i) {
        // The two factors are the start ramp and the end taper: the first and the last frame both
        // get 1 / 220.5, and frames in the middle get 1. Input and output are compared at the same
        // index, so the master bus may not delay the sound either.
        const double env = std::min(1.0, (i + 1) / ramp) * std::min(1.0, (n - i) / ramp);
        const double expected = hit->samples[static_cast<size_t>(i) * hit->channels] * env;
        ASSERT_NEAR(out[2 * i], expected, 1e-6) << i;
        ASSERT_EQ(out[2 * i + 1], out[2 * i]) << i;
    }
    for (int i = n; i < n + 64; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
}

TEST_F(AudioTest, MasterBusHoldsALoudSumAtTheCeilingAndRecoversAfterIt) {
    AudioSource* s = MakeSource(nullptr);
    AudioMixer& m = DeviceMixer();
    // Raised above five, so that the per-clip limit cannot thin out the loud voices and lower the
    // sum.
    m.SetVoicesPerClip(8);
    AudioClip* loud = Constant("loud", 0.25f, 0.8f);
    AudioClip* quiet = Constant("quiet", 3.0f, -0.25f);
    for (int i = 0; i < 5; ++i) s->PlayOneShot(loud);  // a sum of 4
    s->PlayOneShot(quiet);
    // A quarter of a second is exactly the length of the loud clips, so this block ends on the
    // last frame of their taper. There they add only about 5 * 0.8 / 220.5 = 0.018 against the
    // quiet clip's -0.25, which is why the last sample must be negative.
    std::vector<float> out = Mix(kRate / 4);
    float peak = 0;
    for (float v : out) {
        ASSERT_LE(std::fabs(v), AudioMixer::kCeiling);
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, AudioMixer::kCeiling * 0.999f) << "turned down to the ceiling, not below";
    // While the five voices ramp in, the sum rises and so does the output: rounded towards the
    // ceiling, never flattened on it.
    for (int i = 1; i < 60; ++i) ASSERT_GT(out[2 * i], out[2 * i - 2]) << i;
    EXPECT_LT(out.back(), 0.0f) << "the quiet clip still sounds under the loud ones";
    // Two seconds after the loud clips end the gain is 1 again: the quiet clip as it is.
    out = Mix(2 * kRate);
    // Compared exactly: -0.25 has an exact float value, so the gain must have returned to
    // precisely 1 and not merely near it. At 2.25 s the three-second clip is not yet in its end
    // taper.
    EXPECT_EQ(out[out.size() - 2], -0.25f);
    EXPECT_EQ(out.back(), -0.25f);
}

TEST_F(AudioTest, MixOfNothingIsSilenceAndBadArgumentsAreHarmless) {
    MakeSource(nullptr);
    AudioMixer& m = DeviceMixer();
    std::vector<float> out = Mix(64);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // A null buffer or a count of zero frames gives `Mix` nothing to write, and the call has to
    // return normally.
    m.Mix(nullptr, 64, kRate);
    m.Mix(out.data(), 0, kRate);
    // Filled with 5 first, so the zeros checked below must have been written by the call with rate
    // 0: even when it cannot mix, `Mix` silences a valid buffer instead of leaving old contents in
    // it.
    std::fill(out.begin(), out.end(), 5.0f);
    m.Mix(out.data(), 64, 0);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

}  // namespace
