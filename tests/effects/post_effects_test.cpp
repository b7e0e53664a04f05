// Post-processing effects: passes that keep the remainder of a long frame, restores on
// disable, the blood colour switch, single passes, failed look-ups and the editor labels.
#include "effects/post_effects.h"

#include <string>
#include <vector>

#include "effects/effects_support.h"
#include "engine/assets/data.h"
#include "engine/core/log.h"
#include "engine/render/post_processing.h"
#include "support/engine_fixture.h"

namespace {

using effects_test::Build;
using effects_test::ExpectNear;
using eng::Color;
using eng::Vignette;

class PostEffectsTest : public testsupport::EngineTest {
  protected:
    PostEffectsTest() {
        // The data library owns the profile, and the fixture only keeps plain pointers to it and
        // its vignette. Clearing the library frees both.
        profile = eng::DataLibrary::CreateAsset<eng::VolumeProfile>();
        profile->SetName("test profile");
        vignette = profile->Add<Vignette>();
        vignette->ParameterAt(Vignette::kIntensity)->SetValue(0.3f);
        vignette->ParameterAt(Vignette::kColor)->SetValue(Color{0.1f, 0.2f, 0.3f, 1});
        // Makes 0.25 s the last frame's step before any effect is created.
        Step(1, 0.25f);
    }
    float Intensity() const { return vignette->intensity(); }
    Color Colour() const { return vignette->color(); }

    // Creates an object with one effect component bound to the fixture's profile and a straight
    // curve from 0 to 1. set runs last, so a test can replace these values, even the profile,
    // before the effect reads them.
    template <class T>
    T* Make(const std::function<void(T*)>& set) {
        eng::GameObject* go = Build(scene(), "fx", [&](eng::GameObject* g) {
            auto* c = g->AddComponent<T>();
            c->volumeProfile = profile;
            c->animCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
            set(c);
        });
        return go->GetComponent<T>();
    }

    eng::VolumeProfile* profile = nullptr;
    Vignette* vignette = nullptr;
};

// The tested values fit an intensity of 0.5 and a pass of 1 s: each 0.25 s adds 0.125.
TEST_F(PostEffectsTest, NumberPassRisesToJustUnderIntensityAndStartsAgain) {
    auto* fx = Make<VolumeProfileController>(
        [](VolumeProfileController* c) { c->parameterId = Vignette::kIntensity; });
    // The authored value is remembered before the first write, as the restore depends on it.
    EXPECT_FLOAT_EQ(fx->originalValue, 0.3f);
    EXPECT_FLOAT_EQ(Intensity(), 0.0f);  // the first value is written at once
    // The fourth step completes the pass and starts the next one at 0, so 0.375 is the highest
    // value seen and 0.5 itself is never written here.
    for (float expected : {0.125f, 0.25f, 0.375f, 0.0f, 0.125f}) {
        Step(1, 0.25f);
        EXPECT_NEAR(Intensity(), expected, 1e-5f);
    }
    fx->SetEnabled(false);
    EXPECT_FLOAT_EQ(Intensity(), 0.3f);
}

// Starting every pass at 0 would drop the time by which a frame runs over, and the effect would
// drift with the frame rate. The excess is carried into the next pass.
TEST_F(PostEffectsTest, LongFrameKeepsTheRemainderPastWholePasses) {
    struct Case {
        float interval, frame, expected;  // curve value after one frame
    };
    // The real step is clamped to 1/3 s, so long frames are long against a short interval.
    const std::vector<Case> cases = {
        {0.1f, 0.25f, 0.5f},  // 2.5 passes: continue at 0.05 of 0.1
        {0.3f, 0.32f, 0.02f / 0.3f},
        {0.2f, 0.2f, 0.0f},  // exactly one pass: start again at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        auto* fx = Make<VolumeProfileController>([&](VolumeProfileController* v) {
            v->parameterId = Vignette::kIntensity;
            v->interval = c.interval;
            // With intensity 1 the value written equals the curve value, so expected can be
            // compared directly.
            v->intensity = 1.0f;
        });
        Step(1, c.frame);
        EXPECT_NEAR(Intensity(), c.expected, 1e-4f);
        // Destroying the object must restore the value as disabling does. The next case relies on
        // it, since it remembers whatever is in the profile.
        scene().DestroyImmediate(fx->gameObject());
        EXPECT_FLOAT_EQ(Intensity(), 0.3f);
    }
}

