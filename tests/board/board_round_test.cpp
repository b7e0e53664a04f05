// The board's round cycle on the real game scene: a fresh game, launches, the return of the
// balls, extra balls, the move-down and the game-over rule, restarts and aiming input.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "board_support.h"
#include "engine/physics/physics2d.h"
#include "engine/ui/ui.h"
#include "ui/data_save_manager.h"

namespace {

using boardtest::GameSceneTest;
using eng::Vector3;

// Height of the launch line. Balls start and land here, and a brick that moves down from -4
// reaches this same height and ends the game.
constexpr float kLaunchY = -5.0f;

/// Records the x of the first ball that touches the object it sits on.
class FirstBallContact : public eng::Behaviour {
  public:
    // Latches on the first hit, so balls landing later cannot overwrite `x`. Until it is true, `x`
    // is only its initial 0, so tests assert `seen` before they read it.
    bool seen = false;
    float x = 0;
    void OnCollisionEnter2D(const eng::Collision2D& c) override {
        if (!seen && c.gameObject && c.gameObject->CompareTag("Ball")) {
            seen = true;
            x = c.gameObject->transform()->position().x;
        }
    }
};

// Compares each component on its own with an absolute tolerance, so a failure names the axis that
// is off.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The only case that inspects the row the scene generates by itself, so it must not clear the
// board first. It ends with a press that is never released, which checks aiming without starting a
// shot.
TEST_F(GameSceneTest, FreshGameHasOneRowAtTheTopOneBallAndScoreZero) {
    Step(1);
    auto bricks = Bricks();
    ASSERT_FALSE(bricks.empty());
    int big = 0;
    // Takes the x of bricks and circles together, because both share the columns of one row. After
    // sorting, two objects in the same column become neighbours, and `adjacent_find` reports them
    // only if their x values are exactly equal.
    std::vector<float> xs;
    for (BrickController* b : bricks) {
        EXPECT_FLOAT_EQ(b->transform()->position().y, 4.0f);
        EXPECT_TRUE(b->CollisionMax() == 1 || b->CollisionMax() == 2);
        if (b->CollisionMax() == 2) ++big;
        EXPECT_EQ(b->numberText->text, std::to_string(b->CollisionMax()));
        xs.push_back(b->transform()->position().x);
    }
    for (CircleBonusController* c : Circles()) {
        EXPECT_FLOAT_EQ(c->transform()->position().y, 4.0f);
        xs.push_back(c->transform()->position().x);
    }
    EXPECT_LE(big, 1);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(std::adjacent_find(xs.begin(), xs.end()), xs.end()) << "two objects in one column";
    EXPECT_EQ(board().CurLevel(), 1);
    EXPECT_EQ(board().CurBallNumber(), 1);
    EXPECT_EQ(ScorePanelController::CurScore(), 0);
    EXPECT_EQ(CounterText(), "x1");
    EXPECT_TRUE(Counter().gameObject()->activeSelf());
    EXPECT_FALSE(BrickManager::FakeBall()->activeSelf());
    EXPECT_EQ(log.CountContaining("GenerateNewBricksInRow brickNumber: "), 1);
    // At the first start input is accepted at once.
    PressAt(LaunchPoint() + Vector3(0, 3, 0));
    Step(1);
    ExpectNear(board().Direction(), Vector3(0, 1, 0));
}

// The table pins speed = 10 + balls / 10 in whole numbers, capped at 15: 25 balls give 10 + 2 =
// 12, 49 give 14, 50 reach the cap and 400 stay on it.
TEST_F(GameSceneTest, BallSpeedRisesOneForEveryTenBalls) {
    struct Case {
        int balls, speed;
    } cases[] = {{1, 10}, {9, 10}, {10, 11}, {19, 11}, {25, 12}, {49, 14}, {50, 15}, {400, 15}};
    for (const Case& c : cases) {
        board().SetCurBallNumber(c.balls);
        EXPECT_EQ(BrickManagerTestPeer::BallSpeed(board()), c.speed) << c.balls << " balls";
        EXPECT_EQ(CounterText(), std::string("x").append(std::to_string(c.balls)));
    }
}

TEST_F(GameSceneTest, TwentyFiveBallsLeaveAtSpeedTwelveOneTwelfthOfASecondApart) {
    ClearBoard();
    board().SetCurBallNumber(25);
    Step(1);
    // At most one fixed step a frame, so a ball made in a fixed step is seen in that step.
    const float dt = 1.0f / 240.0f;
    ShootAt(LaunchPoint() + Vector3(0, 4, 0));
    ASSERT_TRUE(board().IsFired());
    // The release's frame: the first ball leaves at once and first moves in the next step.
    const long long fired = eng::Time::fixedStepCount();
    std::vector<long long> launches;  // fixed steps from the release to each ball's making
    std::vector<eng::Ref<BounceBallController>> seen;
    bool clearedBeforeLastLaunch = false;
    auto look = [&] {
        for (BounceBallController* b : Balls()) {
            bool known = false;
            for (auto& r : seen) known = known || r == b;
            if (known) continue;
            seen.emplace_back(b);
            launches.push_back(eng::Time::fixedStepCount() - fired);
            EXPECT_FLOAT_EQ(b->speedRate, 12.0f);
            EXPECT_NEAR(b->rigid2d->velocity().magnitude(), 12.0f, 1e-3f);
            EXPECT_NEAR(b->trailRenderer->time, 0.6f / 12.0f, 1e-6f);
        }
    };
    look();
    while (launches.size() < 25 && eng::Time::fixedStepCount() - fired < 150) {
        Step(1, dt);
        look();
        if (BrickManager::FakeBall()->activeSelf() && launches.size() < 25) {
            clearedBeforeLastLaunch = true;
            // A ball back before the last launch does not end the shot.
            EXPECT_TRUE(board().IsFired());
            EXPECT_EQ(board().CurLevel(), 1);
        }
    }
    ASSERT_EQ(launches.size(), 25u);
    // Ball i is made in the fixed step it first moves in: i / 12 s after the first ball's,
    // rounded up to whole steps of 0.02 s (the last one exactly 2 s, 100 steps, behind).
    for (size_t i = 0; i < launches.size(); ++i) {
        const long long behind = (static_cast<long long>(i) * 25 + 5) / 6;  // ceil(i * 25 / 6)
        EXPECT_EQ(launches[i], i == 0 ? 0 : 1 + behind) << "ball " << i;
    }
    EXPECT_EQ(launches.back(), 1 + 100);
    EXPECT_TRUE(clearedBeforeLastLaunch);
    EXPECT_FALSE(Counter().gameObject()->activeSelf()) << "the counter hides at 0";
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 20));
    EXPECT_EQ(board().CurLevel(), 2);
    EXPECT_EQ(CounterText(), "x25");
}

