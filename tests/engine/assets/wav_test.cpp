/*
 * Checks WAV encoding and decoding in memory, and WAV reading and writing on disk. Small helpers
 * assemble RIFF bytes by hand, so the decoder meets layouts and faults chosen by the test as well
 * as the encoder's own output. One table of malformed inputs serves both the in-memory decoder and
 * the open-then-read file path, which must report the same errors as reading the file whole. Tests
 * that touch the disk work in a temporary folder that is removed when the test's scope ends.
 */
#include "engine/assets/wav.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as RIFF requires whatever the host's byte order: 0x1234 is stored as 34 12.
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// Copies exactly four characters, so the tag must have at least four; that is why "fmt " carries a
// trailing space.
void PutTag(Bytes& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

// The size field holds the unpadded length, while an odd body is followed by one zero byte so the
// next chunk starts at an even offset. A 3-byte body declares 3 and takes 8 + 3 + 1 = 12 bytes.
void PutChunk(Bytes& b, const char* tag, const Bytes& body) {
    PutTag(b, tag);
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) b.push_back(0);
}

// Builds the 16-byte basic fmt body. Byte rate and block align are derived from the arguments, so
// they agree with each other: 44100 Hz, 2 channels and 16 bits give 176400 and 4. Tests that need
// an inconsistent header patch the result afterwards.
Bytes FmtBody(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
              std::uint16_t bits) {
    Bytes f;
    Put16(f, format);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(f, bits);
    return f;
}

// A RIFF/WAVE file made of the given chunks, in order.
Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
    Bytes body;
    for (const auto& [tag, data] : chunks) PutChunk(body, tag, data);
    Bytes b;
    PutTag(b, "RIFF");
    // The RIFF size leaves out its own 8-byte header but counts the "WAVE" tag, hence the extra 4.
    Put32(b, static_cast<std::uint32_t>(body.size() + 4));
    PutTag(b, "WAVE");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(WavTest, RoundTripKeepsFormatAndSamplesWithinOneStep) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        eng::WavData in;
        in.sampleRate = 22050;
        in.channels = channels;
        // Scaling by the channel count keeps the frame count at 1000 for both mono and stereo.
        for (int i = 0; i < 1000 * channels; ++i) {
            in.samples.push_back(static_cast<float>(std::sin(i * 0.05) * 0.9));
        }
        // Both ends of the range are forced in because the sine only reaches 0.9, and full scale
        // is where conversion to 16 bits could overflow or wrap.
        in.samples[0] = 1.0f;
        in.samples[1] = -1.0f;

        Bytes bytes;
        ASSERT_EQ(eng::EncodeWav(in, bytes), "");
        // 44 is the 12-byte RIFF header, the 8 + 16 byte fmt chunk and the 8-byte data chunk
        // header; each sample then takes 2 bytes.
        EXPECT_EQ(bytes.size(), 44u + in.samples.size() * 2);
        const eng::WavReadResult out = eng::DecodeWav(bytes);
        ASSERT_TRUE(out) << out.error;
        EXPECT_EQ(out.wav->sampleRate, 22050);
        EXPECT_EQ(out.wav->channels, channels);
        EXPECT_EQ(out.wav->frameCount(), 1000u);
        ASSERT_EQ(out.wav->samples.size(), in.samples.size());
        for (std::size_t i = 0; i < in.samples.size(); ++i) {
            ASSERT_NEAR(out.wav->samples[i], in.samples[i], 1.0 / 32768.0) << i;
        }
    }
}

TEST(WavTest, EncodeClampsOutOfRangeAndNan) {
    eng::WavData in;
    // Values beyond full scale must land on the nearest end rather than wrap, and NaN must become
    // exact silence.
    in.samples = {2.0f, -3.0f, NAN, 0.5f};
    Bytes bytes;
    ASSERT_EQ(eng::EncodeWav(in, bytes), "");
    const auto out = eng::DecodeWav(bytes);
    ASSERT_TRUE(out) << out.error;
    EXPECT_NEAR(out.wav->samples[0], 1.0f, 1e-4);
    EXPECT_NEAR(out.wav->samples[1], -1.0f, 1e-4);
    EXPECT_EQ(out.wav->samples[2], 0.0f);
    EXPECT_NEAR(out.wav->samples[3], 0.5f, 1e-4);
}