// With the loop off, the fourth step ends the pass and puts 0.3 back. Unlike the blood and twinkle
// effects, the base stays enabled afterwards.
TEST_F(PostEffectsTest, SinglePassOfTheBaseRestoresAndStaysEnabled) {
    auto* fx = Make<VolumeProfileController>([](VolumeProfileController* c) {
        c->parameterId = Vignette::kIntensity;
        c->isLoop = false;
    });
    Step(3, 0.25f);
    EXPECT_NEAR(Intensity(), 0.375f, 1e-5f);
    Step(1, 0.25f);
    EXPECT_FLOAT_EQ(Intensity(), 0.3f);
    EXPECT_TRUE(fx->enabled());
    // Still enabled but finished: further frames must not write again.
    Step(4, 0.25f);
    EXPECT_FLOAT_EQ(Intensity(), 0.3f);
}

// This effect drives a number and also replaces the colour, so both must be remembered and put
// back.
TEST_F(PostEffectsTest, BloodSetsTheColourWhileRunningAndRestoresBothOnDisable) {
    auto* fx =
        Make<BloodAnimEffect>([](BloodAnimEffect* c) { c->parameterId = Vignette::kIntensity; });
    EXPECT_EQ(fx->originalColor, (Color{0.1f, 0.2f, 0.3f, 1}));
    // The colour is switched in full at once, while the number rises along the curve.
    EXPECT_EQ(Colour(), Color::red());
    Step(2, 0.25f);
    // Halfway through the pass: 0.5 of the curve times intensity 0.5.
    EXPECT_NEAR(Intensity(), 0.25f, 1e-5f);
    EXPECT_EQ(Colour(), Color::red());
    fx->SetEnabled(false);
    EXPECT_FLOAT_EQ(Intensity(), 0.3f);
    EXPECT_EQ(Colour(), (Color{0.1f, 0.2f, 0.3f, 1}));

    fx->isLoop = false;
    fx->SetEnabled(true);
    // Four steps make one whole pass, after which both values are restored without a call to
    // SetEnabled.
    Step(4, 0.25f);
    EXPECT_FALSE(fx->enabled());  // a single pass switches the effect off
    EXPECT_FLOAT_EQ(Intensity(), 0.3f);
    EXPECT_EQ(Colour(), (Color{0.1f, 0.2f, 0.3f, 1}));
}

// The curve value is the blend factor between the authored colour and dstColor. With a slope of 2
// it is 0.5 after 0.25 s and 1 after 0.5 s.
TEST_F(PostEffectsTest, VignetteColourBlendsClampedAndASinglePassSwitchesOff) {
    auto* fx = Make<VignetteColorTwinkle>([](VignetteColorTwinkle* c) {
        c->colorParamId = Vignette::kColor;
        c->dstColor = Color{0.9f, 0.0f, 0.1f, 1};
        c->animCurve = eng::AnimationCurve::Linear(0, 0, 1, 2);  // overshoots past 0.5
        c->isLoop = false;
    });
    const Color authored{0.1f, 0.2f, 0.3f, 1}, dst{0.9f, 0.0f, 0.1f, 1};
    ExpectNear(Colour(), authored);
    Step(1, 0.25f);
    // The midpoint works out as (0.5, 0.1, 0.2, 1).
    ExpectNear(Colour(), Color::Lerp(authored, dst, 0.5f));
    Step(1, 0.25f);
    ExpectNear(Colour(), dst);  // factor 1.0, then clamped
    // Passes 0.75 s, where the curve gives 1.5, and reaches the end of the pass.
    Step(2, 0.25f);
    EXPECT_FALSE(fx->enabled());
    EXPECT_EQ(Colour(), authored);

    fx->SetEnabled(true);  // another pass
    Step(1, 0.25f);
    ExpectNear(Colour(), Color::Lerp(authored, dst, 0.5f));
    // Interrupted in the middle of a pass, so the colour has to come back from the remembered
    // value.
    fx->SetEnabled(false);
    EXPECT_EQ(Colour(), authored);
}

