// Ogg Vorbis clips: the decoder gives back what was encoded, in pieces as whole; a long clip
// plays through the mixer from its stream, frame for frame as its whole decoding, and never
// sits whole in memory; damaged bytes give one warning naming the file and no crash; a clip
// whose file comes late waits silent and starts when the file arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/ogg.h"
#include "engine/audio/audio.h"
#include "engine/audio/clip_stream.h"
#include "support/engine_fixture.h"
#include "tools/vorbis/encode.h"

namespace {

using eng::AudioClip;
using eng::AudioMixer;
using eng::AudioSource;

constexpr int kRate = 22050;
constexpr int kFrames = 3 * kRate;  // longer than the stream's ring

/// A stereo clip of two tones below the master bus's threshold (so the mix gives them back
/// unchanged), the right channel an octave above the left.
eng::WavData Tones(int frames = kFrames) {
    eng::WavData wav;
    wav.sampleRate = kRate;
    wav.channels = 2;
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        wav.samples.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t)));
        wav.samples.push_back(static_cast<float>(0.2 * std::sin(2 * M_PI * 660 * t)));
    }
    return wav;
}

std::vector<std::uint8_t> Encoded(const eng::WavData& wav) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(tools::EncodeVorbis(wav, 0.4f, bytes), "");
    return bytes;
}

float Peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

TEST(OggTest, ADecodedClipHasTheShapePeakAndSoundOfTheEncodedOne) {
    const eng::WavData wav = Tones();
    const eng::WavReadResult r = eng::DecodeOgg(Encoded(wav), kFrames);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.wav->sampleRate, kRate);
    EXPECT_EQ(r.wav->channels, 2);
    ASSERT_EQ(r.wav->samples.size(), wav.samples.size());
    EXPECT_NEAR(20 * std::log10(Peak(r.wav->samples) / Peak(wav.samples)), 0.0, 0.3);
    // What the ear hears: the difference stays 30 dB under the signal.
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        signal += wav.samples[i] * wav.samples[i];
        const double d = r.wav->samples[i] - wav.samples[i];
        noise += d * d;
    }
    EXPECT_GT(10 * std::log10(signal / noise), 30.0);
    EXPECT_FALSE(eng::DecodeOgg(Encoded(wav), kFrames - 1).ok());  // longer than asked for
}

