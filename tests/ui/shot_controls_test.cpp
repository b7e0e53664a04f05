// The hurry and recall buttons of the game scene, pressed the way a player presses them (at
// their screen positions), and the pause opened during the start delay. Set BB_SCREENSHOT_DIR
// to keep the pictures of the buttons for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/music_player.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/circle_bonus_controller.h"
#include "board/draw_balls_in_line.h"
#include "core/scene_extension.h"
#include "engine/audio/audio.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/services/ads.h"
#include "engine/ui/ui.h"
#include "localization/multi_language_manager.h"
#include "platform/ads_manager.h"
#include "support/game_scene_fixture.h"
#include "ui/board_panel_hooks.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"
#include "ui/shot_controls.h"

namespace {

using eng::Vector2;
using eng::Vector3;

// Runs the real game scene and works it mostly through presses on the screen, so layout, input and
// board rules are tested together. The static board hooks are cleared after the base class has
// torn down, so the next test does not inherit them.
class ShotControlsTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override { OpenAt(1080, 1920); }
    void TearDown() override {
        GameSceneTest::TearDown();
        BoardPanelHooks::showGameOverPanel = nullptr;
        BoardPanelHooks::showTutorialPanel = nullptr;
    }
    /// The game scene on a screen of that size.
    void OpenAt(int width, int height) {
        eng::Engine::Options o;
        o.screenWidth = width;
        o.screenHeight = height;
        // The engine restarts before the scene is loaded, so the layout is made for the new screen
        // size.
        Restart(o);
        LoadGame();
    }

    std::string HurryText() { return Widget("HurryButtonLabel")->GetComponent<eng::Text>()->text; }

    /// An empty board and `balls` balls; a shot at a flat angle then takes many seconds.
    void ArrangeLongShot(int balls) {
        // Without bricks nothing turns the balls back early or ends the round, so the length of
        // the shot depends only on the flat angle and the walls.
        SceneExtension::ClearChildren(board().brickParent.get());
        board().SetCurBallNumber(balls);
        Step(1);
    }
    // A rise of 0.6 over 3 is a slope of 0.2, about 11 degrees, so a ball crosses the board many
    // times while it slowly gains height.
    Vector3 FlatAim() { return LaunchPoint() + Vector3(3, 0.6f, 0); }
    /// Game time that `frames` frames of 1/60 s add.
    double GameTimeOver(int frames) {
        // Measures how fast the world runs: six frames give 0.1 s at normal speed, 0.2 s at double
        // and 0.3 s at triple. Double precision keeps the small difference exact enough for the
        // tolerance of 1e-4.
        double t0 = eng::Time::timeAsDouble();
        Step(frames);
        return eng::Time::timeAsDouble() - t0;
    }
};

TEST_F(ShotControlsTest, HurryDoublesThenTriplesTheRestOfALongShotAndGoesWithIt) {
    EXPECT_FALSE(Shown("HurryButton"));
    EXPECT_FALSE(Shown("RecallButton"));
    ArrangeLongShot(20);
    ShootAt(FlatAim());
    ASSERT_TRUE(board().IsFired());
    // Stops just short of the threshold, so the button must be absent here and then appear within
    // the next 0.2 s. This pins the moment from both sides.
    ASSERT_TRUE(RunUntil([&] { return board().ShotTime() >= 2.9f; }, 3));
    EXPECT_FALSE(Shown("HurryButton")) << "not in the first seconds of a shot";
    ASSERT_TRUE(RunUntil([&] { return Shown("HurryButton"); }, 0.2f));
    EXPECT_GE(board().ShotTime(), BrickManager::kHurryAfterSeconds);
    EXPECT_EQ(HurryText(), ">>");
    EXPECT_NEAR(GameTimeOver(6), 0.1, 1e-4);

    ClickOn("HurryButton");
    EXPECT_EQ(board().ShotSpeed(), 2);
    // The hurry works by running more world steps in each frame, not by raising the time scale: 6
    // frames x 2 steps x 1/60 s = 0.2 s.
    EXPECT_EQ(eng::Time::worldSteps(), 2);
    EXPECT_EQ(HurryText(), "x2");
    EXPECT_NEAR(GameTimeOver(6), 0.2, 1e-4);

    ClickOn("HurryButton");
    EXPECT_EQ(board().ShotSpeed(), 3);
    EXPECT_EQ(HurryText(), "x3");
    // At the top speed the button stays visible but is disabled. The next click still lands on it,
    // and must neither raise the speed nor reach the board behind as an aim.
    EXPECT_FALSE(Widget("HurryButton")->GetComponent<eng::Button>()->interactable);
    ClickOn("HurryButton");
    EXPECT_EQ(board().ShotSpeed(), 3) << "three times is the fastest";
    EXPECT_NEAR(GameTimeOver(6), 0.3, 1e-4);
    EXPECT_FALSE(Aiming()) << "a press on the button never aims";

    ASSERT_TRUE(RunUntil([&] { return !board().IsShotInFlight(); }, 20));
    // The buttons need one frame after the last ball is gone to notice that the shot has ended.
    Step(1);
    EXPECT_FALSE(Shown("HurryButton"));
    EXPECT_FALSE(Shown("RecallButton"));
    EXPECT_EQ(board().ShotSpeed(), 1);
    EXPECT_EQ(eng::Time::worldSteps(), 1);
    EXPECT_NEAR(GameTimeOver(6), 0.1, 1e-4) << "the next round at normal speed";
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 3));
    EXPECT_EQ(board().CurLevel(), 2);
}

