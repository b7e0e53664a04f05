// Pulses a target's uniform local scale along a designer curve with a fixed period.
//
// Plays exactly while the component is enabled and its object active: enabling restarts the
// loop from the curve's start (when `targetTransform` is set), disabling stops it. Each frame
// writes (1, 1, 1) x `scaleCurve`(t), t being the fractional part of timer / `interval`, so the
// curve is sampled on [0, 1) and never exactly at 1. Advances by the scaled frame time.
// `interval` must be positive; a non-positive one leaves the target unchanged (logged).
#pragma once

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/curve.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

class ScaleLoopEffect : public eng::Behaviour {
  public:
    eng::Ref<eng::Transform> targetTransform;
    eng::AnimationCurve scaleCurve;
    float interval = 1.0f;

    void OnEnable() override;
    void OnDisable() override;
    eng::Coroutine CoScale();
};