TEST_F(GameSceneTest, FirstBallBackFixesTheNextLaunchPoint) {
    ClearBoard();
    // The probe sits on the real bottom object and notes where the ball touched it, which gives a
    // landing x that does not come from the board's own bookkeeping.
    auto* probe = scene().Find("Bottom")->AddComponent<FirstBallContact>();
    // Two balls keep the shot running after the first one lands, so the marker can be observed
    // before the round closes and hides it again.
    board().SetCurBallNumber(2);
    Step(1);
    ShootAt(LaunchPoint() + Vector3(1.3f, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return BrickManager::FakeBall()->activeSelf(); }, 10));
    ASSERT_TRUE(probe->seen);
    ExpectNear(LaunchPoint(), Vector3(probe->x, kLaunchY, 0));
    float landing = probe->x;
    // Makes sure the landing is clearly off centre. A ball that came back to x = 0 would not show
    // that the launch point follows the landing.
    EXPECT_GT(std::fabs(landing), 0.1f);
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 10));
    EXPECT_FALSE(BrickManager::FakeBall()->activeSelf());
    ExpectNear(Counter().transform()->position(), Vector3(landing, kLaunchY, 0));
    EXPECT_EQ(CounterText(), "x2");
    // The next shot leaves from there.
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    Step(1);
    auto balls = Balls();
    ASSERT_FALSE(balls.empty());
    EXPECT_NEAR(balls[0]->originalPos.y, kLaunchY, 1e-5f);
    EXPECT_NEAR(balls[0]->transform()->position().x, landing, 0.01f);
}

// A game is its seed and its inputs: a new game starts from the launch point the first game
// started from, never from where the last one's balls came back, so a restarted game, a daily
// board and a replay of either leave from the same point.
TEST_F(GameSceneTest, ANewGameStartsFromTheFirstGamesLaunchPoint) {
    Step(1);
    const Vector3 start = LaunchPoint();
    const Vector3 counterAt = Counter().transform()->position();
    ClearBoard();
    ShootAt(start + Vector3(1.3f, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 10));
    ASSERT_GT(std::fabs(LaunchPoint().x - start.x), 0.1f);
    board().Init();
    Step(1);
    ExpectNear(LaunchPoint(), start);
    ExpectNear(Counter().transform()->position(), counterAt);
    EXPECT_FALSE(BrickManager::FakeBall()->activeSelf());
}