TEST_F(ShotControlsTest, ThePausePanelFreezesAHurriedShotAndContinueBringsTheSpeedBack) {
    ArrangeLongShot(20);
    ShootAt(FlatAim());
    ASSERT_TRUE(RunUntil([&] { return Shown("HurryButton"); }, 4));
    ClickOn("HurryButton");
    ClickOn("HurryButton");
    ASSERT_EQ(board().ShotSpeed(), 3);

    ClickOn("PauseButton");
    ASSERT_TRUE(GamePausePanel::Instance()->gameObject()->activeSelf());
    std::vector<Vector3> before;
    for (auto* b : Balls()) before.push_back(b->transform()->position());
    // Two empty lists would compare equal, so without balls in flight the comparison below would
    // prove nothing.
    ASSERT_FALSE(before.empty());
    // The frame count serves as a count of world steps here. If the tripled steps went on during
    // the pause, it would rise by 90 over these 30 frames.
    int frame = eng::Time::frameCount();
    EXPECT_EQ(GameTimeOver(30), 0.0);
    EXPECT_EQ(eng::Time::frameCount() - frame, 30) << "one world step a frame while paused";
    std::vector<Vector3> after;
    for (auto* b : Balls()) after.push_back(b->transform()->position());
    EXPECT_EQ(after, before);
    EXPECT_EQ(board().ShotSpeed(), 3) << "the chosen speed waits for the panel to close";

    ClickOn("ResumeButton");
    ASSERT_TRUE(
        RunUntil([&] { return !GamePausePanel::Instance()->gameObject()->activeSelf(); }, 1));
    EXPECT_NEAR(GameTimeOver(6), 0.3, 1e-4);

    // A restart from the panel, and a scene load, give the world its normal speed back.
    ClickOn("PauseButton");
    // Gives the panel time to finish fading in before its restart button is pressed.
    RunFor(0.6f);
    ClickOn("PauseRestartButton");
    EXPECT_EQ(board().ShotSpeed(), 1);
    EXPECT_EQ(eng::Time::worldSteps(), 1);
    // Lets the restarted game get past its start delay, so that the next shot is accepted.
    RunFor(0.6f);
    ShootAt(FlatAim());
    ASSERT_TRUE(RunUntil([&] { return board().CanHurry(); }, 4));
    // Hurries through the board itself rather than the button. The step count lives in eng::Time
    // and not in the scene, so loading a scene in the middle of a hurried shot has to reset it
    // explicitly.
    board().HurryShot();
    ASSERT_EQ(eng::Time::worldSteps(), 2);
    engine().LoadSceneNow("game");
    EXPECT_EQ(eng::Time::worldSteps(), 1);
}

TEST_F(ShotControlsTest, APressOnAShotButtonHeldUntilTheBoardOpensNeverAimsOrFires) {
    ArrangeLongShot(20);
    ShootAt(FlatAim());
    ASSERT_TRUE(RunUntil([&] { return Shown("HurryButton"); }, 4));
    // The position is taken once, because the button disappears when the shot ends and could not
    // be looked up for the release.
    Vector2 p = ScreenPointOf("HurryButton");
    Press(p.x, p.y);
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 25));
    // The board is open and the press is still held, which is when it could be mistaken for the
    // start of an aim. The release that follows is what would fire.
    Step(10);
    EXPECT_FALSE(Aiming());
    Release(p.x, p.y);
    Step(2);
    EXPECT_FALSE(board().IsFired());
    EXPECT_TRUE(Balls().empty());
}

// The two situations differ in where the next launch starts: from the old point if no ball has
// landed, or from where the first one came down.
struct RecallCase {
    const char* name;
    Vector3 aim;  // from the launch point
    int balls;
    bool landedFirst;  // a ball is back before the last launch
};

void PrintTo(const RecallCase& c, std::ostream* os) {
    *os << c.name;
}

class RecallTest : public ShotControlsTest, public ::testing::WithParamInterface<RecallCase> {};