TEST(WavTest, EncodeRejectsInvalidData) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        std::size_t samples;
        const char* fragment;
    };
    // Every row breaks one rule. In the last one the rate and channel count are valid, but 3
    // samples cannot be split into stereo frames.
    const Case cases[] = {
        {"no channels", 44100, 0, 4, "channel count 0"},
        {"three channels", 44100, 3, 6, "channel count 3"},
        {"zero rate", 0, 1, 4, "sample rate 0"},
        {"partial frame", 44100, 2, 3, "whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::WavData in;
        in.sampleRate = c.rate;
        in.channels = c.channels;
        in.samples.assign(c.samples, 0.0f);
        // Starts non-empty so that the check below proves a failed encode clears the caller's
        // buffer.
        Bytes bytes{1, 2, 3};
        const std::string err = eng::EncodeWav(in, bytes);
        EXPECT_NE(err.find(c.fragment), std::string::npos) << err;
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(WavTest, DecodesEightBitStereoAndSkipsUnknownChunks) {
    // Odd-sized unknown chunk before fmt (padded), PCM 8-bit stereo at an unusual rate.
    const Bytes wav = Riff({{"LIST", Bytes{'a', 'b', 'c'}},
                            {"fmt ", FmtBody(1, 2, 11025, 8)},
                            {"data", Bytes{128, 0, 255, 192}}});
    const auto out = eng::DecodeWav(wav);
    ASSERT_TRUE(out) << out.error;
    EXPECT_EQ(out.wav->sampleRate, 11025);
    EXPECT_EQ(out.wav->channels, 2);
    ASSERT_EQ(out.wav->samples.size(), 4u);
    // 8-bit WAV samples are unsigned with silence at 128, so a value is (byte - 128) / 128: 0
    // gives -1, 255 gives 127/128 and 192 gives 0.5.
    EXPECT_FLOAT_EQ(out.wav->samples[0], 0.0f);
    EXPECT_FLOAT_EQ(out.wav->samples[1], -1.0f);
    EXPECT_FLOAT_EQ(out.wav->samples[2], 127.0f / 128.0f);
    EXPECT_FLOAT_EQ(out.wav->samples[3], 0.5f);
}

TEST(WavTest, DecodesExtensiblePcmAndEmptyData) {
    // Format 0xFFFE means the real format code sits in the sub-format field of an extension. The
    // extension is 22 bytes (2 + 4 + 16), and with its own 2-byte size field the body grows from
    // 16 to 40 bytes.
    Bytes fmt = FmtBody(0xFFFE, 1, 48000, 16);
    Put16(fmt, 22);      // extension size
    Put16(fmt, 16);      // valid bits
    Put32(fmt, 0x4);     // channel mask
    Put16(fmt, 0x0001);  // sub-format: PCM, then the rest of its GUID
    for (std::uint8_t b :
         {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        fmt.push_back(b);
    }
    ASSERT_EQ(fmt.size(), 40u);
    const auto out = eng::DecodeWav(Riff({{"fmt ", fmt}, {"data", Bytes{0x00, 0x40}}}));
    ASSERT_TRUE(out) << out.error;
    EXPECT_EQ(out.wav->sampleRate, 48000);
    ASSERT_EQ(out.wav->samples.size(), 1u);
    // Bytes 00 40 are 0x4000 little-endian, and 16384 / 32768 is 0.5.
    EXPECT_FLOAT_EQ(out.wav->samples[0], 0.5f);

    // A data chunk of zero length is a valid clip without samples, unlike a missing data chunk,
    // which is an error.
    const auto empty = eng::DecodeWav(Riff({{"fmt ", FmtBody(1, 1, 8000, 16)}, {"data", {}}}));
    ASSERT_TRUE(empty) << empty.error;
    EXPECT_TRUE(empty.wav->samples.empty());
}

struct MalformedCase {
    const char* name;
    Bytes bytes;
    const char* fragment;
};

// Inputs the reader must refuse, each with a fragment of the message it gives.
std::vector<MalformedCase> MalformedCases() {
    // 52 bytes: RIFF header at 0, fmt chunk at 12 with its body at 20, data chunk at 36 with its
    // body at 44. The cuts below rely on these offsets: 12 keeps only the RIFF header, 16 stops
    // inside the fmt chunk header and 30 stops inside the fmt body.
    const Bytes good = Riff({{"fmt ", FmtBody(1, 1, 44100, 16)}, {"data", Bytes(8, 0)}});
    Bytes badFmtSize = Riff({{"fmt ", Bytes(10, 0)}, {"data", Bytes(2, 0)}});
    Bytes badAlign = FmtBody(1, 2, 44100, 16);
    // Offset 12 is the low byte of block align, so the value becomes 3 where 2 channels of 16 bits
    // need 4.
    badAlign[12] = 3;
    Bytes hugeChunk = good;
    hugeChunk[40] = 0xFF;  // data size low byte
    hugeChunk[43] = 0xFF;  // and high byte: ~4 GiB declared

    return {
        {"empty", {}, "shorter than a RIFF header"},
        {"garbage", Bytes(64, 0x5A), "missing RIFF/WAVE header"},
        {"text", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "RIFF/WAVE"},
        {"header only", Bytes(good.begin(), good.begin() + 12), "no fmt chunk"},
        {"cut in chunk header", Bytes(good.begin(), good.begin() + 16), "incomplete chunk header"},
        {"cut in fmt", Bytes(good.begin(), good.begin() + 30), "truncated"},
        {"cut in data", Bytes(good.begin(), good.end() - 1), "truncated"},
        {"huge declared chunk", hugeChunk, "declares"},
        {"no data", Riff({{"fmt ", FmtBody(1, 1, 44100, 16)}}), "no data chunk"},
        {"no fmt", Riff({{"data", Bytes(4, 0)}}), "no fmt chunk"},
        {"short fmt", badFmtSize, "expected at least 16"},
        {"float format", Riff({{"fmt ", FmtBody(3, 1, 44100, 32)}, {"data", Bytes(4, 0)}}),
         "unsupported WAV format 3"},
        {"24 bit", Riff({{"fmt ", FmtBody(1, 1, 44100, 24)}, {"data", Bytes(6, 0)}}), "24 bits"},
        {"six channels", Riff({{"fmt ", FmtBody(1, 6, 44100, 16)}, {"data", Bytes(12, 0)}}),
         "channel count 6"},
        {"zero rate", Riff({{"fmt ", FmtBody(1, 1, 0, 16)}, {"data", Bytes(2, 0)}}),
         "sample rate 0"},
        {"bad block align", Riff({{"fmt ", badAlign}, {"data", Bytes(4, 0)}}), "block align"},
        {"partial frame", Riff({{"fmt ", FmtBody(1, 2, 44100, 16)}, {"data", Bytes(6, 0)}}),
         "whole number"},
        {"short extensible", Riff({{"fmt ", FmtBody(0xFFFE, 1, 44100, 16)}, {"data", {}}}),
         "extensible"},
    };
}

TEST(WavTest, RejectsMalformedInputWithMessage) {
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        const eng::WavReadResult r = eng::DecodeWav(c.bytes);
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.wav.has_value());
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << r.error;
    }
}

// Tries each proper prefix of an 84-byte file (44 header bytes and 20 samples), so cuts inside
// headers, between chunks and in mid-sample are all covered. The loop stops before the full
// length, which would decode.
TEST(WavTest, EveryTruncationOfAValidFileIsRejected) {
    eng::WavData in;
    in.channels = 2;
    in.samples.assign(20, 0.25f);
    Bytes bytes;
    ASSERT_EQ(eng::EncodeWav(in, bytes), "");
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const auto r = eng::DecodeWav(std::span(bytes.data(), n));
        EXPECT_FALSE(r) << n;
        EXPECT_FALSE(r.error.empty()) << n;
    }
}

