// Rotation and facing: 6 degrees a frame about the parent's axis, the 360 wrap of the
// independent spin, holding one locked angle, facing the camera and standing upright.
#include "effects/rotation_effects.h"

#include <vector>

#include "effects/effects_support.h"
#include "engine/core/camera.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas_event_camera.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"

namespace {

using effects_test::AngleBetween;
using effects_test::Build;
using effects_test::ExpectNear;
using effects_test::Signed;
using eng::Axis;
using eng::Quaternion;
using eng::Vector3;

// Fixture for the rotation components. Tests that need a spin under a tilted parent use Spinner;
// the others build their own objects.
class RotationEffectsTest : public testsupport::EngineTest {
  protected:
    /// A target under a tilted parent, spun by a Rotation on another object.
    Rotation* Spinner(Axis axis, eng::Transform*& target) {
        eng::GameObject* parent = scene().CreateGameObject("parent");
        // The parent is tilted about z and the target about x, so the world's, the parent's and
        // the target's own axes differ. Under an untilted pair a turn about the wrong one could
        // pass unnoticed.
        parent->transform()->SetRotation(Quaternion::Euler(0, 0, 35));
        eng::GameObject* t = scene().CreateGameObject("target", parent->transform());
        t->transform()->SetLocalRotation(Quaternion::Euler(20, 0, 0));
        target = t->transform();
        // The component sits on a separate object, which shows that it turns targetTransform and
        // not its own object.
        eng::GameObject* go = Build(scene(), "spinner", [&](eng::GameObject* g) {
            auto* r = g->AddComponent<Rotation>();
            r->targetTransform = target;
            r->rotationAxis = axis;
        });
        return go->GetComponent<Rotation>();
    }
};

TEST_F(RotationEffectsTest, SpinsSixDegreesAFrameAboutTheParentsAxis) {
    struct Case {
        Axis axis;
        Vector3 about;  // zero: no turn
    };
    // Only a single axis gives a turn. None, two axes joined and the value 8 all leave the target
    // where it is.
    const std::vector<Case> cases = {
        {Axis::X, {1, 0, 0}}, {Axis::Y, {0, 1, 0}},    {Axis::Z, {0, 0, 1}},
        {Axis::None, {}},     {Axis::X | Axis::Y, {}}, {static_cast<Axis>(8), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.axis));
        eng::Transform* target = nullptr;
        const Quaternion start = Quaternion::Euler(20, 0, 0);
        Spinner(c.axis, target);
        for (int frame = 1; frame <= 5; ++frame) {
            // The first step is taken at once, when the component is enabled.
            Quaternion expected =
                c.about == Vector3{} ? start : Quaternion::AngleAxis(6.0f * frame, c.about) * start;
            // Checked before the step, so frame 1 sees the 6 degrees made on enabling and frame 5
            // sees 30.
            EXPECT_LT(AngleBetween(target->localRotation(), expected), 0.01f) << frame;
            Step(1);
        }
    }
}

TEST_F(RotationEffectsTest, GetQuaternionByAxisTable) {
    EXPECT_LT(AngleBetween(Rotation::GetQuaternionByAxis(Axis::Y, 90),
                           Quaternion::AngleAxis(90, {0, 1, 0})),
              1e-3f);
    // Exactly identity, so applying the result changes nothing, not even by rounding.
    EXPECT_EQ(Rotation::GetQuaternionByAxis(Axis::None, 90), Quaternion::identity());
    EXPECT_EQ(Rotation::GetQuaternionByAxis(Axis::Y | Axis::Z, 90), Quaternion::identity());
}

// Enabling again continues from the orientation the target has by then. It does not go back to
// where the spin first began.
TEST_F(RotationEffectsTest, ReEnablingRestartsWithTheNewSpeedAndNoTargetDoesNothing) {
    eng::Transform* target = nullptr;
    Rotation* r = Spinner(Axis::Y, target);
    Step(2);  // 3 steps of 6 degrees
    r->SetEnabled(false);
    Quaternion held = target->localRotation();
    Step(3);
    EXPECT_EQ(target->localRotation(), held);
    r->angleSpeed = 10;
    r->SetEnabled(true);  // one step at once from the current orientation
    // One step of the new 10 degrees on top of the held orientation, with no frame in between.
    EXPECT_LT(AngleBetween(target->localRotation(), Quaternion::AngleAxis(10, {0, 1, 0}) * held),
              0.01f);

    eng::GameObject* lone = scene().CreateGameObject("lone");
    auto* idle = lone->AddComponent<Rotation>();
    Step(3);
    // Without a target nothing turns, not even the component's own object. RotationIndependent
    // differs here: it takes its own transform.
    EXPECT_EQ(lone->transform()->localRotation(), Quaternion::identity());
    EXPECT_TRUE(idle->enabled());
}

// This spin keeps its own whole-number angle instead of adding to the transform, so no rounding
// builds up. It makes its first step in the first frame, not on enabling.
TEST_F(RotationEffectsTest, IndependentSpinCountsWholeDegreesAndWrapsAt360) {
    eng::GameObject* go = scene().CreateGameObject("spinner");
    auto* r = go->AddComponent<RotationIndependent>();
    // 61 frames go one past the full turn: frame 60 gives 360 % 360 = 0 and frame 61 gives 6.
    for (int frame = 1; frame <= 61; ++frame) {
        Step(1);
        int expected = (6 * frame) % 360;
        ASSERT_EQ(r->curAngleY, expected) << frame;
        // At the wrap the transform may read just under 360 where 0 is expected, so the difference
        // is passed through Signed before it is compared.
        EXPECT_NEAR(Signed(go->transform()->eulerAngles().y - static_cast<float>(expected)), 0.0f,
                    0.01f);
    }
    // Left empty, the target becomes the component's own transform.
    EXPECT_EQ(r->targetTransform.get(), go->transform());

    // A negative step keeps the sign of the dividend: -100, -200, -300, -40.
    eng::GameObject* back = scene().CreateGameObject("back");
    auto* rb = back->AddComponent<RotationIndependent>();
    rb->angleSpeed = -100;
    // The last value comes from -300 - 100 = -400, and -400 % 360 is -40 in C++.
    for (int expected : {-100, -200, -300, -40}) {
        Step(1);
        EXPECT_EQ(rb->curAngleY, expected);
    }
}