// A failed look-up leaves component null, and from then on the effect must neither write nor
// restore anything.
TEST_F(PostEffectsTest, BadIndicesOrTypesLeaveTheComponentWithoutATarget) {
    struct Case {
        int componentId, parameterId;
        const char* fragment;
    };
    // The first three cases are indices out of range. The last two find a parameter, but one that
    // does not hold a number.
    const std::vector<Case> cases = {
        {1, Vignette::kIntensity, "no effect component at index 1"},
        {-1, Vignette::kIntensity, "no effect component at index -1"},
        {0, 9, "no parameter at index 9"},
        {0, Vignette::kColor, "is not a number"},
        {0, Vignette::kRounded, "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        // Emptied for each case, so a count of 1 belongs to this case alone.
        log.Clear();
        auto* fx = Make<VolumeProfileController>([&](VolumeProfileController* v) {
            v->componentId = c.componentId;
            v->parameterId = c.parameterId;
        });
        EXPECT_EQ(fx->component, nullptr);
        EXPECT_EQ(log.CountContaining(c.fragment), 1);
        Step(2, 0.25f);
        EXPECT_FLOAT_EQ(Intensity(), 0.3f);
        scene().DestroyImmediate(fx->gameObject());
        // Removal normally restores a remembered value. Without a target there is none, and
        // writing one would damage the profile.
        EXPECT_FLOAT_EQ(Intensity(), 0.3f);
    }

    log.Clear();
    // The opposite mismatch: the twinkle needs a colour and is pointed at a number.
    auto* twinkle = Make<VignetteColorTwinkle>(
        [](VignetteColorTwinkle* v) { v->colorParamId = Vignette::kIntensity; });
    EXPECT_EQ(twinkle->component, nullptr);
    EXPECT_TRUE(log.Contains("is not a colour"));
    EXPECT_EQ(Colour(), (Color{0.1f, 0.2f, 0.3f, 1}));

    log.Clear();
    auto* noProfile = Make<BloodAnimEffect>([](BloodAnimEffect* v) { v->volumeProfile = nullptr; });
    EXPECT_EQ(noProfile->component, nullptr);
    EXPECT_TRUE(log.Contains("no volume profile"));
}

// Progress is time divided by the interval, so 0 cannot give a curve value. The effect reports it
// and leaves the number and the colour alone, also when it is disabled.
TEST_F(PostEffectsTest, NonPositiveIntervalIsRefusedWithAnError) {
    auto* fx = Make<BloodAnimEffect>([](BloodAnimEffect* v) {
        v->parameterId = Vignette::kIntensity;
        v->interval = 0;
    });
    EXPECT_TRUE(log.Contains("interval must be greater than 0"));
    Step(3, 0.25f);
    EXPECT_FLOAT_EQ(Intensity(), 0.3f);
    EXPECT_EQ(Colour(), (Color{0.1f, 0.2f, 0.3f, 1}));
    fx->SetEnabled(false);
    EXPECT_FLOAT_EQ(Intensity(), 0.3f);
}

// The effect has to notice that its profile is gone while running, on disable and on enabling
// again. Intensity and Colour are not called after the clear, since they would read through a
// freed vignette.
TEST_F(PostEffectsTest, AProfileThatGoesAwayLeavesTheEffectWithoutATarget) {
    auto* fx =
        Make<BloodAnimEffect>([](BloodAnimEffect* c) { c->parameterId = Vignette::kIntensity; });
    Step(1, 0.25f);
    eng::DataLibrary::Clear();  // frees the profile under the running effect
    Step(2, 0.25f);
    fx->SetEnabled(false);
    fx->SetEnabled(true);
    EXPECT_FALSE(fx->volumeProfile);
    // The fixture's own pointers now refer to freed objects, so they are emptied.
    profile = nullptr;
    vignette = nullptr;
}

TEST_F(PostEffectsTest, EditorLabels) {
    // Joins label and heading with a bar, so a field without a heading gives a text that ends in
    // "|". Looking up by field name keeps the test independent of the list's order.
    auto find = [](const std::vector<EditorFieldLabel>& labels, std::string field) {
        for (const EditorFieldLabel& l : labels)
            if (field == l.field) return std::string(l.label) + "|" + l.heading;
        // Returned for an absent field, so the failure shows "missing".
        return std::string("missing");
    };
    const auto& base = VolumeProfileController::EditorLabels();
    EXPECT_EQ(find(base, "volumeProfile"), "后处理配置|");
    EXPECT_EQ(find(base, "componentId"), "特效组件ID|参数调整");
    EXPECT_EQ(find(base, "parameterId"), "参数ID|");
    EXPECT_EQ(find(base, "animCurve"), "变化曲线|");
    EXPECT_EQ(find(base, "interval"), "单次变化时长|");
    EXPECT_EQ(find(base, "intensity"), "强度|");
    EXPECT_EQ(find(base, "isLoop"), "是否循环|");
    EXPECT_EQ(find(BloodAnimEffect::EditorLabels(), "dstColor"), "颜色设置|参数调整");
    // The blood effect's list also contains the base fields.
    EXPECT_EQ(find(BloodAnimEffect::EditorLabels(), "interval"), "单次变化时长|");
    const auto& vig = VignetteColorTwinkle::EditorLabels();
    EXPECT_EQ(find(vig, "colorParamId"), "参数ID|");
    EXPECT_EQ(find(vig, "dstColor"), "目标颜色|");
    EXPECT_EQ(find(vig, "componentId"), "特效组件ID|参数调整");
}

}  // namespace
