/*
 * Plays a scale curve once through a coroutine that hides the object, waits, samples the curve
 * each frame and finally calls the follow-up action.
 */
#include "effects/scale_animation.h"

#include <utility>

#include "engine/assets/data.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

void ScaleAnimation::StartScaleAnimation(float delayTime, std::function<void()> postAction) {
    StopAllCoroutines();
    StartCoroutine(CoScaleLerp(delayTime, std::move(postAction)));
}

eng::Coroutine ScaleAnimation::CoScaleLerp(float delayTime, std::function<void()> postAction) {
    transform()->SetLocalScale({0, 0, 0});
    co_await eng::WaitForSeconds{delayTime};
    float timer = 0;
    // A non-positive duration skips straight to the end value.
    while (timer < scaleDuration) {
        float v = scaleCurve.Evaluate(timer / scaleDuration);
        transform()->SetLocalScale({v, v, v});
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
    float end = scaleCurve.Evaluate(1);
    transform()->SetLocalScale({end, end, end});
    // Calling an empty std::function would throw, hence the test.
    if (postAction) postAction();
}

BB_REGISTER_TYPES(RegisterScaleAnimation) {
    eng::Registry::Component<ScaleAnimation>("ScaleAnimation")
        .Field("scaleCurve", &ScaleAnimation::scaleCurve)
        .Field("scaleDuration", &ScaleAnimation::scaleDuration, eng::Positive());
}
