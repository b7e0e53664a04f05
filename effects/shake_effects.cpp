/*
 * Shakes an object's local position on request, or one of its world angles in a repeating cycle.
 * `ShakeRandom` starts a coroutine that scatters the position around `rest_`, and `curShake` marks
 * it as running for the other methods; `StopShake` or the end of the shake returns to `rest_` and
 * clears the handle. The rotation shake starts when enabled and alternates shaking with an idle
 * wait. Position shakes run on scaled game time, rotation shakes on unscaled time, so only the
 * latter go on at time scale 0.
 */
#include "effects/shake_effects.h"

#include "engine/assets/data.h"
#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

// ---- PositionShakeRandom ------------------------------------------------------------------

void PositionShakeRandom::ShakeRandom() {
    // A request during a shake is dropped. Starting a second one would take the displaced position
    // as `rest_` and leave the object off its place.
    if (curShake) return;
    curShake = StartCoroutine(CoShakeRandomInsideUnitSphere());
}

void PositionShakeRandom::StopShake() {
    if (!curShake) return;
    StopCoroutine(curShake);
    curShake = {};
    transform()->SetLocalPosition(rest_);
}

eng::Vector3 PositionShakeRandom::Offset() const {
    if (!curShake) return eng::Vector3::zero();
    return transform()->localPosition() - rest_;
}

eng::Vector3 PositionShakeRandom::RestLocalPosition() const {
    // `rest_` is current only during a shake; otherwise the object's own position is the rest
    // position.
    return curShake ? rest_ : transform()->localPosition();
}

eng::Vector3 PositionShakeRandom::NextOffset() {
    if (randomSeed == 0) return eng::Random::Of(eng::Random::Stream::Effects).insideUnitSphere();
    // Seeds once: these xor-shift steps never turn a nonzero state into 0, so later shakes
    // continue the sequence instead of repeating it.
    if (stream_ == 0) stream_ = static_cast<uint32_t>(randomSeed);
    auto next = [this] {
        stream_ ^= stream_ << 13;
        stream_ ^= stream_ >> 17;
        stream_ ^= stream_ << 5;
        // The top 24 bits fit a float exactly: 0 gives -1, 12582912 gives 0.5.
        return static_cast<float>(stream_ >> 8) / 8388608.0f - 1.0f;  // [-1, 1)
    };
    // Rejection from the cube keeps the point uniform over the ball's volume.
    for (;;) {
        eng::Vector3 p(next(), next(), next());
        // The ball fills about 52% of the cube (pi/6), so a point takes about two tries on
        // average.
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

eng::Coroutine PositionShakeRandom::CoShakeRandomInsideUnitSphere() {
    eng::Transform* t = transform();
    rest_ = t->localPosition();
    float timer = 0;
    bool first = true;
    while (timer < duration) {
        // A frame of no game time (time scale 0) keeps the last offset: a paused shake holds.
        float step = eng::Time::deltaTime();
        // Added to `rest_`, not to the current position, so offsets do not build up. `first` lets
        // a shake begun at time scale 0 still show an offset.
        if (first || step > 0) t->SetLocalPosition(rest_ + NextOffset() * intensity);
        first = false;
        timer += step;
        co_await eng::WaitForNextFrame{};
    }
    t->SetLocalPosition(rest_);
    curShake = {};
}

void PositionShakeRandom::Update() {
    if (shakeOnSpaceKey && eng::Input::GetKeyUp("space")) ShakeRandom();
}

// ---- RotationShakeRandom ------------------------------------------------------------------

void RotationShakeRandom::Awake() {
    // Built once, so a later change of `idleDuration` has no effect on the wait.
    waitForSeconds = eng::WaitForSecondsRealtime{idleDuration};
}

void RotationShakeRandom::OnEnable() {
    StartCoroutine(CoCameraShake());
}

void RotationShakeRandom::OnDisable() {
    StopAllCoroutines();
}

eng::Coroutine RotationShakeRandom::CoCameraShake() {
    for (;;) {
        co_await CoCameraShakeRotation();
        co_await waitForSeconds;
    }
}

eng::Coroutine RotationShakeRandom::CoCameraShakeRotation() {
    float timer = 0;
    while (timer < duration) {
        SetAngle(rotationAxis,
                 eng::Random::Of(eng::Random::Stream::Effects).Range(-angleMax, angleMax));
        timer += eng::Time::unscaledDeltaTime();
        co_await eng::WaitForNextFrame{};
    }
    // Ends at 0, not at the angle held before the shake, so the chosen world angle should rest at
    // 0.
    SetAngle(rotationAxis, 0);
}

void RotationShakeRandom::SetAngle(eng::Axis curAxis, float angle) {
    eng::Vector3 e = transform()->eulerAngles();
    switch (curAxis) {
        case eng::Axis::X:
            e.x = angle;
            break;
        case eng::Axis::Y:
            e.y = angle;
            break;
        case eng::Axis::Z:
            e.z = angle;
            break;
        default:
            // Combined or empty axis flags leave the rotation unwritten.
            return;
    }
    transform()->SetEulerAngles(e);
}

BB_REGISTER_TYPES(RegisterShakeEffects) {
    eng::Registry::Component<PositionShakeRandom>("PositionShakeRandom")
        .Field("intensity", &PositionShakeRandom::intensity, eng::NonNegative())
        .Field("duration", &PositionShakeRandom::duration, eng::Positive())
        .Field("shakeOnSpaceKey", &PositionShakeRandom::shakeOnSpaceKey)
        .Field("randomSeed", &PositionShakeRandom::randomSeed)
        .Method("ShakeRandom", &PositionShakeRandom::ShakeRandom);
    eng::Registry::Component<RotationShakeRandom>("RotationShakeRandom")
        .Field("rotationAxis", &RotationShakeRandom::rotationAxis)
        .Field("duration", &RotationShakeRandom::duration, eng::Positive())
        .Field("idleDuration", &RotationShakeRandom::idleDuration, eng::NonNegative())
        .Field("angleMax", &RotationShakeRandom::angleMax);
}
