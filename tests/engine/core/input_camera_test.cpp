// Scripted pointer and key input, and the orthographic camera's conversions.
#include "engine/core/camera.h"
#include "engine/core/input.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;

// Scripted events become visible through Input only after the next Step. The down and up flags
// last for one frame, while the held state stays until the release.
TEST_F(EngineTest, PointerTransitionsAreSampledPerFrame) {
    Press(100, 200);
    Step(1);
    EXPECT_TRUE(eng::Input::GetMouseButtonDown(0));
    EXPECT_TRUE(eng::Input::GetMouseButton(0));
    EXPECT_EQ(eng::Input::mousePosition(), eng::Vector3(100, 200, 0));
    Move(150, 250);
    Step(1);
    EXPECT_FALSE(eng::Input::GetMouseButtonDown(0));
    EXPECT_TRUE(eng::Input::GetMouseButton(0));
    EXPECT_EQ(eng::Input::mousePosition(), eng::Vector3(150, 250, 0));
    Release(160, 260);
    Step(1);
    EXPECT_TRUE(eng::Input::GetMouseButtonUp(0));
    EXPECT_FALSE(eng::Input::GetMouseButton(0));
    Step(1);
    EXPECT_FALSE(eng::Input::GetMouseButtonUp(0));
    // A tap within one frame shows both edges in that frame.
    Press(1, 1);
    Release(1, 1);
    Step(1);
    EXPECT_TRUE(eng::Input::GetMouseButtonDown(0));
    EXPECT_TRUE(eng::Input::GetMouseButtonUp(0));
}

TEST_F(EngineTest, KeysAndAxes) {
    engine().input().KeyDown("d");
    Step(1);
    EXPECT_TRUE(eng::Input::GetKeyDown("d"));
    EXPECT_FLOAT_EQ(eng::Input::GetAxisRaw("Horizontal"), 1);
    // GetAxisRaw reads 1 after a single frame; GetAxis is checked only after 30 more, when it has
    // to be at its full value.
    Step(30);
    EXPECT_FLOAT_EQ(eng::Input::GetAxis("Horizontal"), 1);
    // Takes effect at once, with no step in between and with the key still held.
    eng::Input::ResetInputAxes();
    EXPECT_FLOAT_EQ(eng::Input::GetAxis("Horizontal"), 0);
    engine().input().KeyUp("d");
    Step(1);
    EXPECT_TRUE(eng::Input::GetKeyUp("d"));
}

TEST_F(EngineTest, OrthographicCameraConvertsBothWays) {
    auto* go = scene().CreateGameObject("cam");
    go->SetTag("MainCamera");
    go->transform()->SetPosition({1, 2, -10});
    auto* cam = go->AddComponent<eng::Camera>();
    cam->orthographicSize = 8;
    ASSERT_EQ(eng::Camera::main(), cam);
    // 1080 x 1920: visible height 16, width 9.
    eng::Vector3 centre = cam->ScreenToWorldPoint({540, 960, 10});
    EXPECT_NEAR(centre.x, 1, 1e-5);
    EXPECT_NEAR(centre.y, 2, 1e-5);
    // A depth of 10 in front of a camera at z = -10 lands on the plane z = 0.
    EXPECT_NEAR(centre.z, 0, 1e-5);
    // The orthographic size is half the visible height, so pixel (0, 0) lies 4.5 left of and 8
    // below the camera at (1, 2), which gives (-3.5, -6).
    eng::Vector3 corner = cam->ScreenToWorldPoint({0, 0, 0});
    EXPECT_NEAR(corner.x, 1 - 4.5f, 1e-5);
    EXPECT_NEAR(corner.y, 2 - 8, 1e-5);
    eng::Vector3 back = cam->WorldToScreenPoint(corner);
    // The tolerance is wider because this result is in pixels: 1920 pixels over 16 units make 120
    // per unit, and rounding errors grow with them.
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
}

}  // namespace
