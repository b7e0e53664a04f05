// Shakes: a short positional jitter on request, and endless angle bursts while enabled.
#pragma once

#include "engine/assets/axis_flags.h"
#include "engine/core/component.h"
#include "engine/core/coroutine.h"

/// Jitters its object's local position around where it stands for `duration` seconds of game
/// time: every frame the position is the rest position plus a uniform random point of the ball
/// of radius `intensity`; at the end it is exactly the rest position. A request while a shake
/// is under way is ignored. The space key released this frame requests a shake. The shake
/// stands still while the time scale is 0.
class PositionShakeRandom : public eng::Behaviour {
  public:
    float intensity = 0.1f;
    float duration = 0.5f;
    /// The shake under way; tests false when idle.
    eng::SequenceHandle curShake;

    /// Starts one shake unless one is under way.
    void ShakeRandom();
    eng::Coroutine CoShakeRandomInsideUnitSphere();
    void Update() override;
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
