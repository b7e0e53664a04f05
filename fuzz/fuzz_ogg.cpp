// The Ogg Vorbis reader on arbitrary bytes, whole and as the stream of a long clip reads it: a
// stream that opens has a supported shape, gives at most the frames it announces, each in
// -1..1, and reads in pieces and after seeks without a crash; bytes that do not open give an
// error. Every outcome is an error string or frames, never a crash, hang or runaway allocation.
#include <cmath>
#include <vector>

#include "engine/assets/ogg.h"
#include "fuzz/fuzz_common.h"

namespace {
// The largest stream decoded here: longer (forged) lengths are read in part only.
constexpr std::int64_t kMaxFrames = std::int64_t{1} << 18;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const eng::WavReadResult whole = eng::DecodeOgg(bytes, kMaxFrames);
    fuzz::Check(whole.ok() == whole.error.empty(), "a decode has either a clip or an error");
    if (whole) {
        fuzz::Check(whole.wav->channels == 1 || whole.wav->channels == 2, "mono or stereo");
        for (float s : whole.wav->samples) fuzz::Check(s >= -1.0f && s <= 1.0f, "in -1..1");
    }

    std::string error;
    auto reader = eng::OggReader::OpenMemory(bytes, error);
    fuzz::Check((reader != nullptr) == error.empty(), "an open has either a reader or an error");
    if (!reader) return 0;
    const eng::OggInfo info = reader->info();
    fuzz::Check(info.channels == 1 || info.channels == 2, "mono or stereo");
    fuzz::Check(info.sampleRate >= 1 && info.sampleRate <= eng::kWavMaxSampleRate, "rate");
    fuzz::Check(info.frames >= 0, "a length");
    std::vector<float> piece(2 * 1024);
    std::int64_t got = 0;
    for (int round = 0; round < 2; ++round) {
        while (got < kMaxFrames) {
            const std::size_t n = reader->Read(piece.data(), 1024, error);
            for (std::size_t i = 0; i < n * static_cast<std::size_t>(info.channels); ++i)
                fuzz::Check(piece[i] >= -1.0f && piece[i] <= 1.0f, "in -1..1");
            got += static_cast<std::int64_t>(n);
            fuzz::Check(reader->position() <= info.frames, "no more frames than announced");
            if (n == 0) break;
        }
        // Then as a jump of a streamed clip reads: from the middle.
        if (!reader->Seek(info.frames / 2, error)) break;
        got = info.frames / 2;
    }
    return 0;
}
