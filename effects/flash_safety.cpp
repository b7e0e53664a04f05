#include "effects/flash_safety.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace flash_safety {

namespace {
// Fine enough to see a turn's rest to a hundredth of a second.
constexpr float kStep = 1.0f / 240;
constexpr size_t kMaxSamples = 200000;
}  // namespace

bool FlashBudget::TryStart(double now) {
    if (now - starts_[0] < 1.0) return false;
    for (int i = 0; i + 1 < kMaxFlashesPerSecond; ++i) starts_[i] = starts_[i + 1];
    starts_[kMaxFlashesPerSecond - 1] = now;
    return true;
}

float UnrestedTurn(const eng::AnimationCurve& curve, float interval, float scale, bool loop,
                   bool clamp01) {
    if (!(interval > 0) || !std::isfinite(interval)) return -1;
    // The pass, then what follows it for long enough to see the rest of its last turn.
    const float span = (loop ? 2 * interval : interval) + kFullScreenRest;
    const float step = std::max(kStep, span / static_cast<float>(kMaxSamples));
    const auto count = static_cast<size_t>(std::ceil(span / step)) + 1;
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) {
        float t = static_cast<float>(i) * step;
        t = loop ? std::fmod(t, interval) : std::min(t, interval);
        float x = curve.Evaluate(t / interval);
        if (clamp01) x = std::clamp(x, 0.0f, 1.0f);
        v[i] = scale * x;
    }
    // Turns: the value goes back from its extreme by more than the still distance.
    const auto restSamples = static_cast<size_t>(std::ceil(kFullScreenRest / step));
    int dir = 0;
    size_t ext = 0;
    for (size_t i = 1; i < count; ++i) {
        if (dir == 0) {
            if (std::fabs(v[i] - v[0]) > kFullScreenStill) dir = v[i] > v[0] ? +1 : -1, ext = i;
            continue;
        }
        if (dir * (v[i] - v[ext]) > 0) {
            ext = i;
        } else if (dir * (v[ext] - v[i]) > kFullScreenStill) {
            // A turn at `ext`: the second after it must stay still around its value.
            const float turnAt = static_cast<float>(ext) * step;
            for (size_t j = ext; j < std::min(count, ext + restSamples); ++j)
                if (std::fabs(v[j] - v[ext]) > kFullScreenStill)
                    return loop ? std::fmod(turnAt, interval) : turnAt;
            dir = -dir, ext = i;
        }
    }
    return -1;
}

void CheckFullScreenPass(const eng::AnimationCurve& curve, float interval, float scale, bool loop,
                         bool clamp01, const std::string& curveField, eng::LoadContext& c) {
    const float at = UnrestedTurn(curve, interval, scale, loop, clamp01);
    if (at < 0) return;
    eng::LoadContext::Scope s(c, curveField);
    char text[320];
    std::snprintf(text, sizeof text,
                  "turns %.2f s into its %.2f s pass and moves on within a second: it is drawn "
                  "over the whole screen, so it must stay within %.2f of each peak and trough "
                  "for %.0f s, or its rise and fall flash the screen (flash safety)",
                  static_cast<double>(at), static_cast<double>(interval),
                  static_cast<double>(kFullScreenStill), static_cast<double>(kFullScreenRest));
    c.Fail(text);
}

}  // namespace flash_safety
