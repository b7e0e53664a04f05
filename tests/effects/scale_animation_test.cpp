// Pop-in scale animation (delay, curve, follow-up action) and the looping scale pulse.
#include <functional>

#include "effects/scale_animation.h"
#include "effects/scale_loop_effect.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "support/engine_fixture.h"

namespace {

// These tests step a fixed number of frames and compare an object's uniform scale with values
// worked out by hand from a linear or constant curve. Most use a frame of 1/16 s, a power of two,
// so delays and durations add up without rounding and each expected value belongs to one known
// frame. Playback is started by a call with a delay and a follow-up action, or by enabling the
// looping component. The loop test picks its own frame lengths, because it needs steps longer than
// a period.
constexpr float kFrame = 1.0f / 16;  // exact in binary, so waits end on a known frame

class ScaleAnimationTest : public testsupport::EngineTest {
  protected:
    ScaleAnimationTest() { Step(1, kFrame); }
    float Scale(eng::Transform* t) const { return t->localScale().x; }
    void ExpectUniform(eng::Transform* t, float v) const {
        EXPECT_NEAR(t->localScale().x, v, 1e-5f);
        EXPECT_NEAR(t->localScale().y, v, 1e-5f);
        EXPECT_NEAR(t->localScale().z, v, 1e-5f);
    }
};

TEST_F(ScaleAnimationTest, WaitsAtZeroThenFollowsTheCurveAndEndsAtItsLastValue) {
    auto* anim = scene().CreateGameObject("brick")->AddComponent<ScaleAnimation>();
    // The curve runs from 1 to 3, so the waiting scale of 0 cannot be mistaken for a sample. With
    // 0.25 s over four frames the samples fall at 0, 0.25, 0.5 and 0.75 of the curve: 1, 1.5, 2
    // and 2.5.
    anim->scaleCurve = eng::AnimationCurve::Linear(0, 1, 1, 3);
    anim->scaleDuration = 0.25f;
    eng::Transform* t = anim->transform();
    int calls = 0;
    anim->StartScaleAnimation(0.125f, [&] {
        ++calls;
        // The end value must already be on the object when the action runs.
        ExpectUniform(t, 3);
    });
    ExpectUniform(t, 0);
    // Two frames of delay, then four curve samples, then the end value and the action.
    for (float expected : {0.0f, 1.0f, 1.5f, 2.0f, 2.5f}) {
        Step(1, kFrame);
        ExpectUniform(t, expected);
        EXPECT_EQ(calls, 0);
    }
    Step(1, kFrame);
    ExpectUniform(t, 3);
    EXPECT_EQ(calls, 1);
    Step(3, kFrame);
    EXPECT_EQ(calls, 1);
}

TEST_F(ScaleAnimationTest, ARestartAbandonsTheFirstPlaybackAndItsAction) {
    auto* anim = scene().CreateGameObject("circle")->AddComponent<ScaleAnimation>();
    anim->scaleCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    int first = 0, second = 0;
    anim->StartScaleAnimation(0, [&] { ++first; });
    Step(2, kFrame);
    // The restart comes mid-playback and puts the scale back to 0 at once, without waiting for a
    // frame.
    anim->StartScaleAnimation(0, [&] { ++second; });
    ExpectUniform(anim->transform(), 0);
    Step(10, kFrame);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(ScaleAnimationTest, DeactivatingStopsThePlaybackForGood) {
    auto* anim = scene().CreateGameObject("brick")->AddComponent<ScaleAnimation>();
    anim->scaleCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    int calls = 0;
    anim->StartScaleAnimation(0, [&] { ++calls; });
    Step(2, kFrame);
    float where = Scale(anim->transform());
    anim->gameObject()->SetActive(false);
    Step(10, kFrame);
    anim->gameObject()->SetActive(true);
    Step(10, kFrame);
    // Deactivation neither resets nor completes the scale, and activating again does not resume
    // it, so the action is never called.
    EXPECT_FLOAT_EQ(Scale(anim->transform()), where);
    EXPECT_EQ(calls, 0);
}

TEST_F(ScaleAnimationTest, LoopWrapsItsTimerIntoOnePeriod) {
    auto* loop = scene().CreateGameObject("pulse")->AddComponent<ScaleLoopEffect>();
    // Switched off while its fields are set, so that the enabling below is the start being
    // measured.
    loop->SetEnabled(false);
    loop->scaleCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    loop->interval = 1;
    loop->targetTransform = loop->transform();
    eng::Transform* t = loop->transform();

    eng::Time::SetTimeScale(5);
    Step(1, 0.18f);          // game step 0.9
    loop->SetEnabled(true);  // samples t = 0, timer 0.9
    ExpectUniform(t, 0);
    Step(1, 0.27f);  // samples 0.9, then the timer grows by 1.35 to 2.25
    ExpectUniform(t, 0.9f);
    // A timer of 2.25 with a period of 1 must be read at 0.25. Taking off a single period would
    // leave 1.25, still past the end of the curve.
    Step(1, 0.01f);
    ExpectUniform(t, 0.25f);

    loop->SetEnabled(false);
    Step(3, 0.05f);
    ExpectUniform(t, 0.25f);
    loop->SetEnabled(true);  // restarts from the curve's start
    ExpectUniform(t, 0);
}

TEST_F(ScaleAnimationTest, LoopWithoutTargetOrWithABadIntervalDoesNothing) {
    auto* loop = scene().CreateGameObject("pulse")->AddComponent<ScaleLoopEffect>();
    // The constant 3 would show at once if the curve were applied; a scale still at 1 proves that
    // nothing was written.
    loop->scaleCurve = eng::AnimationCurve::Constant(0, 1, 3);
    loop->SetEnabled(false);
    loop->SetEnabled(true);
    Step(3, kFrame);
    ExpectUniform(loop->transform(), 1);

    loop->SetEnabled(false);
    loop->targetTransform = loop->transform();
    loop->interval = 0;
    loop->SetEnabled(true);
    Step(3, kFrame);
    ExpectUniform(loop->transform(), 1);
    // Three frames ran with the bad interval, yet it is reported once and not per frame.
    EXPECT_EQ(log.CountContaining("ScaleLoopEffect interval must be positive"), 1);
}

}  // namespace
