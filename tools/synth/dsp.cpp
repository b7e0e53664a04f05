/*
 * Turns numbers into sound and measures the result: random draws, waveform tables, filters, stereo
 * effects, a limiter and level meters. The filters and delay lines carry state from one sample to
 * the next, so each signal needs its own instance, fed in time order. Reverb and PingPongDelay
 * read a send bus and return a fresh one holding only the effect, which Bus::Mix can add to
 * another bus. Limit rewrites its samples in place, so a level measured afterwards includes its
 * gain. Times in seconds become frame counts through kRate.
 */
#include "tools/synth/dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace synth {

// The state only steps by an odd constant, so it passes through all 2^64 values before repeating
// and any seed works, zero included. The shifts and multiplications scramble a copy and never feed
// back into the state.
std::uint64_t Rng::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Int(3, 7) has a span of 4 and gives 3 to 6. An empty range would make the span zero, which the
// modulo cannot take.
int Rng::Int(int lo, int hi) {
    const auto span = static_cast<std::uint64_t>(hi - lo);
    return lo + static_cast<int>(Next() % span);
}

// Walks the weights until the scaled draw is used up. With {1, 3} and a uniform draw of 0.5, pick
// starts at 2, drops to 1, then to -2, so index 1 is returned. Exactly one number is drawn per
// call, whatever the weights.
int Rng::Weighted(const std::vector<double>& weights) {
    double total = 0.0;
    for (double w : weights) total += w;
    double pick = Uniform() * total;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        pick -= weights[i];
        // Strictly below zero, so a leading zero weight is not chosen when the draw is exactly 0.
        if (pick < 0.0) return static_cast<int>(i);
    }
    // Reached only if rounding leaves pick at or just above zero after the last weight.
    return static_cast<int>(weights.size()) - 1;
}

// The table has one entry more than the cycle, because interpolation from the last point reads its
// right-hand neighbour.
Wavetable::Wavetable(const std::vector<double>& harmonics) : table_(kSize + 1, 0.0f) {
    std::vector<double> v(kSize, 0.0);
    for (std::size_t h = 0; h < harmonics.size(); ++h) {
        if (harmonics[h] == 0.0) continue;
        for (int i = 0; i < kSize; ++i) {
            // Index 0 is the fundamental, so entry h completes h + 1 cycles over the table.
            v[i] += harmonics[h] * std::sin(2.0 * kPi * static_cast<double>(h + 1) * i / kSize);
        }
    }
    double peak = 0.0;
    for (double x : v) peak = std::max(peak, std::fabs(x));
    // With all amplitudes zero the table stays silent instead of dividing by zero.
    if (peak <= 0.0) peak = 1.0;
    for (int i = 0; i < kSize; ++i) table_[i] = static_cast<float>(v[i] / peak);
    table_[kSize] = table_[0];
}

// Built on the first call and shared from then on; Rise and Fall read their curves from it.
const Wavetable& SineTable() {
    static const Wavetable table({1.0});
    return table;
}

// Twelve semitones double the frequency: 81 gives 880 Hz and 57 gives 220 Hz. Fractional notes
// work for detuning.
double MidiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

OnePoleLowPass::OnePoleLowPass(double cutoff)
    : a_(static_cast<float>(1.0 - std::exp(-2.0 * kPi * cutoff / kRate))) {}

// The order of the updates matters: high uses the previous low_ and band_, while low_ takes in the
// band_ just computed. Capping the centre at 8000 Hz holds f to about 1.08.
float BandPass::Process(float x, double centre) {
    const auto f = static_cast<float>(2.0 * std::sin(kPi * std::min(centre, 8000.0) / kRate));
    const float high = x - low_ - damp_ * band_;
    band_ += f * high;
    low_ += f * band_;
    return band_;
}

// Maps -1..1 to an angle of 0..90 degrees. The factor sqrt(2) makes the centre (1, 1) and a hard
// left (1.414, 0), so the squared gains always sum to 2.
Pan PanLaw(double position) {
    const double angle = (std::clamp(position, -1.0, 1.0) + 1.0) * 0.25 * kPi;
    return {static_cast<float>(std::cos(angle) * std::sqrt(2.0)),
            static_cast<float>(std::sin(angle) * std::sqrt(2.0))};
}

// Adds only the frames both buses have; unlike AddStereo, nothing wraps.
void Bus::Mix(const Bus& other, float gain) {
    for (std::size_t i = 0; i < left_.size() && i < other.frames(); ++i) {
        left_[i] += other.left_[i] * gain;
        right_[i] += other.right_[i] * gain;
    }
}

