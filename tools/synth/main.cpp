// synth: writes the game's sound effects and music as 44.1 kHz 16-bit WAV files.
//
// Usage: synth <output-directory>
//
// The output is fully determined by this program (fixed seeds), so a build always produces the
// same clips. Levels: every music track is normalised to the same RMS level; every effect to the
// same short-window (50 ms) RMS peak, a little below the music; a look-ahead limiter keeps every
// sample under -1 dBFS. A summary of the measured levels goes to stdout.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "engine/assets/wav.h"
#include "tools/synth/dsp.h"
#include "tools/synth/effects.h"
#include "tools/synth/music.h"

namespace {

constexpr double kCeilingDb = -1.0;
constexpr double kMusicRmsDb = -16.0;
constexpr double kEffectWindowRmsDb = -18.0;
constexpr double kLoudnessWindow = 0.05;

// Scales to the target level, limits, then corrects the gain for what the limiter took away (a
// few rounds converge to well within 0.1 dB).
void Normalise(std::vector<float>& samples, int channels, bool music) {
    const std::vector<float> raw = samples;
    auto level = [&](const std::vector<float>& s) {
        return music ? synth::Rms(s) : synth::WindowRmsPeak(s, channels, kLoudnessWindow);
    };
    const double target = synth::FromDb(music ? kMusicRmsDb : kEffectWindowRmsDb);
    const double rawLevel = level(raw);
    if (rawLevel <= 0.0) return;
    double gain = target / rawLevel;
    for (int round = 0; round < 4; ++round) {
        samples = raw;
        for (float& s : samples) s = static_cast<float>(s * gain);
        synth::Limit(samples, channels, static_cast<float>(synth::FromDb(kCeilingDb)),
                     music ? 0.15 : 0.05, music);
        const double got = level(samples);
        if (std::getenv("SYNTH_VERBOSE")) {
            std::fprintf(stderr, "  normalise round %d: peak before limiting %.2f dBFS\n", round,
                         synth::ToDb(synth::Peak(raw) * gain));
        }
        if (got <= 0.0 || std::fabs(synth::ToDb(got / target)) < 0.02) break;
        gain *= target / got;
    }
}

// A 3 ms fade at each end: a loop's seam is continuous already, but a clip played once must also
// start and stop at zero.
void FadeEnds(std::vector<float>& samples, int channels) {
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    const std::size_t n = std::min<std::size_t>(frames / 2, synth::kRate * 3 / 1000);
    for (std::size_t i = 0; i < n; ++i) {
        const auto g =
            static_cast<float>(synth::Rise(static_cast<double>(i), static_cast<double>(n)));
        for (int c = 0; c < channels; ++c) {
            samples[i * channels + c] *= g;
            samples[(frames - 1 - i) * channels + c] *= g;
        }
    }
}

bool Write(const std::filesystem::path& dir, const std::string& name, int channels,
           std::vector<float> samples) {
    eng::WavData wav;
    wav.sampleRate = synth::kRate;
    wav.channels = channels;
    wav.samples = std::move(samples);
    const std::string path = (dir / (name + ".wav")).string();
    if (std::string err = eng::WriteWavFile(path, wav); !err.empty()) {
        std::fprintf(stderr, "synth: %s\n", err.c_str());
        return false;
    }
    std::printf(
        "  %-17s %6.2f s  %d ch  peak %6.2f dBFS  rms %6.2f dBFS  rms(50ms max) %6.2f dBFS\n",
        (name + ".wav").c_str(), static_cast<double>(wav.frameCount()) / synth::kRate, channels,
        synth::ToDb(synth::Peak(wav.samples)), synth::ToDb(synth::Rms(wav.samples)),
        synth::ToDb(synth::WindowRmsPeak(wav.samples, channels, kLoudnessWindow)));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: synth <output-directory>\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "synth: cannot create '%s': %s\n", dir.string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    // Tracks are independent and deterministic: render them in parallel, write them in order.
    std::vector<std::future<synth::MusicTrack>> tracks;
    for (std::size_t i = 0; i < synth::MusicTrackCount(); ++i) {
        tracks.push_back(std::async(std::launch::async, [i] {
            synth::MusicTrack track = synth::RenderMusicTrack(i);
            Normalise(track.samples, track.channels, true);
            FadeEnds(track.samples, track.channels);
            return track;
        }));
    }
    bool ok = true;
    std::printf("synth: writing clips to %s\n", dir.string().c_str());
    for (synth::EffectClip& clip : synth::RenderEffects()) {
        Normalise(clip.samples, 1, false);
        ok = Write(dir, clip.name, 1, std::move(clip.samples)) && ok;
    }
    for (auto& pending : tracks) {
        synth::MusicTrack track = pending.get();
        ok = Write(dir, track.name, track.channels, std::move(track.samples)) && ok;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("synth: done in %.2f s\n", seconds);
    return ok ? 0 : 1;
}
