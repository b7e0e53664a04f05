// Shakes: a short positional jitter on request, and endless angle bursts while enabled.
#pragma once

#include <cstdint>

#include "engine/assets/axis_flags.h"
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"

/// Jitters its object's local position around where it stands for `duration` seconds of game
/// time: every frame the position is the rest position plus a uniform random point of the ball
/// of radius `intensity`; at the end it is exactly the rest position. A request while a shake
/// is under way is ignored, so a burst of requests neither restarts nor stacks a shake. The
/// space key released this frame requests a shake unless `shakeOnSpaceKey` is false. The shake
/// stands still while the time scale is 0: the object holds its place and the timer waits. With
/// `randomSeed` 0 the offsets are drawn from the engine's seeded `Random`; otherwise from the
/// component's own stream started at that seed, so shaking never changes the draws of a seeded
/// game.
class PositionShakeRandom : public eng::Behaviour {
  public:
    float intensity = 0.1f;
    float duration = 0.5f;
    bool shakeOnSpaceKey = true;
    int randomSeed = 0;
    /// The shake under way; tests false when idle.
    eng::SequenceHandle curShake;

    /// Starts one shake unless one is under way.
    void ShakeRandom();
    /// Ends a shake under way at once, with the object back at its rest position.
    void StopShake();
    /// How far the shake has moved the object from its rest position (zero when idle).
    eng::Vector3 Offset() const;
    /// The local position the shake returns to (the present one when not shaking).
    eng::Vector3 RestLocalPosition() const;
    eng::Coroutine CoShakeRandomInsideUnitSphere();
    void Update() override;

  private:
    eng::Vector3 NextOffset();
    eng::Vector3 rest_{};
    uint32_t stream_ = 0;
};

/// Trembles one world angle of its object in bursts while enabled, on real time, so it goes on
/// while the game is paused: a burst of `duration` seconds writes a uniform random angle in
/// [-angleMax, angleMax] every frame and ends with the angle at 0; a rest of `idleDuration`
/// seconds (read once, when the component is created) follows; and again. The other two angles
/// keep their values. An axis choice other than X, Y or Z alone leaves the object unturned.
/// Disabling mid-burst leaves the angle at its last random value.
class RotationShakeRandom : public eng::Behaviour {
  public:
    eng::Axis rotationAxis = eng::Axis::Y;
    float duration = 0.2f;
    float idleDuration = 0.2f;
    float angleMax = 10.0f;
    /// The rest between bursts, made when the component is created.
    eng::WaitForSecondsRealtime waitForSeconds{0.2f};

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    eng::Coroutine CoCameraShake();
    eng::Coroutine CoCameraShakeRotation();

  private:
    void SetAngle(eng::Axis curAxis, float angle);
};