namespace {

class Comb {
  public:
    explicit Comb(std::size_t length) : buf_(length, 0.0f) {}
    float Process(float x, float feedback, float damp) {
        const float out = buf_[i_];
        // Low-passes what goes round the loop, so high frequencies die sooner than low ones. A
        // damp of 0 leaves the feedback unfiltered.
        store_ = out * (1.0f - damp) + store_ * damp;
        buf_[i_] = x + store_ * feedback;
        if (++i_ == buf_.size()) i_ = 0;
        return out;
    }

  private:
    std::vector<float> buf_;
    std::size_t i_ = 0;
    float store_ = 0.0f;
};

// A single 1 comes out as -1 at once, then as 1, 0.5, 0.25 and so on, one buffer length apart.
class AllPass {
  public:
    explicit AllPass(std::size_t length) : buf_(length, 0.0f) {}
    float Process(float x) {
        const float delayed = buf_[i_];
        buf_[i_] = x + delayed * 0.5f;
        if (++i_ == buf_.size()) i_ = 0;
        return delayed - x;
    }

  private:
    std::vector<float> buf_;
    std::size_t i_ = 0;
};

// The combs all hear the same input and their sum runs through the all-passes one after another.
// Spread lengthens every delay, so two channels fed the same signal sound different.
struct ReverbChannel {
    std::vector<Comb> combs;
    std::vector<AllPass> allPasses;
    explicit ReverbChannel(int spread) {
        for (int len : {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}) {
            combs.emplace_back(static_cast<std::size_t>(len + spread));
        }
        for (int len : {556, 441, 341, 225}) {
            allPasses.emplace_back(static_cast<std::size_t>(len + spread));
        }
    }
    float Process(float x, float feedback, float damp) {
        float acc = 0.0f;
        for (Comb& c : combs) acc += c.Process(x, feedback, damp);
        for (AllPass& a : allPasses) acc = a.Process(acc);
        return acc;
    }
};

// Capped at the bus length so that the callers' frames - warmUp cannot wrap below zero.
std::size_t WarmUpFrames(std::size_t frames, double seconds) {
    return std::min(frames, static_cast<std::size_t>(seconds * kRate));
}

}  // namespace

Bus Reverb(const Bus& send, double roomSize, double damping) {
    Bus out(send.frames());
    ReverbChannel left(0);
    ReverbChannel right(23);
    // A roomSize of 0..1 gives a feedback of 0.7..0.98; it has to stay below 1 for the tail to die
    // away.
    const auto feedback = static_cast<float>(0.7 + 0.28 * roomSize);
    const auto damp = static_cast<float>(damping);
    constexpr float kInputGain = 0.015f;
    // The warm-up pass over the end of the loop only needs to outlast the tail (~60 dB down).
    const std::size_t warmUp = WarmUpFrames(send.frames(), 4.0);
    // The first pass discards its output, and the state is deliberately not reset before the
    // second, which starts with the tail still ringing.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = pass == 0 ? send.frames() - warmUp : 0; i < send.frames(); ++i) {
            const float in = (send.left()[i] + send.right()[i]) * kInputGain;
            const float l = left.Process(in, feedback, damp);
            const float r = right.Process(in, feedback, damp);
            if (pass == 1) out.AddStereo(i, l, r);
        }
    }
    return out;
}

// Input enters the left line only; the left output feeds the right line, and the right returns to
// the left scaled by feedback. A click is heard left after one delay, right after two and left
// again after three. The delay must round to at least one frame.
Bus PingPongDelay(const Bus& send, double delaySeconds, double feedback, double toneCutoff) {
    Bus out(send.frames());
    const auto length = static_cast<std::size_t>(std::lround(delaySeconds * kRate));
    std::vector<float> lineL(length, 0.0f);
    std::vector<float> lineR(length, 0.0f);
    OnePoleLowPass toneL(toneCutoff);
    OnePoleLowPass toneR(toneCutoff);
    const auto fb = static_cast<float>(feedback);
    std::size_t at = 0;
    const std::size_t warmUp = WarmUpFrames(send.frames(), 2.0);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = pass == 0 ? send.frames() - warmUp : 0; i < send.frames(); ++i) {
            const float in = 0.5f * (send.left()[i] + send.right()[i]);
            const float l = lineL[at];
            const float r = lineR[at];
            // Both outputs were read before this slot is overwritten. Each crossing passes a tone
            // filter, so later echoes are duller.
            lineL[at] = toneL.Process(in + r * fb);
            lineR[at] = toneR.Process(l);
            if (++at == length) at = 0;
            if (pass == 1) out.AddStereo(i, l, r);
        }
    }
    return out;
}

