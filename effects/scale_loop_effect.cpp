/*
 * Repeats a scale curve on a target for as long as the component is enabled, using one coroutine
 * that OnEnable starts after checking its inputs.
 */
#include "effects/scale_loop_effect.h"

#include <cmath>
#include <string>

#include "engine/assets/data.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

void ScaleLoopEffect::OnEnable() {
    StopAllCoroutines();
    if (!targetTransform) return;
    // Written as a negated comparison so that NaN is refused too; infinity needs the separate
    // test.
    if (!(interval > 0) || !std::isfinite(interval)) {
        eng::Debug::LogWarning("ScaleLoopEffect interval must be positive, got " +
                               std::to_string(interval));
        return;
    }
    StartCoroutine(CoScale());
}

void ScaleLoopEffect::OnDisable() {
    StopAllCoroutines();
}

eng::Coroutine ScaleLoopEffect::CoScale() {
    float timer = 0;
    for (;;) {
        eng::Transform* target = targetTransform.get();
        if (!target) co_return;  // the target was removed: nothing left to pulse
        // With interval 2 and timer 2.5, x is 1.25, t is 0.25 and the timer wraps to 0.5. Wrapping
        // keeps the timer small, so long runs lose no precision.
        float x = timer / interval;
        float t = x - std::trunc(x);
        timer = interval * t;
        float v = scaleCurve.Evaluate(t);
        target->SetLocalScale({v, v, v});
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
}

BB_REGISTER_TYPES(RegisterScaleLoopEffect) {
    eng::Registry::Component<ScaleLoopEffect>("ScaleLoopEffect")
        .Field("targetTransform", &ScaleLoopEffect::targetTransform)
        .Field("scaleCurve", &ScaleLoopEffect::scaleCurve)
        .Field("interval", &ScaleLoopEffect::interval, eng::Positive());
}
