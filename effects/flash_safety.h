// The flash-safety rule as the effects keep it (docs/data.md, "Flash safety"): within any
// second nothing flashes more than three times, and nothing flashes over more than a quarter of
// the screen. A flash is a pair of opposing changes of relative luminance by a tenth or more
// (or to and from a saturated red) that end within a second of each other.
//
// An effect drawn over the whole screen (the post-processing vignette) must therefore never
// flash: after each turn of its value (a peak or a trough) the value stays close to where it
// turned for a second, so the change that follows a turn ends a second or more after it. A
// small effect may flash, but at most three times a second.
#pragma once

#include <string>

#include "engine/assets/data.h"
#include "engine/core/curve.h"

namespace flash_safety {

/// Most flashes an effect may make within one second.
inline constexpr int kMaxFlashesPerSecond = 3;
/// Shortest time between the starts of two flashes of one small effect.
inline constexpr float kMinFlashSpacing = 1.0f / kMaxFlashesPerSecond;
/// How long a full-screen value stays near each turn, in seconds...
inline constexpr float kFullScreenRest = 1.0f;
/// ... within this distance of its turning value (a fifth of a tenth of full strength, far
/// less than any change of a tenth of luminance, whatever the colours).
inline constexpr float kFullScreenStill = 0.02f;

/// The starts of a small effect that flashes once per start (a twinkle, a colour flash), kept
/// to three within any second: a start is allowed while fewer than three began in the second
/// before it. Times are game seconds.
class FlashBudget {
  public:
    /// True, and counted, when a flash may start at `now`; false (and nothing counted) when
    /// three began less than a second ago.
    bool TryStart(double now);

  private:
    double starts_[kMaxFlashesPerSecond] = {-1e9, -1e9, -1e9};  // the last ones, oldest first
};

/// Where a full-screen pass turns without that rest: the value at pass time t (0 to `interval`
/// seconds) is `scale` x `curve`(t / interval), clamped to [0, 1] when `clamp01`; a looping pass
/// is followed by itself, a single one by its last value. The first such turn in seconds into
/// the pass, or a negative number when every turn rests.
float UnrestedTurn(const eng::AnimationCurve& curve, float interval, float scale, bool loop,
                   bool clamp01);

/// Fails `c` at the field `curveField` when a full-screen pass turns without its rest (see
/// `UnrestedTurn`), naming where it turns and what the rule asks.
void CheckFullScreenPass(const eng::AnimationCurve& curve, float interval, float scale, bool loop,
                         bool clamp01, const std::string& curveField, eng::LoadContext& c);

}  // namespace flash_safety