TEST(OggTest, PiecesAndSeeksGiveTheFramesOfTheWholeDecoding) {
    const std::vector<std::uint8_t> bytes = Encoded(Tones());
    const std::vector<float> whole = eng::DecodeOgg(bytes, kFrames).wav->samples;
    std::string error;
    auto reader = eng::OggReader::OpenMemory(bytes, error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<float> pieces;
    std::vector<float> piece(2 * 1000);
    while (std::size_t n = reader->Read(piece.data(), 1000, error)) {
        pieces.insert(pieces.end(), piece.begin(), piece.begin() + static_cast<long>(2 * n));
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(pieces, whole);
    for (std::int64_t at : {std::int64_t{0}, std::int64_t{12345}, std::int64_t{kFrames - 10}}) {
        ASSERT_TRUE(reader->Seek(at, error)) << error;
        ASSERT_EQ(reader->Read(piece.data(), 10, error), 10u);
        for (int i = 0; i < 20; ++i)
            EXPECT_FLOAT_EQ(piece[i], whole[static_cast<std::size_t>(2 * at + i)]) << at;
    }
}

TEST(OggTest, BadBytesGiveAnErrorAndNoClip) {
    std::vector<std::uint8_t> good = Encoded(Tones(4000));
    std::vector<std::uint8_t> headerCut(good.begin(), good.begin() + 200);
    std::vector<std::uint8_t> notOgg(5000, 0x4F);
    std::vector<std::uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    for (const auto& bytes : {std::vector<std::uint8_t>{}, headerCut, notOgg, wrongMagic}) {
        const eng::WavReadResult r = eng::DecodeOgg(bytes, kFrames);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error, "");
    }
}

class OggClipTest : public testsupport::EngineTest {
  protected:
    OggClipTest() {
        std::filesystem::create_directories(data_.path() / "audio");
        AudioClip::ClearCache();
        eng::Engine::Options o;
        o.dataPath = data_.str();
        Restart(o);
    }
    ~OggClipTest() override {
        AudioClip::ClearCache();
        eng::Application::SetDataPath(previousData_);
    }
    std::string File(const std::string& name) const {
        return (data_.path() / "audio" / (name + ".ogg")).string();
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    AudioSource* Speaker(AudioClip* c) {
        auto* s = scene().CreateGameObject("speaker")->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = c;
        return s;
    }
    /// Frames as a device pulls them at the clip's rate, with an audio step (the decoding) after
    /// every 735 of them, as frames at 30 per second would.
    std::vector<float> Play(int frames) {
        std::vector<float> out(2 * static_cast<std::size_t>(frames));
        for (int at = 0; at < frames; at += 735) {
            Step(1);
            AudioMixer::current()->Mix(out.data() + 2 * at, std::min(735, frames - at), kRate);
        }
        return out;
    }
    int Warnings(const std::string& fragment) const {
        return log.CountContaining(eng::LogLevel::Warning, fragment);
    }

    std::string previousData_ = eng::Application::dataPath();
    testsupport::TempDir data_;
};

TEST_F(OggClipTest, ALongClipPlaysFromItsStreamAsItsWholeDecodingWithoutHoldingIt) {
    const std::vector<std::uint8_t> bytes = Encoded(Tones());
    Write("song", bytes);
    const std::vector<float> whole = eng::DecodeOgg(bytes, kFrames).wav->samples;
    AudioClip* song = AudioClip::Load("song");
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->streamed());
    EXPECT_EQ(song->sampleFrames(), kFrames);
    EXPECT_EQ(song->frequency, kRate);
    AudioSource* s = Speaker(song);
    AudioMixer::current()->SetDeviceDriven(true);
    s->Play();
    const std::vector<float> out = Play(kFrames + 2000);
    // Past the 5 ms ramp and before the last 5 ms taper, the clip frame for frame.
    int differ = 0;
    for (int f = 200; f < kFrames - 200; ++f) {
        differ += std::fabs(out[2 * f] - whole[2 * f]) > 1e-6f ||
                  std::fabs(out[2 * f + 1] - whole[2 * f + 1]) > 1e-6f;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(song->samples.empty());
    EXPECT_LT(eng::audio_detail::ClipStream::kCapacity, kFrames);
    Step(1);
    EXPECT_FALSE(s->isPlaying());  // it ended, as a clip in memory ends
    EXPECT_EQ(Warnings("AudioClip"), 0);
}

TEST_F(OggClipTest, ALoopingStreamedClipGoesOnIntoItsStartAndAJumpRestartsTheStream) {
    const std::vector<std::uint8_t> bytes = Encoded(Tones());
    Write("song", bytes);
    const std::vector<float> whole = eng::DecodeOgg(bytes, kFrames).wav->samples;
    AudioSource* s = Speaker(AudioClip::Load("song"));
    s->loop = true;
    AudioMixer::current()->SetDeviceDriven(true);
    s->Play();
    const std::vector<float> out = Play(kFrames + 5000);
    for (int f = kFrames + 10; f < kFrames + 5000; f += 97)
        EXPECT_NEAR(out[2 * f], whole[2 * (f - kFrames)], 1e-6f) << f;
    // A jump far from the window: a gap of at most a step, then the clip from there.
    s->SetTime(2.0f);
    const std::vector<float> after = Play(8000);
    for (int f = 1500; f < 8000; f += 97)
        EXPECT_NEAR(after[2 * f], whole[2 * (2 * kRate + f)], 0.05f) << f;
    EXPECT_TRUE(s->isPlaying());
}

// A device thread mixes while the main thread decodes, as in a window: ThreadSanitizer sees every
// access the stream shares between the two, and what the device hears is the clip.
TEST_F(OggClipTest, ADeviceThreadMixesTheStreamWhileTheMainThreadDecodes) {
    const std::vector<std::uint8_t> bytes = Encoded(Tones());
    Write("song", bytes);
    AudioSource* s = Speaker(AudioClip::Load("song"));
    s->loop = true;
    AudioMixer& mixer = *AudioMixer::current();
    mixer.SetDeviceDriven(true);
    s->Play();
    Step(1);
    std::atomic<bool> stop{false};
    std::atomic<int> loud{0};
    std::thread device([&] {
        std::vector<float> out(2 * 256);
        while (!stop.load()) {
            mixer.Mix(out.data(), 256, kRate);
            if (std::any_of(out.begin(), out.end(), [](float v) { return std::fabs(v) > 0.05f; }))
                loud.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 300; ++i) {
        Step(1);
        if (i == 150) s->SetTime(1.0f);  // a jump while the device mixes
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    device.join();
    EXPECT_GT(loud.load(), 0);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(Warnings("AudioClip"), 0);
}

TEST_F(OggClipTest, DamagedBytesGiveOneWarningNamingTheFileAndNoCrash) {
    const std::vector<std::uint8_t> good = Encoded(Tones());
    // Headers damaged: no clip. Data damaged inside: the clip plays, the rest of it silent
    // after one warning at most (libvorbisfile may also step over a damaged page).
    std::vector<std::uint8_t> header = good;
    for (std::size_t i = 40; i < 120; ++i) header[i] ^= 0x5A;
    std::vector<std::uint8_t> inside = good;
    for (std::size_t i = good.size() / 2; i < good.size() / 2 + 3000; ++i) inside[i] ^= 0xA5;
    Write("header", header);
    Write("inside", inside);
    EXPECT_EQ(AudioClip::Load("header"), nullptr);
    EXPECT_EQ(Warnings("header.ogg"), 1);
    AudioClip* clip = AudioClip::Load("inside");
    ASSERT_NE(clip, nullptr);
    AudioSource* s = Speaker(clip);
    AudioMixer::current()->SetDeviceDriven(true);
    s->Play();
    const std::vector<float> out = Play(kFrames + 2000);
    EXPECT_LE(Warnings("inside.ogg"), 1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v) <= 1; }));
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(OggClipTest, AClipWhoseFileComesLateWaitsSilentAndStartsWhenItArrives) {
    AudioClip::ExpectLateFiles(true);
    AudioClip* song = AudioClip::Load("song");
    AudioClip* never = AudioClip::Load("never");
    ASSERT_NE(song, nullptr);
    ASSERT_NE(never, nullptr);
    EXPECT_TRUE(song->awaiting());
    EXPECT_EQ(Warnings("AudioClip"), 0);
    AudioSource* s = Speaker(song);
    AudioSource* t = Speaker(never);
    AudioMixer::current()->SetDeviceDriven(true);
    s->Play();
    t->Play();
    std::vector<float> out = Play(5000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.0f, 1e-6f);  // waiting at its start

    const std::vector<std::uint8_t> bytes = Encoded(Tones());
    Write("song", bytes);
    AudioClip::LateFilesArrived();
    EXPECT_FALSE(song->awaiting());
    EXPECT_EQ(Warnings("\"never\""), 1);
    const std::vector<float> whole = eng::DecodeOgg(bytes, kFrames).wav->samples;
    out = Play(5000);
    for (int f = 1000; f < 5000; f += 97) EXPECT_NEAR(out[2 * f], whole[2 * f], 1e-6f) << f;
    Step(1);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FALSE(t->isPlaying());  // its file never came: it ended, silent
}

}  // namespace