// A folder of its own for one test, removed with it.
struct TestFolder {
    // The process id keeps test runs going on at the same time apart. Within one process the name
    // must be unique among live folders, since the first one destroyed deletes the contents for
    // both.
    explicit TestFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("bb_" + name + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TestFolder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

TEST(WavTest, FileRoundTripAndFileErrorsNameThePath) {
    const TestFolder folder("wav_test");
    const std::filesystem::path& dir = folder.path;
    const std::string path = (dir / "clip.wav").string();

    eng::WavData in;
    in.samples = {0.0f, 0.5f, -0.5f};
    ASSERT_EQ(eng::WriteWavFile(path, in), "");
    const auto out = eng::ReadWavFile(path);
    ASSERT_TRUE(out) << out.error;
    EXPECT_EQ(out.wav->samples.size(), 3u);
    // Once a write has succeeded, no temporary file may be left beside the target.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    const std::string missing = (dir / "missing.wav").string();
    const auto r = eng::ReadWavFile(missing);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(missing), std::string::npos) << r.error;

    const std::string junk = (dir / "junk.wav").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(junk, std::ios::binary) << "definitely not audio";
    const auto j = eng::ReadWavFile(junk);
    EXPECT_FALSE(j);
    EXPECT_NE(j.error.find(junk), std::string::npos) << j.error;
    EXPECT_NE(j.error.find("RIFF"), std::string::npos) << j.error;

    const std::string badDir = (dir / "no_such_dir" / "x.wav").string();
    EXPECT_NE(eng::WriteWavFile(badDir, in).find("cannot create"), std::string::npos);
}

// Truncation matters because callers reuse one path: a shorter case must not keep the tail of a
// longer one. The temporary stream closes the file before the function returns.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Uses ReadWavFile as the reference: for the same bytes, Open must succeed or fail alike with an
// identical error, and ReadSamples must yield identical floats. The cases' message fragments are
// not consulted here.
TEST(WavFileTest, OpenGivesReadWavFilesErrorsAndReadSamplesItsSamples) {
    TestFolder dir("wav_file_check");
    Bytes eightBit = Riff(
        {{"fmt ", FmtBody(1, 2, 8000, 8)}, {"LIST", Bytes(3, 7)}, {"data", {0, 255, 128, 192}}});
    Bytes sixteenBit;
    eng::WavData wav;
    wav.channels = 2;
    for (int i = 0; i < 40000; ++i) wav.samples.push_back(std::sin(i * 0.01f) * 0.75f);
    ASSERT_EQ(eng::EncodeWav(wav, sixteenBit), "");
    std::vector<MalformedCase> cases = MalformedCases();
    cases.push_back({"8-bit stereo with a LIST chunk", eightBit, ""});
    cases.push_back({"16-bit stereo, larger than one read", sixteenBit, ""});
    cases.push_back({"no samples", Riff({{"fmt ", FmtBody(1, 1, 8000, 16)}, {"data", {}}}), ""});
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("clip.wav");
        WriteBytes(path, c.bytes);
        const eng::WavReadResult whole = eng::ReadWavFile(path);
        std::string error;
        std::unique_ptr<eng::WavFile> file = eng::WavFile::Open(path, error);
        // Must be an ASSERT: the checks further down dereference whole.wav whenever the file
        // opened, which is only valid if both readers agree.
        ASSERT_EQ(file != nullptr, whole.ok()) << error;
        EXPECT_EQ(error, whole.error);
        if (!file) continue;
        EXPECT_EQ(file->layout().sampleRate, whole.wav->sampleRate);
        EXPECT_EQ(file->layout().channels, whole.wav->channels);
        EXPECT_EQ(file->layout().frameCount(), whole.wav->frameCount());
        std::vector<float> samples;
        EXPECT_EQ(file->ReadSamples(samples), "");
        EXPECT_EQ(samples, whole.wav->samples);
    }
    std::string error;
    const std::string missing = dir.File("missing.wav");
    EXPECT_EQ(eng::WavFile::Open(missing, error), nullptr);
    EXPECT_EQ(error, eng::ReadWavFile(missing).error);
}