TEST_F(GameSceneTest, ALaterBallRollsToTheMarkerAtItsFlyingSpeed) {
    ClearBoard();
    Step(1, 1.0f / 240);
    eng::GameObject* marker = BrickManager::FakeBall();
    marker->transform()->SetPosition(Vector3(0, kLaunchY, 0));
    marker->SetActive(true);
    auto* go = eng::Instantiate(board().ballTemplate, Vector3(3, kLaunchY, 0),
                                eng::Quaternion::identity(), board().ballParent.get());
    auto* ball = go->GetComponent<BounceBallController>();
    ball->Fire(Vector3(0, -1, 0), 12, 1);
    eng::Collision2D bottom;
    bottom.gameObject = scene().Find("Bottom");
    ball->OnCollisionEnter2D(bottom);
    EXPECT_FALSE(ball->rigid2d->isSimulated());
    eng::Ref<BounceBallController> ref(ball);
    // 3 units at 12 per second: 0.25 s. The roll takes its first fixed step of 0.02 s where
    // it lands and one more in every fixed step after, whatever the frames' steps.
    const long long landed = eng::Time::fixedStepCount();
    auto runSteps = [&](long long n) {
        while (eng::Time::fixedStepCount() < landed + n) Step(1, 1.0f / 240);
    };
    runSteps(5);
    ASSERT_TRUE(ref);
    EXPECT_NEAR(ref->transform()->position().x, 3.0f - 12.0f * 6 * 0.02f, 1e-4f);
    runSteps(12);
    ASSERT_TRUE(ref) << "at the marker, arriving";
    EXPECT_EQ(ref->transform()->position().x, 0.0f);
    runSteps(13);
    EXPECT_FALSE(ref) << "cleared and removed on arrival";
    // The ball was not listed: the board is unchanged.
    EXPECT_FALSE(board().IsFired());
    EXPECT_EQ(board().CurLevel(), 1);
}

struct MoveDownCase {
    const char* name;
    float brickY;   // NaN: no brick
    float circleY;  // NaN: no circle
    bool gameOver;
};

