// A press that begins where a shot button has just hidden is a press meant for that button: it
// neither aims nor fires (ui/button_ghosts.h). Without the rule, the >> spot fired a shot: a
// thumb pressing >> as the shot ended landed on the board under it, which aimed once the board
// opened and fired on release.
#include <gtest/gtest.h>

#include "core/scene_extension.h"
#include "engine/core/time.h"
#include "support/game_scene_fixture.h"
#include "ui/board_panel_hooks.h"

namespace {

using eng::Vector2;
using eng::Vector3;

class GhostPressTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override {
        eng::Engine::Options o;
        o.screenWidth = 390;
        o.screenHeight = 844;
        Restart(o);
        LoadGame();
    }
    void TearDown() override {
        GameSceneTest::TearDown();
        BoardPanelHooks::showGameOverPanel = nullptr;
        BoardPanelHooks::showTutorialPanel = nullptr;
    }
    /// An empty board and `balls` balls: a flat shot then lasts long enough for >>.
    void ArrangeLongShot(int balls) {
        SceneExtension::ClearChildren(board().brickParent.get());
        board().SetCurBallNumber(balls);
        Step(1);
    }
    /// Shows >> in a long shot, lets the shot end and returns the spot where >> stood; the
    /// frame returned in is the first after >> hid.
    Vector2 HurrySpotJustHidden() {
        ArrangeLongShot(20);
        ShootAt(LaunchPoint() + Vector3(3, 0.6f, 0));
        EXPECT_TRUE(RunUntil([&] { return Shown("HurryButton"); }, 4));
        const Vector2 spot = ScreenPointOf("HurryButton");
        EXPECT_TRUE(RunUntil([&] { return !Shown("HurryButton"); }, 30));
        return spot;
    }
    /// A press at `spot` `delay` seconds from now, held until the board has been open for a
    /// few frames, then released: what a thumb that meant >> does.
    void PressHeldUntilTheBoardOpens(Vector2 spot, float delay) {
        RunFor(delay);
        Press(spot.x, spot.y);
        Step(1);
        ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 5));
        Step(5);
        Release(spot.x, spot.y);
        Step(2);
    }
};

TEST_F(GhostPressTest, APressWhereHurryJustHidNeitherAimsNorFires) {
    const Vector2 spot = HurrySpotJustHidden();
    PressHeldUntilTheBoardOpens(spot, 0.1f);
    EXPECT_FALSE(board().IsFired()) << "the press meant for >> fired a shot";
    EXPECT_FALSE(Aiming()) << "the press meant for >> aimed";
    EXPECT_TRUE(Balls().empty());
}

TEST_F(GhostPressTest, APressOnThatSpotHalfASecondLaterIsTheBoardsAgain) {
    const Vector2 spot = HurrySpotJustHidden();
    // The board opens about half a second after the shot ends: wait for it, then a little more,
    // so the press begins more than half a second after >> hid.
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 5));
    RunFor(0.2f);
    Press(spot.x, spot.y);
    Step(2);
    EXPECT_TRUE(Aiming());
    Release(spot.x, spot.y);
    Step(1);
    EXPECT_TRUE(board().IsFired());
}

}  // namespace