// Covers what happens to a file between Open and ReadSamples: replaced by a rename, shortened in
// place, or read with a stop flag.
TEST(WavFileTest, ReadsTheFileThatWasCheckedOrSaysItWasCutShort) {
    TestFolder dir("wav_file_later");
    const std::string path = dir.File("clip.wav");
    eng::WavData first;
    first.samples.assign(1000, 0.5f);
    ASSERT_EQ(eng::WriteWavFile(path, first), "");
    std::string error;
    auto opened = eng::WavFile::Open(path, error);
    ASSERT_NE(opened, nullptr) << error;
    // Another file put in its place (written beside it and renamed over it) changes nothing.
    eng::WavData second;
    second.samples.assign(10, -0.5f);
    ASSERT_EQ(eng::WriteWavFile(path, second), "");
    std::vector<float> samples;
    // The opened object still refers to the original file after the rename, so it yields 1000
    // samples of 0.5 and not the 10 new ones.
    EXPECT_EQ(opened->ReadSamples(samples), "");
    EXPECT_EQ(samples, first.samples);

    // The same file cut short in place cannot give what was checked.
    auto cut = eng::WavFile::Open(path, error);
    ASSERT_NE(cut, nullptr) << error;
    // Resizing changes the very file that is open, leaving the header and 3 of the samples found
    // at Open. The read must fail rather than return those few.
    std::filesystem::resize_file(path, 44 + 6);
    samples.assign(3, 1.0f);
    const std::string why = cut->ReadSamples(samples);
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_NE(why.find("cut short"), std::string::npos) << why;
    EXPECT_TRUE(samples.empty());

    // A read asked to stop ends with an error naming the file and no samples.
    ASSERT_EQ(eng::WriteWavFile(path, first), "");
    auto stopped = eng::WavFile::Open(path, error);
    ASSERT_NE(stopped, nullptr) << error;
    // Set before the call, so the stop is seen without a second thread or any timing.
    const std::atomic<bool> stop{true};
    samples.assign(3, 1.0f);
    const std::string stoppedWhy = stopped->ReadSamples(samples, &stop);
    EXPECT_NE(stoppedWhy.find(path), std::string::npos) << stoppedWhy;
    EXPECT_NE(stoppedWhy.find("stopped"), std::string::npos) << stoppedWhy;
    EXPECT_TRUE(samples.empty());
    const std::atomic<bool> goOn{false};
    // A stopped read does not spoil the object: the next call starts again from the first sample
    // and delivers them all.
    EXPECT_EQ(stopped->ReadSamples(samples, &goOn), "");
    EXPECT_EQ(samples, first.samples);
}

}  // namespace