void Limit(std::vector<float>& samples, int channels, float ceiling, double releaseSeconds,
           bool circular) {
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    if (frames == 0) return;
    const std::size_t look = static_cast<std::size_t>(0.003 * kRate);
    // Five release times let the gain follower settle before the first real frame. The extra 0.01
    // s keeps pad (at least 441 frames) above look (132), so prefix[k - look] stays in range.
    const std::size_t pad = static_cast<std::size_t>((5.0 * releaseSeconds + 0.01) * kRate);
    const std::size_t total = frames + 2 * pad + look;

    // Gain each frame needs on its own, over the extended (padded or wrapped) timeline.
    std::vector<float> need(total, 1.0f);
    for (std::size_t k = 0; k < total; ++k) {
        const long long pos = static_cast<long long>(k) - static_cast<long long>(pad);
        std::size_t f = 0;
        if (circular) {
            const auto n = static_cast<long long>(frames);
            // The remainder of a negative number is negative in C++, hence the second step: with n
            // = 100, position -130 gives -30, then 70.
            f = static_cast<std::size_t>(((pos % n) + n) % n);
        } else if (pos >= 0 && pos < static_cast<long long>(frames)) {
            f = static_cast<std::size_t>(pos);
        } else {
            continue;
        }
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c) {
            peak = std::max(
                peak,
                std::fabs(
                    samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]));
        }
        // A ceiling of 0.9 and a peak of 1.2 need a gain of 0.75. The loudest channel decides for
        // all, which preserves the stereo balance.
        if (peak > ceiling) need[k] = ceiling / peak;
    }
    // Minimum over the look-ahead window [k, k + look].
    std::vector<float> windowMin(total, 1.0f);
    // Holds frame indices with their needs rising from front to back, so the front is the window's
    // minimum. Each index enters and leaves at most once, keeping the scan linear.
    std::deque<std::size_t> q;
    for (std::size_t k = total; k-- > 0;) {
        while (!q.empty() && need[q.back()] >= need[k]) q.pop_back();
        q.push_back(k);
        while (q.front() > k + look) q.pop_front();
        windowMin[k] = need[q.front()];
    }
    // Release: falls at once, recovers exponentially; never above the window minimum.
    const auto rel = static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * kRate)));
    float g = 1.0f;
    for (std::size_t k = 0; k < total; ++k) {
        // During recovery, about 63% of the remaining gap closes in each releaseSeconds.
        g = windowMin[k] < g ? windowMin[k] : g + (windowMin[k] - g) * rel;
        windowMin[k] = g;
    }
    // A moving average over the look-ahead window turns every fall into a smooth ramp; each
    // frame's average only includes values at or below what that frame needs.
    std::vector<double> prefix(total + 1, 0.0);
    for (std::size_t k = 0; k < total; ++k) prefix[k + 1] = prefix[k] + windowMin[k];
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t k = f + pad;
        const double gain = (prefix[k + 1] - prefix[k - look]) / static_cast<double>(look + 1);
        for (int c = 0; c < channels; ++c) {
            float& s =
                samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            // The gain already keeps peaks under the ceiling; the clamp catches rounding.
            s = std::clamp(static_cast<float>(s * gain), -ceiling, ceiling);
        }
    }
}

double Rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Slides the window one frame at a time, adding the squares that enter and subtracting those that
// leave, so the cost does not grow with the window length. Material no longer than one window gets
// its plain Rms.
double WindowRmsPeak(const std::vector<float>& samples, int channels, double windowSeconds) {
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / ch;
    const std::size_t window =
        std::max<std::size_t>(1, static_cast<std::size_t>(windowSeconds * kRate));
    if (frames <= window) return Rms(samples);
    double sum = 0.0;
    for (std::size_t i = 0; i < window * ch; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    double best = sum;
    for (std::size_t f = window; f < frames; ++f) {
        for (std::size_t c = 0; c < ch; ++c) {
            const double in = samples[f * ch + c];
            const double out = samples[(f - window) * ch + c];
            sum += in * in - out * out;
        }
        best = std::max(best, sum);
    }
    return std::sqrt(std::max(0.0, best) / static_cast<double>(window * ch));
}

double Peak(const std::vector<float>& samples) {
    double peak = 0.0;
    for (float s : samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
    return peak;
}

// Half amplitude gives about -6.02 dB. Zero has no logarithm, so silence reads as -200.
double ToDb(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -200.0;
}

double FromDb(double db) {
    return std::pow(10.0, db / 20.0);
}

}  // namespace synth