TEST_P(RecallTest, RecallEndsTheShotAsUsualWithBricksAndTakenCirclesKept) {
    const RecallCase& c = GetParam();
    ArrangeLongShot(c.balls);
    // Saved before the shot, because the first ball to land moves the launch point.
    Vector3 start = LaunchPoint();
    // A brick out of reach of the recalled balls' way home, and a circle on the flat path.
    auto* go = eng::Instantiate(board().brickTemplate, Vector3(-2, 3, 0),
                                eng::Quaternion::identity(), board().brickParent.get());
    // A thousand hits cannot be used up in this shot, so the brick survives, and the unusual
    // number identifies it among the bricks of the new row.
    go->GetComponent<BrickController>()->Init(1000, 0);
    // The flat aim rises 0.2 for each unit across, so 2 units across it is 0.4 up: the circle sits
    // exactly on the path of the first ball.
    auto* circle = eng::Instantiate(board().circleTemplate, start + Vector3(2, 0.4f, 0),
                                    eng::Quaternion::identity(), board().brickParent.get());
    circle->GetComponent<CircleBonusController>()->Init(0);
    Step(1);
    ShootAt(start + c.aim);
    ASSERT_TRUE(board().IsFired());
    ASSERT_TRUE(RunUntil([&] { return Shown("RecallButton"); }, 5));
    EXPECT_FALSE(Shown("HurryButton"));
    Vector3 marker = LaunchPoint();
    EXPECT_EQ(BrickManager::FakeBall()->activeSelf(), c.landedFirst);
    EXPECT_EQ(marker != start, c.landedFirst);
    // The brick's number, the score and the balls won are noted just before the recall, since
    // balls flying home must change none of them.
    int hits = Bricks().front()->CollisionCounter();
    int score = ScorePanelController::CurScore();
    size_t won = BrickManager::addtiveBallList.size();
    if (!c.landedFirst) {
        EXPECT_EQ(won, 1u) << "the first ball took the circle";
    }

    ClickOn("RecallButton");
    EXPECT_FALSE(Shown("RecallButton"));
    ASSERT_TRUE(RunUntil([&] { return !board().IsShotInFlight(); }, 1))
        << "the balls fly home within a second";
    EXPECT_TRUE(Balls().empty());
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 3));
    EXPECT_EQ(board().CurLevel(), 2);
    // Balls won from circles wait in their own list and join the total when the round ends,
    // recalled or not: 20 balls and one circle make 21 in the flat case.
    EXPECT_EQ(board().CurBallNumber(), c.balls + static_cast<int>(won));
    EXPECT_EQ(LaunchPoint().x, marker.x) << "first ball back, or the old point";
    EXPECT_EQ(ScorePanelController::CurScore(), score);
    bool found = false;
    // Searches all bricks, since the new row means the old one need not come first any more.
    for (BrickController* b : Bricks())
        if (b->CollisionMax() == 1000 && b->CollisionCounter() == hits) found = true;
    EXPECT_TRUE(found) << "the brick keeps its number " << hits;
    EXPECT_GT(Bricks().size(), 1u) << "a new row";
}