// x and z are taken from the target and y from the spin's own count: three frames of 6 degrees
// give 18, whatever the target's 70.
TEST_F(RotationEffectsTest, IndependentSpinCopiesTheTargetsTilt) {
    eng::GameObject* tilted = scene().CreateGameObject("tilted");
    tilted->transform()->SetEulerAngles({20, 70, 10});
    eng::GameObject* go = Build(scene(), "spinner", [&](eng::GameObject* g) {
        g->AddComponent<RotationIndependent>()->targetTransform = tilted->transform();
    });
    Step(3);
    Vector3 e = go->transform()->eulerAngles();
    EXPECT_NEAR(e.x, 20, 0.01f);
    EXPECT_NEAR(e.y, 18, 0.01f);
    EXPECT_NEAR(e.z, 10, 0.01f);
}

TEST_F(RotationEffectsTest, LockerHoldsOnlyTheLockedAngle) {
    eng::GameObject* go = scene().CreateGameObject("locked");
    go->transform()->SetEulerAngles({0, 0, 30});
    auto* lock = go->AddComponent<RotationLocker>();
    // Set before the first frame, so the angle held is the 30 degrees the object had when it
    // started.
    lock->lockZ = true;
    Step(1);
    // The angles are remembered once, at the start, and are what z is put back to.
    ExpectNear(lock->eularAngles, {0, 0, 30}, 1e-3f);
    for (float k : {1.0f, 2.0f, 3.0f}) {
        // Something else turns the object before every frame. x and y must be kept as written, and
        // only z = 77 is put back to 30. x stays below 90 degrees, where reading Euler angles back
        // is still unambiguous.
        go->transform()->SetEulerAngles({10 * k, 20 * k, 77});
        Step(1);
        Vector3 e = go->transform()->eulerAngles();
        EXPECT_NEAR(e.x, 10 * k, 0.01f);
        EXPECT_NEAR(e.y, 20 * k, 0.01f);
        EXPECT_NEAR(e.z, 30, 0.01f);
    }
}

// The board copies the direction the camera looks in, so its forward equals the camera's; it does
// not point at the camera's position.
TEST_F(RotationEffectsTest, FaceMainCameraFollowsTheCameraAndGivesAnEventCamera) {
    eng::GameObject* camGo = scene().CreateGameObject("Main Camera");
    // The camera is found by this tag and must exist before the component is added, as the checks
    // below run without a frame in between.
    camGo->SetTag("MainCamera");
    auto* cam = camGo->AddComponent<eng::Camera>();
    camGo->transform()->SetEulerAngles({10, 30, 0});

    eng::GameObject* board = scene().CreateGameObject("board", nullptr, true);
    // Added before the facing component, which looks for a canvas on its own object.
    auto* canvas = board->AddComponent<eng::Canvas>();
    auto* face = board->AddComponent<Face2MainCamera>();
    EXPECT_EQ(face->mainCam.get(), cam);
    EXPECT_EQ(face->myCanvas.get(), canvas);
    EXPECT_EQ(eng::GetEventCamera(canvas), cam);
    ExpectNear(board->transform()->forward(), camGo->transform()->forward());

    // After the first alignment the board has to follow each frame, not just once.
    camGo->transform()->SetEulerAngles({0, -45, 0});
    Step(1);
    ExpectNear(board->transform()->forward(), camGo->transform()->forward());

    // A canvas that already has an event camera keeps it.
    eng::GameObject* other = scene().CreateGameObject("other camera");
    auto* otherCam = other->AddComponent<eng::Camera>();
    eng::GameObject* board2 = scene().CreateGameObject("board2", nullptr, true);
    auto* canvas2 = board2->AddComponent<eng::Canvas>();
    // Assigned before the component is added, so there is a camera it could wrongly replace.
    eng::SetEventCamera(canvas2, otherCam);
    board2->AddComponent<Face2MainCamera>();
    EXPECT_EQ(eng::GetEventCamera(canvas2), otherCam);

    // Once the camera is gone the canvas keeps its last orientation.
    scene().DestroyImmediate(camGo);
    // Taken after the camera is destroyed. The next frame must cope with the lost camera and leave
    // the rotation exactly as it is.
    Quaternion held = board->transform()->rotation();
    Step(1);
    EXPECT_EQ(board->transform()->rotation(), held);
}

// The hint is a child and would tilt with its parent, so its world rotation has to be corrected
// every frame.
TEST_F(RotationEffectsTest, HintStandsUprightWhateverItsParentDoes) {
    eng::GameObject* parent = scene().CreateGameObject("parent");
    eng::GameObject* hint = scene().CreateGameObject("hint", parent->transform());
    hint->AddComponent<HintKeepHorizontal>();
    // A plain tilt, a mixed turn and a parent standing on its head, whose own up is (0, -1, 0).
    for (Vector3 e : {Vector3{0, 0, 40}, Vector3{30, 60, -20}, Vector3{180, 0, 0}}) {
        parent->transform()->SetEulerAngles(e);
        Step(1);
        // Only the up direction is checked; which way the hint faces is left open.
        ExpectNear(hint->transform()->up(), {0, 1, 0}, 1e-4f);
    }
}

}  // namespace