void PrintTo(const MoveDownCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the scene fixture with the case table, so each case runs on a freshly loaded scene.
class MoveDownTest : public GameSceneTest, public ::testing::WithParamInterface<MoveDownCase> {};

TEST_P(MoveDownTest, MoveDownThenTheBottomRule) {
    const MoveDownCase& c = GetParam();
    ClearBoard();
    Step(1);
    eng::Ref<BrickController> brick;
    eng::Ref<CircleBonusController> circle;
    if (!std::isnan(c.brickY)) brick = PlaceBrick(Vector3(1, c.brickY, 0), 50);
    if (!std::isnan(c.circleY)) circle = PlaceCircle(Vector3(-1, c.circleY, 0));
    // Go2NextRound is called without a real shot, so the fired flag is set by hand. The move-down
    // clears it when the next round opens; starting from false, the check that game over keeps
    // input locked could not tell the two outcomes apart.
    BrickManagerTestPeer::SetFired(board(), true);
    BrickManagerTestPeer::Go2NextRound(board());
    RunFor(0.7f);
    if (brick) {
        // Compared without tolerance: the move must finish on the target itself, or small errors
        // would add up over the rounds and blur the bottom limit.
        EXPECT_EQ(brick->transform()->position().y, c.brickY - 1) << "exact target";
    }
    if (!std::isnan(c.circleY)) {
        // The reference turns false once its circle is removed. A circle from -4 would land on -5
        // and is gone; one from -3 lands on -4 and stays.
        EXPECT_EQ(static_cast<bool>(circle), c.circleY - 1 >= -4);
    }
    EXPECT_EQ(gameOvers, c.gameOver ? 1 : 0);
    EXPECT_EQ(board().IsGamePause(), c.gameOver);
    EXPECT_EQ(board().IsFired(), c.gameOver) << "game over keeps input locked";
    EXPECT_EQ(board().CurLevel(), c.gameOver ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Bottom, MoveDownTest,
                         ::testing::Values(MoveDownCase{"BrickToMinus4Survives", -3, NAN, false},
                                           MoveDownCase{"BrickToMinus5EndsTheGame", -4, NAN, true},
                                           MoveDownCase{"CircleToMinus5IsRemovedSilently", NAN, -4,
                                                        false},
                                           MoveDownCase{"CircleToMinus4Stays", NAN, -3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starting at 4, eight moves end at 4 - 8 = -4, the last row that survives, and the ninth reaches
// -5.
TEST_F(GameSceneTest, ABrickMadeAtTheTopSurvivesEightMoveDownsAndTheNinthEndsTheGame) {
    ClearBoard();
    Step(1);
    eng::Ref<BrickController> brick = PlaceBrick(Vector3(0, 4, 0), 1000);
    for (int k = 1; k <= 9; ++k) {
        BrickManagerTestPeer::SetFired(board(), true);
        BrickManagerTestPeer::Go2NextRound(board());
        // Waits for either outcome, because after a game over the fired flag stays set and waiting
        // for it alone would time out on the ninth move.
        ASSERT_TRUE(RunUntil([&] { return !board().IsFired() || gameOvers > 0; }, 2));
        EXPECT_EQ(brick->transform()->position().y, 4.0f - k);
        EXPECT_EQ(gameOvers, k == 9 ? 1 : 0) << "after move-down " << k;
    }
}

TEST_F(GameSceneTest, PausingFreezesTheMoveDownUntilTimeRunsAgain) {
    ClearBoard();
    Step(1);
    eng::Ref<BrickController> brick = PlaceBrick(Vector3(0, 2, 0), 10);
    BrickManagerTestPeer::SetFired(board(), true);
    BrickManagerTestPeer::Go2NextRound(board());
    RunFor(0.2f);
    eng::Time::SetTimeScale(0);
    float y = brick->transform()->position().y;
    // Strictly between start and target, which proves that the pause caught the move halfway and
    // not before or after it.
    EXPECT_LT(y, 2.0f);
    EXPECT_GT(y, 1.0f);
    RunFor(1.0f);
    EXPECT_EQ(brick->transform()->position().y, y);
    EXPECT_TRUE(board().IsFired());
    eng::Time::SetTimeScale(1);
    ASSERT_TRUE(RunUntil([&] { return !board().IsFired(); }, 1));
    EXPECT_EQ(brick->transform()->position().y, 1.0f);
}

TEST_F(GameSceneTest, ExtraBallsCountOnlyAfterTheShotAndThenRaiseTheBallNumber) {
    ClearBoard();
    Step(1);
    PlaceCircle(Vector3(0, 0, 0));
    PlaceCircle(Vector3(0, 2, 0));
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return BrickManager::addtiveBallList.size() == 2; }, 5));
    EXPECT_EQ(board().CurBallNumber(), 1) << "not before the shot is over";
    EXPECT_TRUE(board().IsFired());
    // The extra balls fall straight down through the board to the launch line.
    for (auto& r : BrickManager::addtiveBallList)
        EXPECT_NEAR(r->transform()->position().x, 0, 1e-3f);
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 10));
    EXPECT_EQ(board().CurBallNumber(), 3);
    EXPECT_EQ(CounterText(), "x3");
    EXPECT_TRUE(BrickManager::addtiveBallList.empty());
    EXPECT_EQ(board().CurLevel(), 2) << "one move-down, after both extra balls were counted";
    EXPECT_EQ(log.CountContaining("AddtiveBallController OnCollisionEnter2D: Bottom"), 2);
    // The next shot fires three balls: the release sets the counter to 3, each launch counts
    // one down, the first one at once.
    PressAt(LaunchPoint() + Vector3(0.5f, 3, 0));
    Step(1);
    ReleaseAt(LaunchPoint() + Vector3(0.5f, 3, 0));
    Step(1);
    EXPECT_EQ(Counter().BallNumber(), 2);
    EXPECT_EQ(Balls().size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return Balls().size() == 2; }, 1));
    EXPECT_EQ(Counter().BallNumber(), 1);
}