// The flat shot keeps all 20 balls in the air when the recall button appears. The steep one, with
// a slope of 2 and 30 balls, brings the first ball back while others are still waiting to be
// launched.
INSTANTIATE_TEST_SUITE_P(
    Shots, RecallTest,
    ::testing::Values(RecallCase{"NoBallBackYet", Vector3(3, 0.6f, 0), 20, false},
                      RecallCase{"FirstBallBackFixesThePoint", Vector3(1, 2, 0), 30, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShotControlsTest, BothButtonsSitClearOfTheBoardThePauseButtonAndTheBanner) {
    for (LanguageType lang : {LanguageType::EN, LanguageType::SC}) {
        // The same width with two heights gives a 9:16 screen and a much taller one, so the space
        // between board and banner is checked at both shapes.
        for (int h : {960, 1260}) {
            SCOPED_TRACE(h);
            OpenAt(540, h);
            MultiLanguageManager::SetCurLang(lang);
            ArrangeLongShot(20);
            ShootAt(FlatAim());
            ASSERT_TRUE(RunUntil([&] { return Shown("HurryButton"); }, 4));
            ASSERT_TRUE(Shown("RecallButton"));
            eng::Camera* cam = eng::Camera::main();
            // The board's bottom line, the top of the banner strip and the pause button.
            float line = cam->WorldToScreenPoint(Vector3(0, -5.2f, 0)).y;
            eng::Rect pause = ScreenRectOf("PauseButton");
            AdsManager* ads = scene().FindObjectOfType<AdsManager>();
            // Without a loaded banner its rectangle would say nothing about the space it takes, so
            // the test stops here instead of passing by accident.
            ASSERT_TRUE(ads && ads->bannerAd && ads->bannerAd->isLoaded());
            float banner =
                eng::RectTransformUtility::ScreenRect(ads->bannerAd->bannerRect()).yMax();
            for (const char* name : {"HurryButton", "RecallButton"}) {
                SCOPED_TRACE(name);
                eng::Rect r = ScreenRectOf(name);
                // Screen y grows upwards, so "below" means that the button's top edge is less than
                // the line, and "above the banner" that its bottom edge is greater than the
                // banner's top.
                EXPECT_LT(r.yMax(), line) << "below the board's bottom line";
                EXPECT_GT(r.y, banner) << "above the banner";
                EXPECT_GE(r.x, 0);
                EXPECT_LE(r.xMax(), 540);
                // Being apart on one axis is enough for two rectangles not to overlap: the button
                // lies either wholly left of the pause button or wholly under it.
                EXPECT_TRUE(r.xMax() < pause.x || r.yMax() < pause.y)
                    << "clear of the pause button";
                Vector2 p = r.center();
                ASSERT_FALSE(eng::EventSystem::RaycastAll(p).empty()) << "takes the press";
            }
            eng::sdl::OffscreenRenderer shot(540, h);
            ASSERT_TRUE(shot.ok());
            shot.Render();
            // The variable only decides whether a picture is kept; the pixel checks below run
            // either way.
            if (const char* dir = std::getenv("BB_SCREENSHOT_DIR"))
                shot.SavePng(std::string(dir) + "/shot_controls_" +
                             (lang == LanguageType::SC ? "sc_" : "en_") + std::to_string(h) +
                             ".png");
            // Each label draws white glyph pixels on its coloured button.
            for (const char* name : {"HurryButton", "RecallButton"}) {
                eng::Rect r = ScreenRectOf(name);
                int white = 0;
                // The inset of 8 pixels on each side keeps the button's border and whatever lies
                // around it out of the count.
                for (int y = static_cast<int>(r.y) + 8; y < static_cast<int>(r.yMax()) - 8; ++y)
                    for (int x = static_cast<int>(r.x) + 8; x < static_cast<int>(r.xMax()) - 8;
                         ++x) {
                        // Rectangles count y from the bottom and the picture counts rows from the
                        // top, so the row is flipped: on a 960 pixel screen y = 0 is row 959.
                        uint32_t px = shot.Pixel(x, h - 1 - y);
                        // Tests the upper three bytes of the pixel and ignores the lowest one. A
                        // limit of 220 instead of 255 also accepts glyph pixels that are slightly
                        // blended.
                        if (((px >> 24) & 255) > 220 && ((px >> 16) & 255) > 220 &&
                            ((px >> 8) & 255) > 220)
                            ++white;
                    }
                EXPECT_GT(white, 40) << name;
            }
        }
    }
}

// The start delay runs after a restart as well as at the start of the game, so the same pause is
// tried in both.
struct StartDelayCase {
    const char* name;
    bool afterRestart;
};

void PrintTo(const StartDelayCase& c, std::ostream* os) {
    *os << c.name;
}

class StartDelayTest : public ShotControlsTest,
                       public ::testing::WithParamInterface<StartDelayCase> {};

TEST_P(StartDelayTest, APauseOpenedInTheStartDelayStaysAPause) {
    MusicPlayer* music = MusicPlayer::Instance();
    ASSERT_NE(music, nullptr);
    eng::AudioSource* source = music->source.get();
    ASSERT_NE(source, nullptr);
    if (GetParam().afterRestart) {
        ClickOn("PauseButton");
        RunFor(0.6f);
        ClickOn("PauseRestartButton");
        // A single frame carries out the restart and leaves its new delay still running, so the
        // next press on the pause button falls inside it.
        Step(1);
    }
    ClickOn("PauseButton");
    ASSERT_TRUE(GamePausePanel::Instance()->gameObject()->activeSelf());
    // One second outlasts the delay, so it ends while the panel is open. If its end simply lifted
    // the pause, the game would run on behind the panel and the music would start.
    RunFor(1.0f);
    EXPECT_TRUE(board().IsGamePause()) << "the start delay left the open panel's pause alone";
    EXPECT_FALSE(source->isPlaying());
    ClickOn("ResumeButton");
    ASSERT_TRUE(
        RunUntil([&] { return !GamePausePanel::Instance()->gameObject()->activeSelf(); }, 1));
    EXPECT_FALSE(board().IsGamePause());
    // The music is given two frames after the panel has closed to start playing.
    Step(2);
    EXPECT_TRUE(source->isPlaying());
    // A cleared pause flag alone would not prove that the board takes input again, so a real shot
    // is fired as the last step.
    ShootAt(LaunchPoint() + Vector3(1, 4, 0));
    EXPECT_TRUE(board().IsFired());
}

INSTANTIATE_TEST_SUITE_P(Games, StartDelayTest,
                         ::testing::Values(StartDelayCase{"AtTheStart", false},
                                           StartDelayCase{"AfterARestart", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
