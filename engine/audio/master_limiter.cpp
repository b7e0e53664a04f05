#include "engine/audio/master_limiter.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

/// Louder than any real sum: infinities and absurd values are read as this, so one bad sample
/// turns the gain down for a while instead of turning the output into NaN.
constexpr float kLoudest = 1.0e4f;
/// A recovering gain this close to 1 is 1 again, so quiet sound is untouched once more.
constexpr float kUnityCut = 1.0e-6f;

/// Where a peak of `level` (above the threshold) lands: from the threshold up, the rest of the
/// way to the ceiling shrinks smoothly, so louder peaks still come out louder, but never above.
float Knee(float level) {
    constexpr float span = MasterLimiter::kCeiling - MasterLimiter::kThreshold;
    return MasterLimiter::kThreshold + span * std::tanh((level - MasterLimiter::kThreshold) / span);
}

float Finite(float x) {
    if (std::isnan(x)) return 0.0f;
    return std::clamp(x, -kLoudest, kLoudest);
}

}  // namespace

void MasterLimiter::Reset() {
    cut_ = 0.0f;
    holdLeft_ = 0;
}

void MasterLimiter::Process(float* out, int frames, int rate) {
    if (!out || frames <= 0 || rate <= 0) return;
    if (rate != rate_) {
        rate_ = rate;
        holdFrames_ = std::max(1, static_cast<int>(std::lround(kHoldSeconds * rate)));
        releaseKeep_ = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * rate)));
    }
    // The state is the cut (1 - gain) rather than the gain: near gain 1 a float gain could not
    // take the tiny steps of the release and would stall just below 1.
    float cut = cut_;
    for (int i = 0; i < frames; ++i) {
        float l = Finite(out[2 * i]);
        float r = Finite(out[2 * i + 1]);
        if (cut > 0.0f) {
            if (holdLeft_ > 0) {
                --holdLeft_;
            } else {
                cut *= releaseKeep_;
                if (cut < kUnityCut) cut = 0.0f;
            }
        }
        float g = 1.0f - cut;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        if (peak * g > kThreshold) {
            const float want = Knee(peak) / peak;
            if (want < g) {
                g = want;
                cut = 1.0f - g;
                holdLeft_ = holdFrames_;
            }
        }
        if (cut > 0.0f) {
            l *= g;
            r *= g;
        }
        // The knee stays below the ceiling by far more than a rounding step; this only makes the
        // bound hold by construction.
        out[2 * i] = std::clamp(l, -kCeiling, kCeiling);
        out[2 * i + 1] = std::clamp(r, -kCeiling, kCeiling);
    }
    cut_ = cut;
}

}  // namespace eng
