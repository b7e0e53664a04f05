// Plays a designer curve once on the object's uniform local scale, after a delay.
//
// `StartScaleAnimation(delay, postAction)` abandons any running playback (its follow-up action
// never runs), sets the scale to 0 at once, waits `delayTime` seconds of game time, then writes
// (1, 1, 1) x `scaleCurve`(timer / `scaleDuration`) every frame for `scaleDuration` seconds,
// ends at exactly `scaleCurve`(1) and then runs `postAction` if present. The scale is absolute,
// not a factor on the template's scale. Deactivating or removing the object stops the
// playback where it is; the follow-up action then never runs.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/curve.h"

class ScaleAnimation : public eng::Behaviour {
  public:
    eng::AnimationCurve scaleCurve;
    float scaleDuration = 0.2f;

    /// Replaces any running playback with a new one (see the header comment).
    void StartScaleAnimation(float delayTime, std::function<void()> postAction);
    eng::Coroutine CoScaleLerp(float delayTime, std::function<void()> postAction);
};
