// Group and world-label fades: linear opacity steps, hide/show around the fade, restarts.
#include "effects/canvas_group_fade_effect.h"
#include "effects/text_mesh_fade_effect.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"

namespace {

// One eighth is exact in binary. The default fades last 0.5 s, so each frame changes the opacity
// by 0.125 / 0.5 = 0.25 and a full fade takes four frames.
constexpr float kFrame = 0.125f;

class FadeEffectTest : public testsupport::EngineTest {
  protected:
    // Delta time must already be 0.125 when a test starts a fade: the step inside the call shows
    // opacity 0 and then adds that delta, which gives 0.25 on the next frame.
    FadeEffectTest() {
        // Every fade step adds the frame's delta time, also the first one inside the call.
        Step(1, kFrame);
    }
    // canvasGroup is not assigned here, as the component finds the group on its own object. Adding
    // the component also hides the object, so the returned fade starts out inactive.
    CanvasGroupFadeEffect* MakeGroupFade() {
        eng::GameObject* go = scene().CreateGameObject("combo");
        group = go->AddComponent<eng::CanvasGroup>();
        return go->AddComponent<CanvasGroupFadeEffect>();
    }
    // Unlike the group fade, this one gets its target by hand. The rendered flag matters because
    // FadeIn acts only on a label that is not being rendered.
    TextMeshFadeEffect* MakeLabelFade(bool rendered) {
        eng::GameObject* go = scene().CreateGameObject("counter");
        label = go->AddComponent<eng::TextMesh>();
        label->SetEnabled(rendered);
        auto* fade = go->AddComponent<TextMeshFadeEffect>();
        fade->textMesh = label;
        return fade;
    }
    eng::CanvasGroup* group = nullptr;
    eng::TextMesh* label = nullptr;
};

TEST_F(FadeEffectTest, GroupStartsHiddenAndFadesInAndOutInLinearSteps) {
    CanvasGroupFadeEffect* fade = MakeGroupFade();
    EXPECT_FALSE(fade->gameObject()->activeSelf());
    EXPECT_EQ(fade->canvasGroup.get(), group);

    // FadeIn activates the hidden object itself, so callers need not do so first.
    fade->FadeIn();
    EXPECT_TRUE(fade->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f}) {
        Step(1, kFrame);
        EXPECT_FLOAT_EQ(group->alpha, expected);
    }

    fade->FadeOut();
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    for (float expected : {0.75f, 0.5f, 0.25f}) {
        Step(1, kFrame);
        EXPECT_FLOAT_EQ(group->alpha, expected);
        EXPECT_TRUE(fade->gameObject()->activeSelf());
    }
    // The fourth step reaches 0 and deactivates the object in the same frame.
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    EXPECT_FALSE(fade->gameObject()->activeSelf());
}

TEST_F(FadeEffectTest, GroupFadesRestartFromTheirStartOpacity) {
    CanvasGroupFadeEffect* fade = MakeGroupFade();
    fade->FadeIn();
    Step(1, kFrame);  // 0.25
    fade->FadeOut();  // jumps to full opacity
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    Step(1, kFrame);
    // The fade-out has replaced the fade-in and runs its full length from 1, instead of continuing
    // from the 0.25 reached before.
    EXPECT_FLOAT_EQ(group->alpha, 0.75f);
    fade->FadeIn();  // during a fade-out: from 0 again
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(group->alpha, 0.25f);
}

TEST_F(FadeEffectTest, ZeroDurationsSetTheEndStateAtOnce) {
    CanvasGroupFadeEffect* fade = MakeGroupFade();
    fade->fadeInDuration = 0;
    fade->fadeOutDuration = 0;
    // The end state has to be there when the call returns, with no frame in between. Dividing
    // elapsed time by duration would give 0 / 0 here.
    fade->FadeIn();
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    fade->FadeOut();
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    EXPECT_FALSE(fade->gameObject()->activeSelf());
    Step(2, kFrame);  // the sequence that hid its own object is gone cleanly
    EXPECT_FALSE(fade->gameObject()->activeSelf());
}

TEST_F(FadeEffectTest, FadesStandStillAtTimeScaleZero) {
    CanvasGroupFadeEffect* fade = MakeGroupFade();
    fade->FadeIn();
    eng::Time::SetTimeScale(0);
    // The call has already added one delta at scale 1, and it shows only on this frame. The frozen
    // value is therefore 0.25, not 0, and has to be read after the step.
    Step(1, kFrame);
    float frozen = group->alpha;
    Step(5, kFrame);
    EXPECT_FLOAT_EQ(group->alpha, frozen);
    eng::Time::SetTimeScale(1);
    // Two frames add only one step of 0.25: the first still draws the frozen time and then adds
    // its delta, and the second shows the result, 0.5.
    Step(2, kFrame);
    EXPECT_FLOAT_EQ(group->alpha, frozen + 0.25f);
}

TEST_F(FadeEffectTest, LabelFadesInFromHiddenAndOutToUnrendered) {
    TextMeshFadeEffect* fade = MakeLabelFade(false);
    fade->FadeIn();
    EXPECT_TRUE(label->enabled());
    EXPECT_FLOAT_EQ(label->color.a, 0.0f);
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f}) {
        Step(1, kFrame);
        EXPECT_FLOAT_EQ(label->color.a, expected);
    }
    fade->FadeOut();
    EXPECT_FLOAT_EQ(label->color.a, 1.0f);
    Step(4, kFrame);
    EXPECT_FLOAT_EQ(label->color.a, 0.0f);
    // A label is hidden by switching off its component, not its object, in the frame that reaches
    // opacity 0.
    EXPECT_FALSE(label->enabled());
}

TEST_F(FadeEffectTest, LabelFadeInIsIgnoredWhileTheLabelIsRendered) {
    TextMeshFadeEffect* fade = MakeLabelFade(true);
    fade->FadeOut();
    Step(1, kFrame);
    fade->FadeIn();  // still rendered (fading out): no effect at all
    // The ignored FadeIn neither resets the opacity nor stops the running fade-out, so three more
    // steps finish it. Only then is the label unrendered and a new FadeIn accepted.
    EXPECT_FLOAT_EQ(label->color.a, 0.75f);
    Step(3, kFrame);
    EXPECT_FALSE(label->enabled());
    fade->FadeIn();
    EXPECT_TRUE(label->enabled());
    EXPECT_FLOAT_EQ(label->color.a, 0.0f);
}

}  // namespace
