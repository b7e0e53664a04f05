// Reading a long clip's samples on a thread of its own in a window engine: the voice waits
// silent at its start until the samples are there, a file cut short is reported once from the
// main thread, and clips and engines may go while a read runs. A device thread mixes meanwhile,
// so ThreadSanitizer sees every access the read shares with the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/wav.h"
#include "engine/audio/audio.h"
#include "support/engine_fixture.h"

namespace {

using eng::AudioClip;
using eng::AudioMixer;
using eng::AudioSource;

constexpr int kRate = 22050;
constexpr int kSeconds = 3;  // longer than AudioClip::kBackgroundReadSeconds

/// The test's clip: sample `f` of either channel is `Value(f)`, below 0.4 (under the master
/// bus's threshold, so the mix gives it back unchanged).
float Value(int frame) {
    return static_cast<float>(3000 + 10 * (frame % 1000)) / 32768.0f;  // exact in 16 bits
}

/// Waits (in real time, up to 30 s) until `done` holds.
template <class F>
bool WaitFor(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ClipReadTest : public testsupport::EngineTest {
  protected:
    ClipReadTest() {
        std::filesystem::create_directories(data_.path() / "audio");
        eng::WavData wav;
        wav.sampleRate = kRate;
        wav.channels = 2;
        for (int f = 0; f < kRate * kSeconds; ++f)
            wav.samples.insert(wav.samples.end(), 2, Value(f));
        for (const char* name : {"song", "song_too"})
            EXPECT_EQ(eng::WriteWavFile(File(name), wav), "");
        Window(true);
    }
    ~ClipReadTest() override {
        AudioClip::ClearCache();
        eng::Application::SetDataPath(previousData_);
    }
    /// A new engine on the test's data folder, a window one (`headless` false) or not.
    void Window(bool window) {
        AudioClip::ClearCache();
        eng::Engine::Options o;
        o.headless = !window;
        o.dataPath = data_.str();
        Restart(o);
    }
    std::string File(const std::string& name) const {
        return (data_.path() / "audio" / (name + ".wav")).string();
    }
    AudioSource* Speaker(AudioClip* c) {
        auto* s = scene().CreateGameObject("speaker")->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = c;
        return s;
    }
    int Warnings(const std::string& fragment) const {
        return log.CountContaining(eng::LogLevel::Warning, fragment);
    }

    std::string previousData_ = eng::Application::dataPath();
    testsupport::TempDir data_;
};

TEST_F(ClipReadTest, ALongClipIsReadOnAThreadAndItsVoiceStartsFromItsBeginningOnceRead) {
    AudioClip* song = AudioClip::Load("song");
    AudioClip* hit = AudioClip::CreateSilent("hit", 0.1f);
    ASSERT_NE(song, nullptr);
    AudioSource* s = Speaker(song);
    AudioMixer& mixer = *AudioMixer::current();
    mixer.SetDeviceDriven(true);
    s->Play();
    s->PlayOneShot(hit);  // short clips are read (here: made) at once, as before
    EXPECT_TRUE(song->reading());
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(song->sampleFrames(), kRate * kSeconds);  // known from the checked file

    // Blocks mixed before the samples are there are silent and leave the voice at its start;
    // the first one after begins with the clip's first frame, ramped in as any start is.
    std::vector<float> out(2 * 512);
    bool ready = false;
    ASSERT_TRUE(WaitFor([&] {
        ready = song->decoded();
        mixer.Mix(out.data(), 512, kRate);
        if (!ready) {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
        }
        return ready;
    }));
    EXPECT_GT(out[2 * 1], 0.0f);
    EXPECT_LT(out[2 * 1], Value(1));  // ramping in
    for (int f = 200; f < 512; f += 50) EXPECT_FLOAT_EQ(out[2 * f + 1], Value(f)) << f;
    EXPECT_NEAR(s->time(), 512.0f / kRate, 1e-4f);

    // The main thread takes the read's outcome in the next audio step.
    EXPECT_TRUE(song->reading());
    Step(1);
    EXPECT_FALSE(song->reading());
    EXPECT_EQ(song->samples.size(), 2u * kRate * kSeconds);
    EXPECT_EQ(Warnings("AudioClip"), 0);
}

TEST_F(ClipReadTest, AHeadlessEngineReadsALongClipAtOnce) {
    Window(false);
    AudioSource* s = Speaker(AudioClip::Load("song"));
    s->Play();
    EXPECT_FALSE(s->clip->reading());
    EXPECT_TRUE(s->clip->decoded());
    EXPECT_FLOAT_EQ(s->clip->samples[2 * 7], Value(7));
}

TEST_F(ClipReadTest, ALongClipCutShortIsSilentAfterOneWarningFromTheMainThreadAtTheNextStep) {
    AudioSource* s = Speaker(AudioClip::Load("song"));
    std::filesystem::resize_file(File("song"), 1000);
    s->Play();
    ASSERT_TRUE(WaitFor([&] { return s->clip->decoded(); }));
    EXPECT_EQ(s->clip->sampleFrames(), 0);
    EXPECT_EQ(Warnings("AudioClip"), 0);  // the reading thread never logs
    Step(1);
    EXPECT_EQ(Warnings("AudioClip \"song\""), 1);
    EXPECT_EQ(Warnings("song.wav"), 1);
    EXPECT_EQ(Warnings("cut short"), 1);
    Step(1);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    Step(2);
    EXPECT_EQ(Warnings("AudioClip"), 1);
}

TEST_F(ClipReadTest, DecodeWaitsForTheRead) {
    AudioSource* s = Speaker(AudioClip::Load("song"));
    s->Play();
    s->clip->Decode();
    EXPECT_FALSE(s->clip->reading());
    EXPECT_TRUE(s->clip->decoded());
    EXPECT_FLOAT_EQ(s->clip->samples[2 * 999 + 1], Value(999));
}

/// Calls `AudioOutput::Render` in a loop on its own thread until destroyed, as a device does.
class Device {
  public:
    explicit Device(eng::AudioOutput& output)
        : thread_([this, &output] {
              std::vector<float> block(2 * 256);
              while (!stop_.load()) {
                  output.Render(block.data(), 256, 48000);
                  for (float v : block)
                      if (v != 0) heard_.store(true);
                  std::this_thread::yield();
              }
          }) {}
    ~Device() {
        stop_.store(true);
        thread_.join();
    }
    bool heard() const { return heard_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> heard_{false};
    std::thread thread_;
};

// Clips, the cache and whole engines go while reads run and a device mixes; nothing is read
// after it is freed (AddressSanitizer) or shared unguarded (ThreadSanitizer).
TEST_F(ClipReadTest, ClipsAndEnginesMayGoWhileTheirReadsRun) {
    eng::AudioOutput output;
    Device device(output);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        AudioSource* a = Speaker(AudioClip::Load("song"));
        a->loop = true;
        a->Play();
        Speaker(AudioClip::Load("song_too"))->Play();
        output.Follow();
        if (round == 0) {
            // Heard once read, through the device.
            ASSERT_TRUE(WaitFor([&] {
                Step(1);
                return device.heard();
            }));
        }
        if (round % 2 == 0) {
            AudioClip::ClearCache();  // the reads are stopped and waited for, the clips freed
        } else {
            eng::Engine::Options o;
            o.headless = false;
            o.dataPath = data_.str();
            Restart(o);  // the engine goes; the reads run on
            output.Follow();
            AudioClip::ClearCache();
        }
        Window(true);
        output.Follow();
    }
    EXPECT_EQ(Warnings("AudioClip"), 0);
}

}  // namespace
