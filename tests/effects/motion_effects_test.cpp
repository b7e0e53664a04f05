// Motion effects: knock-back distance, dash end points, the rush's frame positions, the
// navigation-mesh edge and the agent freeze.
#include "effects/motion_effects.h"

#include <vector>

#include "effects/effects_support.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/nav_agent.h"
#include "engine/physics/navmesh.h"
#include "engine/render/debug_draw.h"
#include "support/engine_fixture.h"

namespace {

using effects_test::Build;
using effects_test::ExpectNear;
using eng::Vector3;

// Fixture for the motion components. Each test places objects with At, starts a move through the
// component's own call and then drives it with Step, so every expected position follows from the
// frame length and the number of steps.
class MotionEffectsTest : public testsupport::EngineTest {
  protected:
    MotionEffectsTest() {
        // The navigation mesh is static state shared by all tests. It is emptied before and after
        // each one, so a polygon added by one test cannot limit a move in another.
        eng::NavMesh::Clear();
        // The first step of every move runs inside the start call and adds the last frame's step.
        Step(1, 0.1f);
    }
    ~MotionEffectsTest() override { eng::NavMesh::Clear(); }

    // The position is set before any component is added, so a move started later takes it as its
    // starting point.
    eng::GameObject* At(const char* name, Vector3 p) {
        eng::GameObject* go = scene().CreateGameObject(name);
        go->transform()->SetPosition(p);
        return go;
    }
};

// The enemy stands at x = -3 and one unit lower, so the push goes along +x only. Power 2 with the
// component's other settings at their defaults gives a distance of 2 and the end point (2, 0, 0).
TEST_F(MotionEffectsTest, PunchAwayMovesExactlyPowerTimesRadiusHorizontally) {
    eng::GameObject* enemy = At("enemy", {-3, -1, 0});
    eng::GameObject* self = At("self", {0, 0, 0});
    auto* punch = self->AddComponent<PunchAway>();
    punch->animCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    int pre = 0, post = 0;
    punch->StartPunchedAway(
        enemy, 2.0f, [&] { ++pre; }, [&] { ++post; });
    // The whole text is compared, and the power must print as "2", without decimals.
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "||||||||||||||||||||CoPunchAway 2"), 1);
    // No frame has run yet, so the first callback must have been called inside the start call.
    EXPECT_EQ(pre, 1);
    // The loop ends at the follow-up or after ten frames. The range checks on each frame also
    // catch an overshoot that the end position alone would hide.
    for (int i = 0; i < 10 && post == 0; ++i) {
        Step(1, 0.1f);
        Vector3 p = self->transform()->position();
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 2.0f);
        EXPECT_FLOAT_EQ(p.y, 0.0f);
    }
    // The loop can also run out with post still 0, and this check catches that.
    EXPECT_EQ(post, 1);
    // Exact equality: the last write has to be the end point itself, not a sum of small steps.
    EXPECT_EQ(self->transform()->position(), (Vector3{2, 0, 0}));
}

// The enemy stands at z = -1, so both pushes go along +z. The constant curve of 1.7 puts the
// object at the full distance with the first write.
TEST_F(MotionEffectsTest, PunchAwayCurveOvershootIsClampedAndRestartDropsFollowUp) {
    eng::GameObject* enemy = At("enemy", {0, 0, -1});
    eng::GameObject* self = At("self", {0, 0, 0});
    auto* punch = self->AddComponent<PunchAway>();
    punch->animCurve = eng::AnimationCurve::Constant(0, 1, 1.7f);
    int firstPost = 0, secondPost = 0;
    punch->StartPunchedAway(enemy, 1.0f, nullptr, [&] { ++firstPost; });
    EXPECT_FLOAT_EQ(self->transform()->position().z, 1.0f);  // clamped progress 1, not 1.7
    Step(1, 0.1f);
    // The second push starts from z = 1, where the first one left the object, and adds another
    // unit, which gives z = 2. It replaces the running push, so the first follow-up is lost.
    punch->StartPunchedAway(enemy, 1.0f, nullptr, [&] { ++secondPost; });
    Step(10, 0.1f);
    EXPECT_EQ(firstPost, 0);
    EXPECT_EQ(secondPost, 1);
    ExpectNear(self->transform()->position(), {0, 0, 2});
}

