#include "effects/shake_effects.h"

#include "engine/assets/data.h"
#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

// ---- PositionShakeRandom ------------------------------------------------------------------

void PositionShakeRandom::ShakeRandom() {
    if (curShake) return;
    curShake = StartCoroutine(CoShakeRandomInsideUnitSphere());
}

eng::Coroutine PositionShakeRandom::CoShakeRandomInsideUnitSphere() {
    eng::Transform* t = transform();
    eng::Vector3 rest = t->localPosition();
    float timer = 0;
    while (timer < duration) {
        t->SetLocalPosition(rest + eng::Random::insideUnitSphere() * intensity);
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
    t->SetLocalPosition(rest);
    curShake = {};
}

void PositionShakeRandom::Update() {
    if (eng::Input::GetKeyUp("space")) ShakeRandom();
}

// ---- RotationShakeRandom ------------------------------------------------------------------

void RotationShakeRandom::Awake() {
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
        SetAngle(rotationAxis, eng::Random::Range(-angleMax, angleMax));
        timer += eng::Time::unscaledDeltaTime();
        co_await eng::WaitForNextFrame{};
    }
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
            return;
    }
    transform()->SetEulerAngles(e);
}

BB_REGISTER_TYPES(RegisterShakeEffects) {
    eng::Registry::Component<PositionShakeRandom>("PositionShakeRandom")
        .Field("intensity", &PositionShakeRandom::intensity, eng::NonNegative())
        .Field("duration", &PositionShakeRandom::duration, eng::Positive())
        .Method("ShakeRandom", &PositionShakeRandom::ShakeRandom);
    eng::Registry::Component<RotationShakeRandom>("RotationShakeRandom")
        .Field("rotationAxis", &RotationShakeRandom::rotationAxis)
        .Field("duration", &RotationShakeRandom::duration, eng::Positive())
        .Field("idleDuration", &RotationShakeRandom::idleDuration, eng::NonNegative())
        .Field("angleMax", &RotationShakeRandom::angleMax);
}
