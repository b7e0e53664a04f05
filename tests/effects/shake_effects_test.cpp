// Shakes: the position shake stays within its intensity, ends at rest and freezes at time
// scale 0; the rotation shake trembles one angle in bursts on real time, also while paused.
#include "effects/shake_effects.h"

#include <cmath>
#include <vector>

#include "effects/effects_support.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "support/engine_fixture.h"

namespace {

using effects_test::Build;
using effects_test::Signed;
using eng::Axis;
using eng::Vector3;

// These tests sample transforms frame by frame while a shake runs, checking its bounds, its rest
// state and which clock drives it. The position shake is started by a call or by the space key and
// is followed through its sequence handle, which turns false once the shake is over. The rotation
// shake starts by itself when its object is activated, so its axis and starting angles must be set
// before that. Amounts are random, so the checks use limits and counts; exact comparisons are kept
// for rest, pauses and seeded draws.
class ShakeEffectsTest : public testsupport::EngineTest {
  protected:
    // Runs also after an ASSERT has left a test early, so a test that stopped time still ends with
    // the scale at 1.
    ~ShakeEffectsTest() override { eng::Time::SetTimeScale(1); }
};

TEST_F(ShakeEffectsTest, PositionShakeStaysWithinIntensityAndEndsExactlyAtRest) {
    eng::GameObject* go = scene().CreateGameObject("shaker");
    // The rest position is away from the origin, so a shake that ended at zero instead of at its
    // own start would be noticed.
    go->transform()->SetLocalPosition({1, 2, 3});
    auto* shake = go->AddComponent<PositionShakeRandom>();
    shake->ShakeRandom();
    ASSERT_TRUE(shake->curShake);
    eng::SequenceHandle first = shake->curShake;
    bool moved = false;
    // Twenty frames of 0.05 s give the shake one second at most; the loop leaves as soon as the
    // handle turns false.
    for (int i = 0; i < 20 && shake->curShake; ++i) {
        float d = Vector3::Distance(go->transform()->localPosition(), {1, 2, 3});
        EXPECT_LE(d, 0.1f + 1e-6f);
        moved = moved || d > 0;
        if (i == 5) shake->ShakeRandom();  // within 0.5 s: ignored
        // The handle is either finished or still the first one: the call made during the shake
        // started no new sequence.
        EXPECT_TRUE(!shake->curShake || shake->curShake == first);
        Step(1, 0.05f);
    }
    EXPECT_TRUE(moved);
    EXPECT_FALSE(shake->curShake);
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{1, 2, 3}));
    Step(3, 0.05f);
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{1, 2, 3}));
}

TEST_F(ShakeEffectsTest, PositionShakeStandsStillAtTimeScaleZeroAndSpaceStartsIt) {
    eng::GameObject* go = scene().CreateGameObject("shaker");
    auto* shake = go->AddComponent<PositionShakeRandom>();
    engine().input().KeyDown("space");
    Step(1);
    // Holding the key down starts nothing; the shake begins in the frame that sees the release.
    EXPECT_FALSE(shake->curShake);
    engine().input().KeyUp("space");
    Step(1);
    ASSERT_TRUE(shake->curShake);

    eng::Time::SetTimeScale(0);
    Step(60);  // a second of real time: the shake's timer does not advance
    EXPECT_TRUE(shake->curShake);
    EXPECT_LE(Vector3::Distance(go->transform()->localPosition(), {}), 0.1f + 1e-6f);
    eng::Time::SetTimeScale(1);
    // Forty frames are about 0.67 s of game time, enough for the rest of the shake to play out.
    Step(40);
    EXPECT_FALSE(shake->curShake);
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{}));
}

TEST_F(ShakeEffectsTest, PositionShakeHoldsItsPlaceWhileTimeStandsStill) {
    eng::GameObject* go = scene().CreateGameObject("shaker");
    auto* shake = go->AddComponent<PositionShakeRandom>();
    shake->ShakeRandom();
    Step(2);
    eng::Time::SetTimeScale(0);
    // One paused frame passes before the position is taken, so the comparison covers only frames
    // in which time already stood still.
    Step(1);
    Vector3 held = go->transform()->localPosition();
    for (int i = 0; i < 30; ++i) {
        Step(1);
        ASSERT_EQ(go->transform()->localPosition(), held) << "frame " << i << " of the pause";
    }
    eng::Time::SetTimeScale(1);
    Step(40);
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{}));
}

TEST_F(ShakeEffectsTest, ASeededShakeDrawsNothingFromTheGameRandomAndStopsAtRest) {
    eng::GameObject* go = scene().CreateGameObject("shaker");
    go->transform()->SetLocalPosition({0, 0, -10});
    auto* shake = go->AddComponent<PositionShakeRandom>();
    shake->randomSeed = 99;
    shake->shakeOnSpaceKey = false;
    shake->intensity = 0.2f;
    eng::Random::InitState(5);
    // Looks ahead at the first number that seed 5 gives, then seeds again. If the shake drew even
    // one number from the shared generator, the draw after the loop would differ from this one.
    uint32_t expected = eng::Random::NextUInt();
    eng::Random::InitState(5);
    shake->ShakeRandom();
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        Step(1);
        EXPECT_LE(shake->Offset().magnitude(), 0.2f + 1e-6f);
        // Offset() reports exactly how far the object is from its rest position, here (0, 0, -10).
        EXPECT_EQ(go->transform()->localPosition() - Vector3(0, 0, -10), shake->Offset());
        moved = moved || shake->Offset() != Vector3::zero();
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(eng::Random::NextUInt(), expected) << "the shake drew from the game's random";
    // Ten frames are only about 0.17 s, so this stops a shake in mid-course, and the object must
    // return to rest at once.
    shake->StopShake();
    EXPECT_FALSE(shake->curShake);
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{0, 0, -10}));
    EXPECT_EQ(shake->Offset(), Vector3::zero());
    // The space key leaves a shake that does not listen to it idle.
    engine().input().KeyDown("space");
    // Both the press and the release are played, since the release is what would start a listening
    // shake.
    Step(1);
    engine().input().KeyUp("space");
    Step(1);
    EXPECT_FALSE(shake->curShake);
}

