// A press held into the next round, and a shot hurried to three world steps a frame: the same
// hits, the same launch spacing and no ball inside a brick or beyond the walls.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "board_support.h"
#include "engine/assets/data.h"
#include "engine/core/component.h"

namespace {

using eng::Vector3;

/// Checks every ball at every physics step: its centre never inside a brick's box and never
/// beyond the side walls or the top wall.
class BallWatch : public eng::Behaviour {
  public:
    static inline int violations = 0;
    static inline int checks = 0;
    void FixedUpdate() override {
        BrickManager* board = BrickManager::Instance();
        if (!board) return;
        std::vector<eng::Vector3> bricks;
        for (eng::Transform* ch : board->brickParent->children())
            if (ch->gameObject()->GetComponent<BrickController>() &&
                !ch->gameObject()->IsDestroyRequested())
                bricks.push_back(ch->position());
        for (eng::Transform* ch : board->ballParent->children()) {
            auto* ball = ch->gameObject()->GetComponent<BounceBallController>();
            if (!ball || ball->Landed()) continue;
            eng::Vector3 p = ch->position();
            ++checks;
            // Walls' inner faces at x = +-3.5 and y = 4.6; a ball's radius is 0.15.
            if (std::fabs(p.x) > 3.5f - 0.1f || p.y > 4.6f - 0.1f) ++violations;
            for (const eng::Vector3& b : bricks)
                if (std::fabs(p.x - b.x) < 0.46f && std::fabs(p.y - b.y) < 0.46f) ++violations;
        }
    }
};

class ShotPaceTest : public boardtest::GameSceneTest {
  protected:
    bool Aiming() {
        for (auto& dot : board().drawBallsInLine->ballList)
            if (dot && dot->activeSelf()) return true;
        return false;
    }
    static void ExpectDirection(Vector3 got, Vector3 want) {
        Vector3 w = want.normalized();
        EXPECT_NEAR(got.x, w.x, 1e-4f);
        EXPECT_NEAR(got.y, w.y, 1e-4f);
    }
};

struct HeldCase {
    const char* name;
    bool releasedDuringTheShot;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldPressTest : public ShotPaceTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldPressTest, APressMadeDuringAShotAimsOnceTheBoardOpensAndItsReleaseFires) {
    ClearBoard();
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0, 4, 0));
    ASSERT_TRUE(board().IsFired());
    Step(5);
    Vector3 first = LaunchPoint() + Vector3(-2, 3, 0);
    PressAt(first);
    Step(1);
    EXPECT_FALSE(Aiming()) << "no aim while the balls are out";
    if (GetParam().releasedDuringTheShot) {
        ReleaseAt(first);
        Step(1);
    }
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 5));
    Step(2);
    if (GetParam().releasedDuringTheShot) {
        EXPECT_FALSE(Aiming());
        Step(30);
        EXPECT_FALSE(board().IsFired()) << "a press released during the shot is over";
        return;
    }
    EXPECT_TRUE(Aiming()) << "the held press aims as soon as the board opens";
    ExpectDirection(board().Direction(), first - LaunchPoint());
    Vector3 dragged = LaunchPoint() + Vector3(2, 3, 0);
    MoveTo(dragged);
    Step(2);
    ExpectDirection(board().Direction(), dragged - LaunchPoint());
    ReleaseAt(dragged);
    Step(1);
    EXPECT_TRUE(board().IsFired());
    EXPECT_FALSE(Aiming());
    Step(3);
    auto balls = Balls();
    ASSERT_EQ(balls.size(), 1u) << "one shot";
    eng::Vector2 v = balls.front()->rigid2d->velocity();
    ExpectDirection(Vector3(v.x, v.y, 0).normalized(), dragged - LaunchPoint());
}