// Each case dashes from the origin with the component's own keepDistance. The ends follow from a
// distance of 0.5: 5 - 0.5 = 4.5 and 0.3 - 0.5 = -0.2.
TEST_F(MotionEffectsTest, DashEndsKeepDistanceShortOfTheTargetFacingIt) {
    struct Case {
        Vector3 target;
        Vector3 end;
    };
    const std::vector<Case> cases = {
        {{5, 0, 0}, {4.5f, 0, 0}},      // 5 units away: 4.5 out
        {{0.3f, 2, 0}, {-0.2f, 0, 0}},  // closer than keepDistance: 0.2 behind the start
        {{0, -1, -5}, {0, 0, -4.5f}},   // the vertical is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.x);
        eng::GameObject* self = At("dasher", {0, 0, 0});
        auto* dash = self->AddComponent<Dash2Target>();
        dash->duration = 0.2f;
        dash->animCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
        // Lines from an earlier case are dropped, so back() below can only be one drawn by this
        // dash.
        eng::Debug::ClearDebugLines();
        int post = 0;
        dash->StartDash(c.target, nullptr, [&] { ++post; });
        // The height difference is removed before normalizing. With it, the second case, two units
        // up, would expect a steep upward look.
        Vector3 facing = Vector3{c.target.x, 0, c.target.z}.normalized();
        // Checked before any step, so the turn has to happen inside StartDash.
        ExpectNear(self->transform()->forward(), facing);
        Vector3 end = c.end;
        // The marker is a vertical line, 3 units high, standing on the end point. It is only
        // checked when running as the editor, and the ASSERT protects back() from an empty list.
        if (eng::Application::isEditor()) {
            ASSERT_FALSE(eng::Debug::DebugLines().empty());
            const eng::Debug::DebugLine& l = eng::Debug::DebugLines().back();
            ExpectNear(l.start, end);
            ExpectNear(l.end, end + Vector3{0, 3, 0});
            EXPECT_EQ(l.color, (eng::Color{0, 1, 1, 1}));
            EXPECT_FLOAT_EQ(l.duration, 2.0f);
        }
        Step(5, 0.1f);
        EXPECT_EQ(post, 1);
        ExpectNear(self->transform()->position(), end);
        // In the second case the object moves backwards and must still look at the target.
        ExpectNear(self->transform()->forward(), facing);
    }
}

