// Frame time, read once per frame so every step of a frame sees the same values.
//
// `deltaTime` is the game-time step (real step clamped to 1/3 s, times the time scale); inside
// fixed physics steps it is the fixed step. `unscaledDeltaTime` is the clamped real step.
// `realtimeSinceStartup` advances with real time regardless of the time scale (in headless mode
// it is the virtual clock). All values are reset when an Engine is created.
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
float fixedDeltaTime();
float fixedTime();
constexpr float kMaximumDeltaTime = 1.0f / 3.0f;
constexpr float kFixedDeltaTime = 0.02f;
}  // namespace eng::Time

namespace eng::detail {
struct TimeState {
    double time = 0, unscaledTime = 0, realtime = 0, fixedTime = 0;
    float delta = 0, unscaledDelta = 0, scale = 1;
    int frame = 0;
    bool inFixed = false;
};
TimeState& MutableTime();
}  // namespace eng::detail
