// Building blocks of the build-time synthesiser: a seeded generator, band-limited wavetable
// oscillators, envelopes, filters, a circular stereo bus, a stereo reverb and delay, a look-ahead
// limiter and level measurement.
//
// Everything is deterministic: the same seed and the same code give the same samples, so the
// generated clips are reproducible. Buses are circular (a note or an effect tail that runs past the
// end wraps to the start), which is what makes the music tracks loop without a seam.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

/// SplitMix64: tiny, fast and identical on every platform (unlike the standard distributions).
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    /// Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    /// Uniform in [lo, hi).
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    /// Uniform integer in [lo, hi); `hi` must be greater than `lo`.
    int Int(int lo, int hi);
    /// Uniform in [-1, 1).
    double Noise() { return Uniform() * 2.0 - 1.0; }
    /// Index drawn with the given non-negative weights (at least one positive).
    int Weighted(const std::vector<double>& weights);

  private:
    std::uint64_t state_;
};

/// A single-cycle waveform built from harmonic amplitudes, read with linear interpolation.
/// Harmonic amplitudes are relative to the fundamental; the table is normalised to peak 1.
class Wavetable {
  public:
    explicit Wavetable(const std::vector<double>& harmonics);
    /// `phase` in cycles; any value (the fractional part is used).
    float At(double phase) const {
        // Truncation instead of std::floor: the latter is a library call on baseline x86-64.
        double whole = static_cast<double>(static_cast<long long>(phase));
        if (whole > phase) whole -= 1.0;
        const double p = (phase - whole) * kSize;
        const int i = std::min(static_cast<int>(p), kSize - 1);
        const auto frac = static_cast<float>(p - i);
        return table_[static_cast<std::size_t>(i)] +
               (table_[static_cast<std::size_t>(i) + 1] - table_[static_cast<std::size_t>(i)]) *
                   frac;
    }

    /// `phase` as a 32-bit fixed-point fraction of a cycle, which wraps by itself; faster than
    /// the floating-point form for plain oscillators.
    float AtFixed(std::uint32_t phase) const {
        const std::uint32_t i = phase >> (32 - kBits);
        const float frac = static_cast<float>(phase & kFracMask) * kFracScale;
        return table_[i] + (table_[i + 1] - table_[i]) * frac;
    }

    /// Per-sample fixed-point phase increment of a frequency in Hz.
    static std::uint32_t Increment(double hz) {
        return static_cast<std::uint32_t>(std::llround(hz / kRate * 4294967296.0) & 0xFFFFFFFFll);
    }

  private:
    static constexpr int kBits = 12;
    static constexpr int kSize = 1 << kBits;
    static constexpr std::uint32_t kFracMask = (1u << (32 - kBits)) - 1;
    static constexpr float kFracScale = 1.0f / static_cast<float>(1u << (32 - kBits));
    std::vector<float> table_;
};

const Wavetable& SineTable();

/// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double MidiToHz(double note);

/// Raised-cosine rise from 0 to 1 over `length` seconds (1 after it).
inline double Rise(double t, double length) {
    if (t <= 0.0) return 0.0;
    if (t >= length) return 1.0;
    return 0.5 + 0.5 * SineTable().At(0.75 + 0.5 * t / length);
}
/// Raised-cosine fall from 1 to 0 over `length` seconds starting at `start`.
inline double Fall(double t, double start, double length) {
    if (t <= start) return 1.0;
    if (t >= start + length) return 0.0;
    return 0.5 + 0.5 * SineTable().At(0.25 + 0.5 * (t - start) / length);
}

/// One-pole low-pass; `cutoff` in Hz.
class OnePoleLowPass {
  public:
    explicit OnePoleLowPass(double cutoff);
    float Process(float x) {
        y_ += a_ * (x - y_);
        return y_;
    }

  private:
    float a_;
    float y_ = 0.0f;
};

/// One-pole high-pass (input minus its low-pass).
class OnePoleHighPass {
  public:
    explicit OnePoleHighPass(double cutoff) : lp_(cutoff) {}
    float Process(float x) { return x - lp_.Process(x); }

  private:
    OnePoleLowPass lp_;
};

/// State-variable band-pass whose centre may change per sample (stable for centres below ~8 kHz).
class BandPass {
  public:
    explicit BandPass(double q) : damp_(static_cast<float>(1.0 / q)) {}
    float Process(float x, double centre);

  private:
    float damp_;
    float low_ = 0.0f;
    float band_ = 0.0f;
};

/// Left and right gains of an equal-power pan position (-1 left .. 0 centre .. 1 right).
struct Pan {
    float left = 1.0f;
    float right = 1.0f;
};
Pan PanLaw(double position);

/// A stereo buffer of a fixed number of frames; writes past the end wrap around to the start.
class Bus {
  public:
    explicit Bus(std::size_t frames) : left_(frames, 0.0f), right_(frames, 0.0f) {}
    std::size_t frames() const { return left_.size(); }
    /// Adds a sample at `frame` (taken modulo the length) to both channels with the pan's gains.
    void Add(std::size_t frame, float value, Pan pan) {
        AddStereo(frame, value * pan.left, value * pan.right);
    }
    void AddStereo(std::size_t frame, float l, float r) {
        std::size_t i = frame;
        if (i >= left_.size()) i %= left_.size();  // rare: only tails that wrap
        left_[i] += l;
        right_[i] += r;
    }
    void Mix(const Bus& other, float gain);
    std::vector<float>& left() { return left_; }
    std::vector<float>& right() { return right_; }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

  private:
    std::vector<float> left_;
    std::vector<float> right_;
};

/// A stereo Schroeder-style reverb (parallel damped combs, then series all-passes). Processes a
/// bus as a loop: it runs once to fill its state from the end of the loop, then again for output,
/// so the tail of the end wraps into the start. Returns the wet signal only.
Bus Reverb(const Bus& send, double roomSize, double damping);

/// A ping-pong echo of `delaySeconds` with the given feedback, processed as a loop; wet only.
Bus PingPongDelay(const Bus& send, double delaySeconds, double feedback, double toneCutoff);

/// Look-ahead peak limiter: interleaved samples with `channels` channels are scaled by a smooth,
/// channel-linked gain so that no sample exceeds `ceiling`. The gain falls over the look-ahead
/// window before a peak (no hard clipping) and recovers with a release of ~`releaseSeconds`. When
/// `circular` is true the material is treated as a loop, so the gain is continuous at the seam.
void Limit(std::vector<float>& samples, int channels, float ceiling, double releaseSeconds,
           bool circular);

/// Root-mean-square over all samples.
double Rms(const std::vector<float>& samples);
/// Largest root-mean-square over consecutive windows of `windowSeconds` (per-channel samples are
/// pooled). A loudness measure for short effects, where silence after the sound would skew `Rms`.
double WindowRmsPeak(const std::vector<float>& samples, int channels, double windowSeconds);
double Peak(const std::vector<float>& samples);
double ToDb(double linear);
double FromDb(double db);

}  // namespace synth
