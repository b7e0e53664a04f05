// The two aim guides and the pause panel's aim-guide toggle drawn off-screen in both languages:
// the Bounce guide's bounce stretch shows inside the walls where the classic line has no dot.
// Set BB_SCREENSHOT_DIR to keep the pictures for a look.
#include <gtest/gtest.h>

#include <string>

#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/draw_balls_in_line.h"
#include "core/scene_extension.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"
#include "support/offscreen_picture.h"
#include "ui/data_save_manager.h"
#include "ui/game_pause_panel.h"

namespace {

using eng::Vector3;

constexpr int kWidth = 540, kHeight = 960;

class AimGuideRenderTest : public testsupport::EngineTest {
  protected:
    void SetUp() override { RestartWithScreen(kWidth, kHeight); }
    void TearDown() override { eng::Time::SetTimeScale(1); }
    /// Brightness (sum of red, green and blue) of the pixel under a world point.
    static int Brightness(const eng::sdl::OffscreenRenderer& r, Vector3 world) {
        Vector3 s = eng::Camera::main()->WorldToScreenPoint(world);
        uint32_t px = r.Pixel(static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y));
        return static_cast<int>(((px >> 24) & 255) + ((px >> 16) & 255) + ((px >> 8) & 255));
    }
};

TEST_F(AimGuideRenderTest, BothGuidesAndTheToggleInBothLanguages) {
    for (LanguageType lang : {LanguageType::EN, LanguageType::SC}) {
        const std::string tag = lang == LanguageType::EN ? "en" : "sc";
        for (AimGuideStyle style : {AimGuideStyle::Classic, AimGuideStyle::Bounce}) {
            const bool bounce = style == AimGuideStyle::Bounce;
            SCOPED_TRACE(tag + (bounce ? " bounce" : " classic"));
            DataSaveManager::SetAimGuide(style);
            engine().LoadSceneNow("game");
            MultiLanguageManager::SetCurLang(lang);
            RunFor(3.2f);  // past the tutorial hint
            BrickManager& board = *BrickManager::Instance();
            SceneExtension::ClearChildren(board.brickParent.get());
            Step(1);
            for (Vector3 p : {Vector3(-2, 1, 0), Vector3(1, 2, 0), Vector3(-1, -2, 0)}) {
                auto* go = eng::Instantiate(board.brickTemplate, p, eng::Quaternion::identity(),
                                            board.brickParent.get());
                go->GetComponent<BrickController>()->Init(12, 0);
            }
            RunFor(0.5f);  // the bricks' pop-in
            Vector3 o = BrickManager::FakeBall()->transform()->position();
            Vector3 s = eng::Camera::main()->WorldToScreenPoint(o + Vector3(3, 2, 0));
            Press(s.x, s.y);
            Step(1);

            eng::sdl::OffscreenRenderer r(kWidth, kHeight);
            ASSERT_TRUE(r.ok());
            r.Render();
            testsupport::SaveScreenshot(
                r, "aim_guide_" + std::string(bounce ? "bounce_" : "classic_") + tag);
            // The second dot after the bounce off the right wall: drawn only by Bounce.
            DataSaveManager::SetAimGuide(AimGuideStyle::Bounce);
            board.drawBallsInLine->DrawLineBounce(o, board.Direction());
            const DrawBallsInLine::BouncePath& path = board.drawBallsInLine->LastBouncePath();
            ASSERT_TRUE(path.hit);
            Vector3 second = path.bend + path.bounceDirection * 1.0f;
            int lit = Brightness(r, second);
            if (bounce)
                EXPECT_GT(lit, 450) << "a dot of the bounce";
            else
                EXPECT_LT(lit, 200) << "the classic line has no dot there";
            // Aimed at the bottom face of the brick at (1, 2).
            DataSaveManager::SetAimGuide(style);
            Vector3 b = eng::Camera::main()->WorldToScreenPoint(o + Vector3(1, 7, 0));
            Move(b.x, b.y);
            Step(1);
            r.Render();
            testsupport::SaveScreenshot(
                r, "aim_guide_" + std::string(bounce ? "bounce_" : "classic_") + "brick_" + tag);
            Release(b.x, b.y);
            Step(1);

            GamePausePanel::Instance()->Show();
            RunFor(0.6f);
            r.Render();
            testsupport::SaveScreenshot(
                r, "aim_guide_toggle_" + std::string(bounce ? "bounce_" : "classic_") + tag);
            EXPECT_EQ(GamePausePanel::Instance()->aimGuideToggle->isOn, bounce);
        }
    }
}

}  // namespace