TEST_F(GameSceneTest, RestartDuringAShotClearsBallsExtraBallsAndPendingLaunches) {
    ClearBoard();
    Step(1);
    // The circle is only 3 units above the launch line, so the first ball hits it while most of
    // the six launches are still waiting. The restart then meets flying balls, an extra ball and
    // pending launches at once.
    PlaceCircle(Vector3(0, -2, 0));
    board().SetCurBallNumber(6);
    int best = DataSaveManager::GetBestScore();
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return BrickManager::addtiveBallList.size() == 1; }, 3));
    ASSERT_LT(Balls().size(), 6u) << "launches still pending";
    board().Restart(true);
    EXPECT_TRUE(BrickManager::addtiveBallList.empty());
    // The extra-ball list is empty right after the restart, but the ball objects are checked one
    // frame later, when their removal has taken effect.
    Step(1);
    EXPECT_TRUE(Balls().empty());
    // Long enough for the waiting launches of the old shot to show up if the restart had not
    // cancelled them.
    RunFor(2.0f);
    EXPECT_TRUE(Balls().empty()) << "no stray launch of the old shot";
    EXPECT_EQ(board().CurLevel(), 1);
    EXPECT_EQ(board().CurBallNumber(), 1);
    EXPECT_EQ(ScorePanelController::CurScore(), 0);
    EXPECT_FALSE(board().IsFired());
    for (BrickController* b : Bricks()) EXPECT_FLOAT_EQ(b->transform()->position().y, 4.0f);
    EXPECT_EQ(DataSaveManager::GetBestScore(), best);
}

TEST_F(GameSceneTest, AfterAGameOverInputReturnsHalfASecondAfterTheRestart) {
    ClearBoard();
    Step(1);
    PlaceBrick(Vector3(0, -4, 0), 10);
    BrickManagerTestPeer::SetFired(board(), true);
    BrickManagerTestPeer::Go2NextRound(board());
    ASSERT_TRUE(RunUntil([&] { return gameOvers == 1; }, 2));
    board().Init();  // the game-over panel's restart
    EXPECT_TRUE(board().IsGamePause());
    ShootAt(LaunchPoint() + Vector3(1, 3, 0));
    EXPECT_FALSE(board().IsFired());
    // The frames of the refused shot above have already run, so slightly more than half a second
    // has passed when the pause is checked.
    RunFor(0.5f);
    EXPECT_FALSE(board().IsGamePause());
    ShootAt(LaunchPoint() + Vector3(1, 3, 0));
    EXPECT_TRUE(board().IsFired());
}

TEST_F(GameSceneTest, PressesOnTheInterfaceNeitherAimNorFire) {
    Step(1);
    // A panel over the board: drag from the board onto it and release there. No shot, and the
    // line stays as it was.
    auto* panel = scene().CreateGameObject("TestPanel", scene().Find("Canvas")->transform(), true);
    panel->AddComponent<eng::Image>();
    eng::Vector2 over = eng::RectTransformUtility::ScreenRect(panel->rectTransform()).center();
    // Checks the setup itself: if the panel did not catch the pointer here, the release below
    // would be an ordinary shot and the failure would mislead.
    ASSERT_TRUE(eng::EventSystem::IsPointerOverGameObject(over));
    PressAt(LaunchPoint() + Vector3(1, 3, 0));
    Step(1);
    Move(over.x, over.y);
    Step(1);
    Release(over.x, over.y);
    Step(1);
    EXPECT_FALSE(board().IsFired());
    ASSERT_FALSE(board().drawBallsInLine->ballList.empty());
    // A shot hides the aiming dots, so a visible first dot confirms that the drag ended without
    // one.
    EXPECT_TRUE(board().drawBallsInLine->ballList[0]->activeSelf());
    eng::Vector3 aim = board().Direction();
    // A press on the pause button neither aims nor fires.
    eng::Destroy(panel);
    // Lets the panel's removal take effect, so that only the button can catch the next press.
    Step(1);
    auto* pause = scene().Find("PauseButton");
    ASSERT_NE(pause, nullptr);
    eng::Vector2 button = eng::RectTransformUtility::ScreenRect(pause->rectTransform()).center();
    ASSERT_TRUE(eng::EventSystem::IsPointerOverGameObject(button));
    Press(button.x, button.y);
    Step(1);
    ExpectNear(board().Direction(), aim);
    Release(button.x, button.y);
    Step(1);
    EXPECT_FALSE(board().IsFired());
    ExpectNear(board().Direction(), aim);
}

