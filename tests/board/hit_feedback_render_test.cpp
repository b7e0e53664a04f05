// Hit feedback drawn off-screen: a flashed brick is drawn brighter than the same brick after its
// flash, and a shaken camera draws the board displaced and then exactly as before the shake.
// Set BB_SCREENSHOT_DIR to keep the pictures for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/hit_feedback.h"
#include "board_support.h"
#include "engine/backend/sdl/sdl_host.h"
#include "support/offscreen_picture.h"

namespace {

using eng::Vector3;

constexpr int kWidth = 540, kHeight = 960;

class HitFeedbackRenderTest : public boardtest::GameSceneTest {
  protected:
    void SetUp() override {
        RestartWithScreen(kWidth, kHeight);
        GameSceneTest::SetUp();
    }
    static std::vector<uint32_t> Pixels(const eng::sdl::OffscreenRenderer& r) {
        std::vector<uint32_t> px;
        px.reserve(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) px.push_back(r.Pixel(x, y));
        return px;
    }
    /// Sum of red, green and blue over a square of 9 x 9 pixels around a world point.
    static int Brightness(const eng::sdl::OffscreenRenderer& r, Vector3 world) {
        Vector3 s = eng::Camera::main()->WorldToScreenPoint(world);
        int sum = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                uint32_t p =
                    r.Pixel(static_cast<int>(s.x) + dx, kHeight - 1 - static_cast<int>(s.y) + dy);
                sum += static_cast<int>(((p >> 24) & 255) + ((p >> 16) & 255) + ((p >> 8) & 255));
            }
        return sum;
    }
};

TEST_F(HitFeedbackRenderTest, AFlashedBrickIsDrawnBrighterAndAShakeDisplacesTheBoardThenRests) {
    RunFor(3.2f);  // past the tutorial hint
    ClearBoard();
    Step(1);
    // The number label sits at the centre: the brick's face is sampled beside it.
    const Vector3 at(0, 0, 0), face(0.3f, 0.3f, 0);
    BrickController* brick = PlaceBrick(at, 10);
    RunFor(0.5f);  // the pop-in
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return brick->CollisionCounter() == 1; }, 3));
    eng::sdl::OffscreenRenderer r(kWidth, kHeight);
    ASSERT_TRUE(r.ok());
    r.Render();
    testsupport::SaveScreenshot(r, "hit_flash");
    const int flashed = Brightness(r, face);
    RunFor(0.3f);
    r.Render();
    testsupport::SaveScreenshot(r, "hit_flash_after");
    const int after = Brightness(r, face);
    EXPECT_GT(flashed, after + 81 * 60) << "the flash shows on the drawn brick";

    ASSERT_TRUE(RunUntil([&] { return Open(); }, 5));
    PlaceBrick(Vector3(1, 2, 0), 5);  // a still board: the new row's circle pulses
    for (CircleBonusController* c : Circles()) eng::Destroy(c->gameObject());
    RunFor(0.5f);
    r.Render();
    const std::vector<uint32_t> rest = Pixels(r);
    HitFeedback::Instance()->shakeIntensity = 0.2f;  // visible in a picture
    HitFeedback::BrickBroken();
    Step(1);
    ASSERT_GT(HitFeedback::ShakeOffset().magnitude(), 0.02f);
    r.Render();
    testsupport::SaveScreenshot(r, "hit_shake");
    EXPECT_NE(Pixels(r), rest) << "the shaken camera draws the board elsewhere";
    RunFor(0.5f);
    r.Render();
    EXPECT_EQ(Pixels(r), rest) << "after the shake the board is drawn exactly as before";
}

}  // namespace