INSTANTIATE_TEST_SUITE_P(Presses, HeldPressTest,
                         ::testing::Values(HeldCase{"HeldAcrossTheOpening", false},
                                           HeldCase{"ReleasedDuringTheShot", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShotResult {
    std::vector<std::tuple<float, float, int>> bricks;  // x, y, hits taken
    int score = 0;
    int balls = 0;
    float launchX = 0;
    std::vector<float> spacing;  // distance from each new ball to the one before, at its launch
    int frames = 0;
};

TEST_F(ShotPaceTest, AShotAtThreeTimesTheSpeedHitsExactlyWhatItHitsAtNormalSpeed) {
    auto play = [&](int speed) {
        Restart(eng::Engine::Options{});
        BrickManager::addtiveBallList.clear();
        engine().LoadSceneNow("game");
        BallWatch::violations = BallWatch::checks = 0;
        scene().CreateGameObject("BallWatch")->AddComponent<BallWatch>();
        ClearBoard();
        Step(1);
        for (int x = -3; x <= 3; ++x)
            for (int y : {-1, 1, 3})
                if ((x + y) % 2 == 0) PlaceBrick(Vector3(x, y, 0), 60);
        board().SetCurBallNumber(120);
        Step(1);
        ShootAt(LaunchPoint() + Vector3(3, 1.2f, 0));
        EXPECT_TRUE(board().IsFired());
        ShotResult r;
        BounceBallController* newest = nullptr;
        while (board().IsShotInFlight() && r.frames < 60 * 120) {
            if (board().CanHurry() && board().ShotSpeed() < speed) board().HurryShot();
            Step(1);
            ++r.frames;
            // Balls are listed in launch order: a new last one is a new launch.
            const auto& list = board().BallList();
            if (list.size() >= 2 && list.back().get() != newest && newest) {
                Vector3 a = list[list.size() - 1]->transform()->position();
                Vector3 b = list[list.size() - 2]->transform()->position();
                r.spacing.push_back(Vector3::Distance(a, b));
            }
            if (!list.empty()) newest = list.back().get();
        }
        EXPECT_FALSE(board().IsShotInFlight());
        // The round ends at normal speed (the move-down, the new row).
        EXPECT_TRUE(RunUntil([&] { return Open(); }, 3));
        for (BrickController* b : Bricks())
            r.bricks.emplace_back(b->transform()->position().x, b->transform()->position().y,
                                  b->CollisionCounter());
        r.score = ScorePanelController::CurScore();
        r.balls = board().CurBallNumber();
        r.launchX = LaunchPoint().x;
        EXPECT_GT(BallWatch::checks, 10000);
        EXPECT_EQ(BallWatch::violations, 0) << "at " << speed << " world steps a frame";
        return r;
    };
    ShotResult normal = play(1);
    ShotResult fast = play(3);
    EXPECT_GT(normal.score, 100) << "the balls hit the bricks";
    EXPECT_EQ(fast.score, normal.score);
    EXPECT_EQ(fast.bricks, normal.bricks);
    EXPECT_EQ(fast.balls, normal.balls);
    EXPECT_EQ(fast.launchX, normal.launchX);
    // Launches one unit apart. Seen at the end of a frame, a gap is a whole number of physics
    // steps of flight (0.3 units each at this speed), so single gaps vary around the unit.
    for (const ShotResult* r : {&normal, &fast}) {
        ASSERT_GT(r->spacing.size(), 50u);
        double sum = 0;
        for (float d : r->spacing) {
            EXPECT_GT(d, 0.5f);
            EXPECT_LT(d, 1.5f);
            sum += d;
        }
        EXPECT_NEAR(sum / r->spacing.size(), 1.0, 0.05);
    }
    // Three seconds at one world step a frame, the rest at three.
    int hurryFrames = static_cast<int>(BrickManager::kHurryAfterSeconds * 60);
    EXPECT_NEAR(fast.frames, hurryFrames + (normal.frames - hurryFrames) / 3.0, 3);
}

}  // namespace
