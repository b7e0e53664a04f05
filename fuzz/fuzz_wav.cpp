// DecodeWav on arbitrary bytes. A clip that decodes has a supported shape and samples in -1..1,
// and encoding it gives a file that decodes to exactly the same clip (8- and 16-bit samples are
// both exact on the 16-bit scale).
#include <cmath>

#include "engine/assets/wav.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::WavReadResult r = eng::DecodeWav(std::span<const std::uint8_t>(data, size));
    fuzz::Check(r.ok() == r.error.empty(), "a read has either a clip or an error");
    if (!r) return 0;
    const eng::WavData& wav = *r.wav;
    fuzz::Check(wav.channels == 1 || wav.channels == 2, "mono or stereo");
    fuzz::Check(wav.sampleRate >= 1 && wav.sampleRate <= eng::kWavMaxSampleRate,
                "sample rate in range");
    fuzz::Check(wav.samples.size() % static_cast<std::size_t>(wav.channels) == 0, "whole frames");
    fuzz::Check(wav.samples.size() <= size, "no more samples than bytes");
    for (float s : wav.samples) fuzz::Check(s >= -1.0f && s <= 1.0f, "samples in -1..1");

    std::vector<std::uint8_t> bytes;
    fuzz::Check(eng::EncodeWav(wav, bytes).empty(), "a decoded clip encodes");
    const eng::WavReadResult again = eng::DecodeWav(bytes);
    fuzz::Check(again.ok() && again.wav->channels == wav.channels &&
                    again.wav->sampleRate == wav.sampleRate && again.wav->samples == wav.samples,
                "EncodeWav(DecodeWav(b)) decodes to the same clip");
    return 0;
}
