// Frame time, read once per frame so every step of a frame sees the same values.
//
// `deltaTime` is the game-time step (real step clamped to 1/3 s, times the time scale); inside
// fixed physics steps it is the fixed step. `unscaledDeltaTime` is the clamped real step.
// `realtimeSinceStartup` advances with real time regardless of the time scale (in headless mode
// it is the virtual clock). All values are reset when an Engine is created.
//
// World steps: `SetWorldSteps(n)` makes every frame of the engine run the game world n times
// (physics, updates, timed sequences, after-updates, deferred destructions), each a whole world
// step of the frame's real step, while input is sampled, audio advanced and the picture drawn
// once. Every clock the world reads (game time, unscaled time, the real-time clock that
// real-time waits count, the frame count) advances per world step, so the world at n steps is
// the world at one step seen n times faster: physics keeps its fixed step, and delayed actions
// counted in real time (a launch interval) stay in step with the balls they space. Game time
// standing still (time scale 0, the pause panel) runs one world step per frame whatever is set,
// so a pause looks and feels the same at any speed and the setting returns with the time scale.
#pragma once

namespace eng::Time {
float deltaTime();
float unscaledDeltaTime();
float time();
double timeAsDouble();
float unscaledTime();
float realtimeSinceStartup();
double realtimeSinceStartupAsDouble();
float timeScale();
/// Negative values are treated as 0.
void SetTimeScale(float scale);
int frameCount();
/// World steps per engine frame, 1 to kMaxWorldSteps (values outside are clamped).
int worldSteps();
void SetWorldSteps(int steps);
/// Bounds one frame's work; a recorded game run to its end takes 200 steps a frame.
constexpr int kMaxWorldSteps = 256;
float fixedDeltaTime();
float fixedTime();
/// Fixed physics steps run since the engine was made: the world's own clock, which a seeded
/// game counts its delays in, so they do not depend on the frames' steps or the time scale.
long long fixedStepCount();
/// Holds the world at fixed step `lastStep` (a `fixedStepCount()`): no frame runs a fixed step
/// past it, and the game time it could not step in stays in the accumulator for the frames
/// after (so nothing is lost, and a frame may then run several steps at once). A player of a
/// recorded game sets it to the step before its next input, which it then gives in the
/// updates just before that input's step however long the frames are. Negative (the default,
/// and after an Engine is made): no hold.
void SetFixedStepLimit(long long lastStep);
long long fixedStepLimit();
/// How far game time has run past the last fixed step, as a part of a step: 0 (a step just
/// ended) up to 1 (the next one is due), the fixed-step accumulator over kFixedDeltaTime after
/// the frame's last world step. A drawer places moving bodies by it between their poses of
/// the last two steps; nothing of the simulation reads it.
float fixedStepFraction();
constexpr float kMaximumDeltaTime = 1.0f / 3.0f;
constexpr float kFixedDeltaTime = 0.02f;
}  // namespace eng::Time

namespace eng::detail {
struct TimeState {
    double time = 0, unscaledTime = 0, realtime = 0, fixedTime = 0;
    float delta = 0, unscaledDelta = 0, scale = 1;
    float fixedFraction = 0;
    int frame = 0;
    long long fixedSteps = 0;
    long long fixedStepLimit = -1;
    int worldSteps = 1;
    bool inFixed = false;
};
TimeState& MutableTime();
}  // namespace eng::detail