TEST_F(GameSceneTest, OnlyAReleaseOfAPressTheBoardAcceptedFires) {
    Step(1);
    // Pressed on an interface element, released over the board (a panel button whose panel
    // closed under the finger): no shot.
    auto* panel = scene().CreateGameObject("TestPanel", scene().Find("Canvas")->transform(), true);
    panel->AddComponent<eng::Image>();
    eng::Vector2 over = eng::RectTransformUtility::ScreenRect(panel->rectTransform()).center();
    Press(over.x, over.y);
    Step(1);
    eng::Destroy(panel);
    Step(1);
    ReleaseAt(LaunchPoint() + Vector3(1, 3, 0));
    Step(1);
    EXPECT_FALSE(board().IsFired());
    // A press made while the board is paused does not fire when released after it resumes.
    board().SetIsGamePause(true);
    PressAt(LaunchPoint() + Vector3(1, 3, 0));
    Step(1);
    board().SetIsGamePause(false);
    ReleaseAt(LaunchPoint() + Vector3(1, 3, 0));
    Step(1);
    EXPECT_FALSE(board().IsFired());
    // An ordinary press and release on the board still fires.
    ShootAt(LaunchPoint() + Vector3(1, 3, 0));
    EXPECT_TRUE(board().IsFired());
}

TEST_F(GameSceneTest, AimFollowsThePointerUpwardsLikeASlingshot) {
    Step(1);
    Vector3 o = LaunchPoint();
    struct Case {
        Vector3 offset, direction;
    } cases[] = {
        {{0, 3, 0}, {0, 1, 0}},
        {{0, -3, 0}, {0, 1, 0}},
        {{2, -2, 0}, {-0.70710678f, 0.70710678f, 0}},
        {{2, 0, 0}, {1, 0, 0}},
        {{-1.5f, 2, 0}, {-0.6f, 0.8f, 0}},
        {{0, 0, 0}, {-0.6f, 0.8f, 0}},  // on the launch point: the previous aim stays
    };
    // Pressed once and never released: all the cases are moves of one drag, which is why no shot
    // may have started by the end.
    PressAt(o + cases[0].offset);
    for (const Case& c : cases) {
        MoveTo(o + c.offset);
        Step(1);
        ExpectNear(board().Direction(), c.direction, 2e-3f);
        auto& dots = board().drawBallsInLine->ballList;
        ASSERT_EQ(dots.size(), 20u);
        ExpectNear(dots.front()->transform()->position(), o + c.direction * 0.5f, 2e-3f);
        // The 20 dots stand 0.5 apart, so the last is 20 * 0.5 = 10 units out. An error in the
        // direction grows with that distance, hence the looser tolerance.
        ExpectNear(dots.back()->transform()->position(), o + c.direction * 10.0f, 2e-2f);
        for (auto& d : dots) EXPECT_TRUE(d->activeSelf());
    }
    EXPECT_FALSE(board().IsFired());
}

TEST_F(GameSceneTest, ATapFiresTowardsItsPointAlsoWithinOneFrame) {
    Step(1);
    Vector3 target = LaunchPoint() + Vector3(-2, 2, 0);
    ShootAt(target);
    EXPECT_TRUE(board().IsFired());
    ExpectNear(board().Direction(), Vector3(-0.70710678f, 0.70710678f, 0), 2e-3f);
    for (auto& d : board().drawBallsInLine->ballList) EXPECT_FALSE(d->activeSelf());
    // The first shot must be over before the second tap. It also moves the launch point, so the
    // next target is computed from the new one.
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 15));
    // Press and release queued in the same frame.
    auto s = Screen(LaunchPoint() + Vector3(1, 3, 0));
    Press(s.x, s.y);
    Release(s.x, s.y);
    Step(1);
    EXPECT_TRUE(board().IsFired());
}

// A brick worth 2 takes two shots. The first hit scores 1 and leaves "1" on the brick, which then
// moves from 0 to -1; the second scores again and removes it. The vertical ball lands where it
// started, so the second shot lines up with the brick too.
TEST_F(GameSceneTest, BricksScoreOnEveryBallHitAndBreakAtTheirMaximum) {
    ClearBoard();
    Step(1);
    eng::Ref<BrickController> brick = PlaceBrick(Vector3(0, 0, 0), 2);
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 10));
    // One ball straight up: it hits the brick, comes back.
    EXPECT_EQ(ScorePanelController::CurScore(), 1);
    EXPECT_EQ(DataSaveManager::GetCurScore(), 1);
    ASSERT_TRUE(brick);
    EXPECT_EQ(brick->numberText->text, "1");
    EXPECT_FLOAT_EQ(brick->transform()->position().y, -1.0f);
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 10));
    EXPECT_FALSE(brick);
    EXPECT_EQ(ScorePanelController::CurScore(), 2);
    EXPECT_EQ(ScorePanelController::ComboCounter(), 0) << "reset by the new row";
}

}  // namespace
