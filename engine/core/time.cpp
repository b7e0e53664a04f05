/*
 * The functions read and write one process-wide TimeState, built with its defaults on first use
 * and handed out by reference for the caller to change. Setters clamp what they store. While
 * `inFixed` is set, the step and the float game clock switch to their fixed-step values.
 */
#include "engine/core/time.h"

namespace eng {
namespace detail {
TimeState& MutableTime() {
    static TimeState s;
    return s;
}
}  // namespace detail

namespace Time {
using detail::MutableTime;
float deltaTime() {
    return MutableTime().inFixed ? kFixedDeltaTime : MutableTime().delta;
}
float unscaledDeltaTime() {
    return MutableTime().unscaledDelta;
}
float time() {
    return static_cast<float>(MutableTime().inFixed ? MutableTime().fixedTime : MutableTime().time);
}
double timeAsDouble() {
    // Gives the frame's game clock even inside a fixed step, where time() gives `fixedTime`.
    return MutableTime().time;
}
float unscaledTime() {
    return static_cast<float>(MutableTime().unscaledTime);
}
float realtimeSinceStartup() {
    return static_cast<float>(MutableTime().realtime);
}
double realtimeSinceStartupAsDouble() {
    return MutableTime().realtime;
}
float timeScale() {
    return MutableTime().scale;
}
void SetTimeScale(float s) {
    MutableTime().scale = s < 0 ? 0 : s;
}
int frameCount() {
    return MutableTime().frame;
}
int worldSteps() {
    return MutableTime().worldSteps;
}
void SetWorldSteps(int steps) {
    // 0 is stored as 1 and 300 as 256.
    MutableTime().worldSteps = steps < 1 ? 1 : steps > kMaxWorldSteps ? kMaxWorldSteps : steps;
}
float fixedDeltaTime() {
    return kFixedDeltaTime;
}
float fixedTime() {
    return static_cast<float>(MutableTime().fixedTime);
}
long long fixedStepCount() {
    return MutableTime().fixedSteps;
}
void SetFixedStepLimit(long long lastStep) {
    // Every negative becomes -1, while 0 is kept as a real limit.
    MutableTime().fixedStepLimit = lastStep < 0 ? -1 : lastStep;
}
long long fixedStepLimit() {
    return MutableTime().fixedStepLimit;
}
float fixedStepFraction() {
    return MutableTime().fixedFraction;
}
}  // namespace Time
}  // namespace eng
