// The mixer pulled from a second thread exactly as a sound device's callback pulls it, while
// the main thread plays: under ThreadSanitizer any state the two threads share unguarded is
// reported, without needing a sound card.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "board/board_support.h"
#include "engine/audio/audio.h"
#include "engine/core/time.h"

namespace {

using eng::AudioClip;
using eng::AudioMixer;
using eng::AudioOutput;
using eng::AudioSource;

/// Calls `AudioOutput::Render` in a loop on its own thread until destroyed, as the device does.
class DeviceThread {
  public:
    static constexpr int kFrames = 256;
    static constexpr int kRate = 48000;

    explicit DeviceThread(AudioOutput& output)
        : thread_([this, &output] {
              std::vector<float> block(kFrames * 2);
              while (!stop_.load()) {
                  output.Render(block.data(), kFrames, kRate);
                  float peak = 0;
                  for (float v : block) peak = std::max(peak, std::fabs(v));
                  if (peak > peak_.load()) peak_.store(peak);
                  blocks_.fetch_add(1);
                  std::this_thread::yield();
              }
          }) {}
    ~DeviceThread() {
        stop_.store(true);
        thread_.join();
    }
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    /// Loudest sample rendered so far.
    float peak() const { return peak_.load(); }
    /// Returns once the thread has rendered `n` more blocks (false if it stalls for 30 s).
    bool WaitBlocks(long n) const {
        long until = blocks_.load() + n;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (blocks_.load() < until)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::yield();
        return true;
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<float> peak_{0};
    std::atomic<long> blocks_{0};
    std::thread thread_;
};

/// A module that does nothing: adding some makes the engine's module list grow.
class IdleModule : public eng::EngineModule {};

AudioClip* Tone(const std::string& name, float seconds) {
    AudioClip* c = AudioClip::CreateSilent(name, seconds);
    for (size_t i = 0; i < c->samples.size(); ++i)
        c->samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
    return c;
}

class AudioDeviceThreadTest : public testsupport::EngineTest {
  protected:
    AudioDeviceThreadTest() { AudioClip::ClearCache(); }
    ~AudioDeviceThreadTest() override { AudioClip::ClearCache(); }

    /// Steps frames the way the window host does: the output follows the mixer after each.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Step(1);
            output.Follow();
        }
    }
    AudioSource* Speaker(AudioClip* c, bool loop) {
        auto* s = scene().CreateGameObject("speaker")->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = c;
        s->loop = loop;
        return s;
    }

    AudioOutput output;
};

// Sources, one-shots, temporary sources, modules, whole engines and the clip cache come and
// go on the main thread while the device thread mixes without a pause.
TEST_F(AudioDeviceThreadTest, MainThreadChangesEverythingWhileTheDeviceMixes) {
    DeviceThread device(output);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        AudioClip* music = Tone("music", 2.0f);
        AudioClip* hit = Tone("hit", 0.05f);
        Frames(1);  // no mixer yet: the device renders silence
        AudioSource* bgm = Speaker(music, true);
        bgm->Play();
        Frames(1);
        ASSERT_NE(output.attached(), nullptr);
        EXPECT_TRUE(output.attached()->deviceDriven());
        ASSERT_TRUE(device.WaitBlocks(4));
        for (int i = 0; i < 20; ++i) {
            engine().CreateModule<IdleModule>();
            AudioSource* s = Speaker(hit, false);
            s->Play();
            s->PlayOneShot(hit, 0.5f);
            AudioSource::PlayClipAtPoint(hit, {static_cast<float>(i % 5) - 2, 0, 0});
            s->volume = 0.1f * static_cast<float>(i % 10);
            output.attached()->SetMasterVolume(i % 2 ? 1.0f : 0.5f);
            Frames(1);
            if (i % 3 == 0) eng::Destroy(s->gameObject());
            if (i % 7 == 0) bgm->Pause();
            if (i % 7 == 3) bgm->UnPause();
            if (i == 10) bgm->SetTime(0.5f);
            (void)bgm->time();
            (void)bgm->activeOneShots();
            (void)output.attached()->activeVoices();
        }
        Frames(10);
        ASSERT_TRUE(device.WaitBlocks(4));
        if (round == 1) {
            AudioClip::ClearCache();  // voices go first, then the clips
            Frames(2);
        }
        // The engine and its mixer go away while the device keeps pulling.
        Restart(eng::Engine::Options{});
        output.Follow();
        EXPECT_EQ(output.attached(), nullptr);
        ASSERT_TRUE(device.WaitBlocks(4));
    }
    EXPECT_GT(device.peak(), 0.05f);
    EXPECT_LE(device.peak(), 1.0f);
}

/// The game scene with its mixer made before the scene, as the window host does, so the
/// music starts on the first frame; a few shots make the board's sounds.
class GameWithDeviceThreadTest : public boardtest::GameSceneTest {
  protected:
    void SetUp() override {
        AudioMixer::GetOrCreate();
        output.Follow();
        device = std::make_unique<DeviceThread>(output);
        boardtest::GameSceneTest::SetUp();
    }
    void TearDown() override {
        boardtest::GameSceneTest::TearDown();
        device.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Step(1);
            output.Follow();
        }
    }

    AudioOutput output;
    std::unique_ptr<DeviceThread> device;
};

TEST_F(GameWithDeviceThreadTest, GamePlaysWhileTheDeviceMixes) {
    Frames(30);
    ASSERT_TRUE(device->WaitBlocks(4));
    for (int shot = 0; shot < 3; ++shot) {
        ASSERT_TRUE(RunUntil([&] { return Open(); }, 60));
        eng::Vector3 p = LaunchPoint();
        ShootAt({p.x + 0.5f * static_cast<float>(shot - 1), p.y + 3, p.z});
        output.Follow();
        Frames(60);
    }
    ASSERT_TRUE(device->WaitBlocks(4));
    EXPECT_EQ(output.attached(), AudioMixer::current());
    EXPECT_GT(device->peak(), 0.0f);  // the music was heard
}

}  // namespace
