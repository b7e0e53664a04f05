// Whole shots of the real board on the ball solver: a checker after every step of a 2,000-ball
// shot, and the same bits from two identical shots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board_support.h"
#include "engine/core/engine.h"
#include "engine/physics/physics2d_world.h"

namespace {

using boardtest::GameSceneTest;
using eng::Vector3;

constexpr float kRadius = 0.15f;
constexpr float kTolerance = 1e-4f;

/// Runs after every fixed step's reports: holds every flying ball of the board to the walls,
/// out of every brick and at its set speed.
class ShotChecker final : public eng::EngineModule {
  public:
    explicit ShotChecker(GameSceneTest* test, eng::Transform* balls, eng::Transform* bricks)
        : balls_(balls), bricks_(bricks) {
        (void)test;
    }
    void AfterFixedStep() override {
        ++steps;
        for (eng::Transform* t : balls_->children()) {
            auto* ball = t->gameObject()->GetComponent<BounceBallController>();
            if (!ball || ball->Landed() || !ball->rigid2d || !ball->rigid2d->isSimulated())
                continue;
            ++ballSteps;
            Vector3 p = t->position();
            if (std::fabs(p.x) > 3.5f - kRadius + kTolerance || p.y > 4.6f - kRadius + kTolerance ||
                p.y < -5.2f + kRadius - kTolerance)
                ++outside;
            for (eng::Transform* b : bricks_->children()) {
                if (b->gameObject()->IsDestroyRequested() ||
                    !b->gameObject()->GetComponent<BrickController>())
                    continue;
                Vector3 c = b->position();
                float dx = std::fmax(std::fabs(p.x - c.x) - 0.46f, 0.0f);
                float dy = std::fmax(std::fabs(p.y - c.y) - 0.46f, 0.0f);
                if (std::sqrt(dx * dx + dy * dy) < kRadius - kTolerance) ++inBrick;
            }
            float speed = ball->rigid2d->velocity().magnitude();
            if (std::fabs(speed - ball->speedRate) > ball->speedRate * 1e-5f) ++offSpeed;
        }
    }
    long steps = 0, ballSteps = 0, outside = 0, inBrick = 0, offSpeed = 0;

  private:
    eng::Transform* balls_;
    eng::Transform* bricks_;
};

class BallSolverShotTest : public GameSceneTest {
  protected:
    /// A board of unbreakable-in-one-shot bricks with gaps, and `balls` balls fired up and right.
    void SetUpShot(int balls) {
        ClearBoard();
        Step(1);
        for (int row = 0; row < 4; ++row)
            for (int col = -3; col <= 3; ++col)
                if ((row + col) % 3 != 0)
                    PlaceBrick(Vector3(static_cast<float>(col), 3.0f - row, 0), 1000000);
        board().SetCurBallNumber(balls);
        board().ballDelayDistance = 0.02f;
        Step(1);
        ShootAt(LaunchPoint() + Vector3(1, 3, 0));
        ASSERT_TRUE(board().IsFired());
    }
};

TEST_F(BallSolverShotTest, EveryBallOfA2000BallShotStaysOutOfBricksAtItsSpeedAndComesBack) {
    SetUpShot(2000);
    auto* checker = engine().CreateModule<ShotChecker>(this, board().ballParent.get(),
                                                       board().brickParent.get());
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 600.0f, 0.02f));
    EXPECT_GT(checker->steps, 100);
    EXPECT_GT(checker->ballSteps, 50000);
    EXPECT_EQ(checker->outside, 0);
    EXPECT_EQ(checker->inBrick, 0);
    EXPECT_EQ(checker->offSpeed, 0);
    // Every ball is back: none left on the board, the count whole again.
    EXPECT_TRUE(Balls().empty());
    EXPECT_EQ(CounterText(), "x2000");
    EXPECT_EQ(gameOvers, 0);
}

TEST_F(BallSolverShotTest, TheSameShotGivesTheSameBits) {
    auto shot = [this] {
        SetUpShot(300);
        uint64_t hash = 1469598103934665603ull;
        for (int frame = 0; frame < 240; ++frame) {
            Step(1);
            for (BounceBallController* b : Balls()) {
                float v[4] = {b->transform()->position().x, b->transform()->position().y,
                              b->rigid2d->velocity().x, b->rigid2d->velocity().y};
                unsigned char bytes[sizeof v];
                std::memcpy(bytes, v, sizeof v);
                for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
            }
        }
        return hash;
    };
    uint64_t first = shot();
    // A fresh engine, so the second shot starts from the same clock as the first.
    Restart(eng::Engine::Options{});
    SetUp();
    uint64_t second = shot();
    EXPECT_EQ(first, second);
    // Printed so that builds can be compared with each other (-O0, -O2, the sanitizer builds).
    std::printf("shot bits: %016llx\n", static_cast<unsigned long long>(first));
}

}  // namespace