class RotationShakeTest : public ShakeEffectsTest {
  protected:
    eng::GameObject* Shaker(Axis axis, Vector3 start) {
        // Build activates the object only after the axis and angles are set, so the shake's first
        // burst already uses them.
        return Build(scene(), "shaker", [&](eng::GameObject* g) {
            g->transform()->SetEulerAngles(start);
            g->AddComponent<RotationShakeRandom>()->rotationAxis = axis;
        });
    }
    static float Angle(const eng::Transform* t, int index) {
        Vector3 e = t->eulerAngles();
        // Euler angles may be read back as 0 to 360; folded, a tremble of -3 degrees reads as -3
        // and not as 357, which would break the limit checks.
        return Signed(index == 0 ? e.x : (index == 1 ? e.y : e.z));
    }
};

TEST_F(RotationShakeTest, BurstsWithinAngleMaxThenRestAtZeroWhileOtherAnglesStay) {
    struct Case {
        Axis axis;
        int index;
        Vector3 start;
    };
    const std::vector<Case> cases = {
        {Axis::Y, 1, {20, 50, 30}},
        {Axis::X, 0, {0, 40, 25}},
        {Axis::Z, 2, {15, 60, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        eng::GameObject* go = Shaker(c.axis, c.start);
        // Frames of 0.05 s: bursts of 0.2 s (4 frames) and rests of 0.2 s, over and over.
        int nonZero = 0, zeroRuns = 0;
        bool inZero = false;
        for (int frame = 0; frame < 40; ++frame) {
            float a = Angle(go->transform(), c.index);
            EXPECT_LE(std::fabs(a), 10.0f + 1e-3f);
            for (int other = 0; other < 3; ++other) {
                if (other == c.index) continue;
                float want = other == 0 ? c.start.x : (other == 1 ? c.start.y : c.start.z);
                // The difference is folded too, so 359.99 against 0 counts as close. The tolerance
                // covers the rounding of turning angles into a quaternion and back.
                EXPECT_NEAR(Signed(Angle(go->transform(), other) - want), 0.0f, 0.02f);
            }
            bool zero = std::fabs(a) < 1e-3f;
            if (!zero) ++nonZero;
            // Counts only the frame that enters a rest, so a rest of several frames counts once.
            if (zero && !inZero) ++zeroRuns;
            inZero = zero;
            Step(1, 0.05f);
        }
        // Forty frames hold five cycles of 0.4 s, with up to 20 trembling frames and about five
        // rests. The lower limits leave room for random angles close to 0 and for where the cycle
        // begins and ends.
        EXPECT_GT(nonZero, 10);
        EXPECT_GE(zeroRuns, 4);  // a rest at 0 after every burst
        scene().DestroyImmediate(go);
    }
}

TEST_F(RotationShakeTest, GoesOnAtTimeScaleZero) {
    eng::GameObject* go = Shaker(Axis::Y, {});
    eng::Time::SetTimeScale(0);
    int changes = 0;
    float last = Angle(go->transform(), 1);
    for (int frame = 0; frame < 40; ++frame) {
        Step(1, 0.05f);
        float a = Angle(go->transform(), 1);
        if (a != last) ++changes;
        last = a;
    }
    // Two real seconds hold about five bursts of four frames. On game time the angle could not
    // change at all here.
    EXPECT_GT(changes, 10);
}

TEST_F(RotationShakeTest, NoneOrSeveralAxesLeaveTheObjectUnturned) {
    // The axes are flags that can be combined, but only a single one selects an angle. The
    // rotation must stay exactly equal, without even a rounding change.
    for (Axis axis : {Axis::None, Axis::X | Axis::Z}) {
        eng::GameObject* go = Shaker(axis, {10, 20, 30});
        eng::Quaternion start = go->transform()->rotation();
        Step(20, 0.05f);
        EXPECT_EQ(go->transform()->rotation(), start);
        scene().DestroyImmediate(go);
    }
}

TEST_F(RotationShakeTest, DisablingMidBurstLeavesTheLastAngle) {
    eng::GameObject* go = Shaker(Axis::Y, {});
    auto* shake = go->GetComponent<RotationShakeRandom>();
    // One frame of 0.05 s is still inside the first burst of 0.2 s. Disabling then neither brings
    // the angle back to 0 nor lets the bursts go on.
    Step(1, 0.05f);
    shake->SetEnabled(false);
    eng::Quaternion left = go->transform()->rotation();
    Step(20, 0.05f);
    EXPECT_EQ(go->transform()->rotation(), left);
}

}  // namespace