// A rush writes a position only while its elapsed time is within the duration. It does not jump to
// the destination at the end, so the last point depends on the frame length.
TEST_F(MotionEffectsTest, RushWritesTheFramePositionsWithinTheDuration) {
    struct Case {
        float frame;
        std::vector<float> fractions;  // positions written, in order, as fractions of the way
    };
    // The fractions are elapsed time over 0.3 s. Frames of 0.08 s reach 0, 0.08, 0.16 and 0.24,
    // and 0.24 / 0.3 = 0.8. The next time, 0.32, is past the duration, so nothing more is written.
    const std::vector<Case> cases = {
        {0.1f, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
        {0.08f, {0.0f, 0.08f / 0.3f, 0.16f / 0.3f, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // The start call adds the last frame's step, so that step must already have this case's
        // length. Otherwise the second case would begin with 0.1 s.
        Step(1, c.frame);
        eng::GameObject* self = At("rusher", {1, 0, 0});
        auto* rush = self->AddComponent<Rush2Destination>();
        // Switched off first, to show that StartRush enables the component by itself.
        rush->SetEnabled(false);
        int post = 0;
        const Vector3 dst{4, 3, 0};
        rush->StartRush(dst, [&] { ++post; });
        EXPECT_TRUE(rush->enabled());
        EXPECT_EQ(rush->originalPos, (Vector3{1, 0, 0}));
        EXPECT_EQ(rush->dstPos, dst);
        for (size_t i = 0; i < c.fractions.size(); ++i) {
            // The first position is written inside StartRush, so index 0 is checked without a
            // step.
            if (i > 0) Step(1, c.frame);
            EXPECT_EQ(post, 0);
            ExpectNear(self->transform()->position(),
                       Vector3::LerpUnclamped({1, 0, 0}, dst, c.fractions[i]), 1e-4f);
        }
        // One more frame finds the time used up: it calls the follow-up, disables the component
        // and leaves the position alone. With 0.08 s frames the object stays at (3.4, 2.4, 0),
        // short of (4, 3, 0).
        Step(1, c.frame);
        EXPECT_EQ(post, 1);
        EXPECT_FALSE(rush->enabled());
        ExpectNear(self->transform()->position(),
                   Vector3::LerpUnclamped({1, 0, 0}, dst, c.fractions.back()), 1e-4f);
    }
}

// Starting again does not replace a running rush. Both share the component's enabled state, so the
// end of the first also stops the second, whose follow-up is then never called.
TEST_F(MotionEffectsTest, SecondRushRunsAlongsideUntilTheFirstEndsAndStopsIt) {
    eng::GameObject* self = At("rusher", {0, 0, 0});
    auto* rush = self->AddComponent<Rush2Destination>();
    int first = 0, second = 0;
    rush->StartRush({3, 0, 0}, [&] { ++first; });
    Step(2, 0.1f);
    rush->StartRush({0, 3, 0}, [&] { ++second; });
    // The first rush needs two more frames and the second would need four, so the first one ends
    // while the second is still under way.
    Step(5, 0.1f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(rush->enabled());

    // Switching it off from outside stops a rush without its follow-up.
    rush->StartRush({5, 0, 0}, [&] { ++first; });
    rush->SetEnabled(false);
    Step(5, 0.1f);
    // The third rush counts into the same variable, so a follow-up after the switch-off would make
    // it 2.
    EXPECT_EQ(first, 1);
}

TEST_F(MotionEffectsTest, NavKnockBackEndsAtTheMeshEdgeAndFreezesTheAgent) {
    // A square from -2 to 2 in x and z. The walker stands at its centre and is pushed along +x.
    ASSERT_TRUE(eng::NavMesh::AddPolygon({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}));
    eng::GameObject* enemy = At("enemy", {-1, 0, 0});
    eng::GameObject* self = Build(scene(), "walker", [](eng::GameObject* go) {
        go->AddComponent<eng::NavMeshAgent>();
        auto* p = go->AddComponent<PunchAwayNavAgent>();
        p->animCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    });
    auto* punch = self->GetComponent<PunchAwayNavAgent>();
    auto* agent = self->GetComponent<eng::NavMeshAgent>();
    // The knock-back component finds the agent on its own object. The freeze checks below depend
    // on this.
    ASSERT_EQ(punch->agent.get(), agent);

    punch->StartPunchedAway(5.0f);  // no pushing object: no effect
    Step(1, 0.1f);
    EXPECT_EQ(self->transform()->position(), (Vector3{0, 0, 0}));
    EXPECT_FALSE(agent->isStopped);

    punch->StartPunchedAway(enemy, 5.0f);  // 0.3 s over 5 units, but the mesh ends at x = 2
    // The agent is stopped inside the start call, before the first frame passes.
    EXPECT_TRUE(agent->isStopped);
    Step(4, 0.1f);
    EXPECT_NEAR(self->transform()->position().x, 2.0f, 1e-3f);
    EXPECT_NEAR(self->transform()->position().z, 0.0f, 1e-5f);
    Step(4, 0.1f);  // within agentFreezeDuration (0.5 s) after the end
    EXPECT_TRUE(agent->isStopped);
    // Together with the four steps above this makes 0.7 s after the end, past the 0.5 s freeze.
    Step(3, 0.1f);
    EXPECT_FALSE(agent->isStopped);
}

// A shake moves the object around the local position it had at the start and puts it back there at
// the end.
TEST_F(MotionEffectsTest, NavShakeStaysWithinIntensityAndANewShakeRestsWhereItWasLeft) {
    eng::GameObject* self = At("walker", {1, 2, 3});
    auto* punch = self->AddComponent<PunchAwayNavAgent>();
    EXPECT_FALSE(punch->agent);  // no agent on the object: the knock-back just skips it
    punch->ShakeRandom();
    for (int i = 0; i < 2; ++i) {
        Step(1, 0.1f);
        EXPECT_LE(Vector3::Distance(self->transform()->localPosition(), {1, 2, 3}), 0.2f + 1e-5f);
    }
    // This displaced point, not (1, 2, 3), becomes the rest position of the second shake.
    Vector3 left = self->transform()->localPosition();
    punch->ShakeRandom();  // interrupts without restoring
    EXPECT_TRUE(punch->shakeHandle);
    Step(5, 0.1f);
    // The handle is set while a shake runs and empties when it ends, so it tells whether one is
    // active.
    EXPECT_FALSE(punch->shakeHandle);
    EXPECT_EQ(self->transform()->localPosition(), left);
}

TEST_F(MotionEffectsTest, MovesStandStillAtTimeScaleZero) {
    eng::GameObject* self = At("rusher", {0, 0, 0});
    auto* rush = self->AddComponent<Rush2Destination>();
    rush->StartRush({3, 0, 0}, nullptr);
    eng::Time::SetTimeScale(0);
    Step(1, 0.1f);  // writes the point of the time reached before the pause
    Vector3 p = self->transform()->position();
    Step(10, 0.1f);
    EXPECT_EQ(self->transform()->position(), p);
    // A pause does not count as the end: the rush stays enabled and would go on with the time
    // scale back at 1.
    EXPECT_TRUE(rush->enabled());
    // The time scale is global, so it is put back before the test ends.
    eng::Time::SetTimeScale(1);
}

}  // namespace
