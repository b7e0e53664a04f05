// Line animation: points set by the draw call, width along the curve every frame, erased on the
// first frame past the duration, and overlapping draws cutting each other short.
#include "effects/line_renderer_controller.h"

#include <vector>

#include "engine/core/curve.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 16;  // exact in binary: 2 s is exactly 32 frames

class LineRendererControllerTest : public testsupport::EngineTest {
  protected:
    LineRendererControllerTest() {
        eng::GameObject* go = scene().CreateGameObject("line");
        line = go->AddComponent<eng::LineRenderer>();
        ctl = go->AddComponent<LineRendererController>();
        // The curve rises from 1 at time 0 to 3 at time 1, so the expected width is 1 + 2 *
        // elapsed / duration.
        ctl->animCurve = eng::AnimationCurve::Linear(0, 1, 1, 3);
        // Sets delta time to 1/16 s before the first draw, because the step inside the draw call
        // already adds it.
        Step(1, kFrame);
    }
    // Counts the running coroutines of the whole scheduler. In these tests each running line
    // animation accounts for one, so 0 means that they have all ended.
    int Live() { return engine().scheduler().LiveCount(); }

    eng::LineRenderer* line;
    LineRendererController* ctl;
};

TEST_F(LineRendererControllerTest, WidthFollowsTheCurveAndTheLineGoesOnTheFirstFramePastTheEnd) {
    EXPECT_FLOAT_EQ(ctl->duration, 2.0f);
    ctl->DrawLine({0, 0, 0}, {1, 2, 0});
    ASSERT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->positions[1], (eng::Vector3{1, 2, 0}));
    EXPECT_TRUE(ctl->lineRender == line);
    EXPECT_FLOAT_EQ(line->startWidth, 1.0f);  // the first step ran inside the call
    for (int k = 1; k <= 32; ++k) {
        Step(1, kFrame);
        // Frame k shows the time k/16 s. At k = 16, half of the 2 s, the width is 1 + 2 * 0.5 = 2.
        const float w = 1.0f + 2.0f * (k * kFrame / 2.0f);
        ASSERT_FLOAT_EQ(line->startWidth, w) << "frame " << k;
        ASSERT_FLOAT_EQ(line->endWidth, w);
        ASSERT_EQ(line->positionCount(), 2);
    }
    EXPECT_FLOAT_EQ(line->startWidth, 3.0f);  // timer == duration still draws curve(1)
    // Frame 33 is the first with a time above the duration. It erases the points and ends the
    // coroutine together.
    Step(1, kFrame);
    EXPECT_EQ(line->positionCount(), 0);
    EXPECT_EQ(Live(), 0);
}

TEST_F(LineRendererControllerTest, DurationIsScaledTime) {
    eng::Time::SetTimeScale(0.5f);
    // Makes the halved delta of 1/32 s current before drawing. 64 frames then add up to exactly 2
    // s, when the line is still shown, and the 65th erases it.
    Step(1, kFrame);
    ctl->DrawLine({0, 0, 0}, {0, 1, 0});
    Step(64, kFrame);
    EXPECT_EQ(line->positionCount(), 2);
    Step(1, kFrame);
    EXPECT_EQ(line->positionCount(), 0);
}

TEST_F(LineRendererControllerTest, AnOverlappingDrawIsCutShortByTheEarlierOne) {
    ctl->DrawLine({0, 0, 0}, {1, 0, 0});
    Step(16, kFrame);  // one second later
    // A new draw does not stop the earlier animation: both coroutines now write to the same
    // renderer, each with its own timer.
    ctl->InitLineRenderer({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    EXPECT_EQ(line->positionCount(), 3);
    EXPECT_EQ(Live(), 2);
    // The first animation is now at frame 32, exactly its duration, so the points are still there.
    Step(16, kFrame);
    EXPECT_EQ(line->positionCount(), 3);
    Step(1, kFrame);  // the first animation ends and erases the second line
    EXPECT_EQ(line->positionCount(), 0);
    EXPECT_EQ(Live(), 1);
    // The curve never goes below 1, so a positive width after the next frame can only have been
    // written by the second animation.
    line->startWidth = -1;
    Step(1, kFrame);
    EXPECT_GT(line->startWidth, 0);  // the second still animates the width
    // Brings the second animation to 34 frames since its start, one more than the 33 it needs to
    // end.
    Step(16, kFrame);
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(line->positionCount(), 0);
}

TEST_F(LineRendererControllerTest, EmptyAndZeroLengthLinesAnimateAndEndAlike) {
    struct Case {
        const char* name;
        std::vector<eng::Vector3> points;
    };
    // The points do not affect the timing: even an empty list starts a coroutine that lives for
    // the full duration and ends on frame 33.
    for (const Case& c : {Case{"empty", {}}, Case{"zero length", {{2, 2, 0}, {2, 2, 0}}}}) {
        SCOPED_TRACE(c.name);
        ctl->InitLineRenderer(c.points);
        EXPECT_EQ(line->positionCount(), static_cast<int>(c.points.size()));
        EXPECT_EQ(Live(), 1);
        Step(32, kFrame);
        EXPECT_EQ(line->positionCount(), static_cast<int>(c.points.size()));
        EXPECT_EQ(Live(), 1);
        Step(1, kFrame);
        EXPECT_EQ(line->positionCount(), 0);
        EXPECT_EQ(Live(), 0);
    }
}

TEST_F(LineRendererControllerTest, WithoutLineRendererItIsAnError) {
    auto* lone = scene().CreateGameObject("lone")->AddComponent<LineRendererController>();
    // The object has no LineRenderer, so the draw call logs the error and starts no coroutine.
    lone->DrawLine({0, 0, 0}, {1, 1, 0});
    EXPECT_TRUE(log.Contains("has no LineRenderer"));
    EXPECT_EQ(Live(), 0);
}

TEST_F(LineRendererControllerTest, DestroyingTheRendererEndsTheAnimation) {
    ctl->DrawLine({0, 0, 0}, {1, 0, 0});
    // Only the renderer goes, while the controller and its object live on, so the coroutine itself
    // has to notice the loss. Destruction takes effect at the end of a frame, hence two steps: the
    // second is the first to find the renderer gone.
    scene().Destroy(line);
    Step(2, kFrame);
    EXPECT_EQ(Live(), 0);
}

}  // namespace
