// The aim guide in the game scene: the Bounce guide bends where a real ball fired along the same
// aim first touches a brick, a side wall or the top, its bounce leaves as the ball does, its dots
// stay on the board; the classic line is the default and ignores what lies in the way.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board_support.h"
#include "engine/core/scene.h"
#include "engine/physics/physics2d.h"
#include "ui/data_save_manager.h"

namespace {

using boardtest::GameSceneTest;
using eng::Vector3;

/// The first contact a ball reports, and its velocity in that handler.
class FirstContact : public eng::Behaviour {
  public:
    bool seen = false;
    std::string other;
    eng::Vector2 point{}, velocity{};
    void OnCollisionEnter2D(const eng::Collision2D& c) override {
        if (seen) return;
        seen = true;
        other = c.gameObject ? c.gameObject->name() : "";
        point = c.contact.point;
        velocity = GetComponent<eng::Rigidbody2D>()->velocity();
    }
};

class AimGuideTest : public GameSceneTest {
  protected:
    DrawBallsInLine& Line() { return *board().drawBallsInLine; }
    std::vector<Vector3> VisibleDots() {
        std::vector<Vector3> out;
        for (auto& d : Line().ballList)
            if (d->activeSelf()) out.push_back(d->transform()->position());
        return out;
    }
    /// Empties the board and waits until the removals have taken effect.
    void EmptyBoard() {
        Step(1);
        ClearBoard();
        Step(1);
    }
};

TEST_F(AimGuideTest, BounceGuideBendsWhereTheFiredBallFirstTouches) {
    struct Case {
        const char* name;
        std::vector<Vector3> bricks;
        Vector3 aimOffset;  // pointer position from the launch point
        const char* touched;
        float launchX = NAN;  // moves the launch point first when set
    };
    const Case cases[] = {
        {"brick straight above", {{0, 0, 0}}, {0, 3, 0}, "Brick"},
        {"brick corner", {{1, -1, 0}}, {0.45f, 3, 0}, "Brick"},
        {"right wall", {}, {3, 2, 0}, "WallRight"},
        {"left wall, shallow", {}, {-3, 1, 0}, "WallLeft"},
        {"top", {}, {0.1f, 1, 0}, "WallTop"},
        {"launched against the right wall", {}, {3, 0.6f, 0}, "WallRight", 3.349f},
    };
    DataSaveManager::SetAimGuide(AimGuideStyle::Bounce);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyBoard();
        for (Vector3 p : c.bricks) PlaceBrick(p, 50);
        if (std::isfinite(c.launchX))
            BrickManager::FakeBall()->transform()->SetPosition(
                Vector3(c.launchX, LaunchPoint().y, LaunchPoint().z));
        Vector3 target = LaunchPoint() + c.aimOffset;
        PressAt(target);
        Step(1);
        const DrawBallsInLine::BouncePath path = Line().LastBouncePath();
        ASSERT_TRUE(path.hit);
        // A dot on the bend, none beyond the contact along the aim.
        std::vector<Vector3> dots = VisibleDots();
        ASSERT_EQ(static_cast<int>(dots.size()), path.dots);
        bool dotOnBend = false;
        for (Vector3 d : dots) dotOnBend |= Vector3::Distance(d, path.bend) < 1e-4f;
        EXPECT_TRUE(dotOnBend);

        ReleaseAt(target);
        ASSERT_TRUE(RunUntil([&] { return !Balls().empty(); }, 1.0f)) << board().IsFired();
        auto balls = Balls();
        ASSERT_EQ(balls.size(), 1u);
        scene().BeginBuild();
        auto* seen = balls[0]->gameObject()->AddComponent<FirstContact>();
        scene().EndBuild();
        ASSERT_TRUE(RunUntil([&] { return seen->seen; }, 3.0f));
        EXPECT_EQ(seen->other, c.touched);
        EXPECT_NEAR(seen->point.x, path.contactPoint.x, 0.03f);
        EXPECT_NEAR(seen->point.y, path.contactPoint.y, 0.03f);
        eng::Vector2 v = seen->velocity.normalized();
        EXPECT_NEAR(v.x, path.bounceDirection.x, 0.01f);
        EXPECT_NEAR(v.y, path.bounceDirection.y, 0.01f);
        // Let the shot end before the next case.
        ASSERT_TRUE(RunUntil([&] { return Open(); }, 60.0f, 0.05f));
    }
}

TEST_F(AimGuideTest, BounceDotsNeverLeaveTheBoard) {
    DataSaveManager::SetAimGuide(AimGuideStyle::Bounce);
    EmptyBoard();
    PlaceBrick({-2, 1, 0}, 50);
    PlaceBrick({2, -2, 0}, 50);
    // From the middle and from launch points against either wall (a ball that came back there),
    // from flat left to flat right; the inner faces of the walls are at x = +-3.5 and y = 4.6.
    for (float x : {0.0f, 3.349f, -3.349f}) {
        Vector3 o(x, LaunchPoint().y, LaunchPoint().z);
        BrickManager::FakeBall()->transform()->SetPosition(o);
        PressAt(o + Vector3(0, 1, 0));
        for (int deg = 1; deg < 180; deg += 4) {
            float a = static_cast<float>(deg) * 3.14159265f / 180.0f;
            MoveTo(o + Vector3(std::cos(a), std::sin(a), 0) * 2.0f);
            Step(1);
            SCOPED_TRACE(deg);
            SCOPED_TRACE(x);
            std::vector<Vector3> dots = VisibleDots();
            ASSERT_FALSE(dots.empty());
            for (Vector3 d : dots) {
                EXPECT_LE(std::fabs(d.x), 3.5f - 0.14f) << d.x << ", " << d.y;
                EXPECT_LE(d.y, 4.6f - 0.14f) << d.x << ", " << d.y;
                EXPECT_GE(d.y, o.y - 1e-4f) << d.x << ", " << d.y;
            }
        }
        ReleaseAt(o + Vector3(0, 1, 0));
        ASSERT_TRUE(RunUntil([&] { return Open(); }, 60.0f, 0.05f));
    }
}

TEST_F(AimGuideTest, ClassicLineIsTheDefaultAndGoesThroughBricks) {
    EXPECT_EQ(DataSaveManager::GetAimGuide(), AimGuideStyle::Classic);
    EmptyBoard();
    PlaceBrick({0, -2, 0}, 50);
    Vector3 o = LaunchPoint();
    PressAt(o + Vector3(0, 3, 0));
    Step(1);
    std::vector<Vector3> dots = VisibleDots();
    ASSERT_EQ(dots.size(), 20u);
    EXPECT_NEAR(dots.back().y, o.y + 10, 1e-4f);
    EXPECT_FALSE(Line().LastBouncePath().hit);
    // Switching while aiming takes effect at the next draw, and back again. Reading the ball's
    // shape for the first Bounce draw leaves no body behind.
    int bodies = eng::Physics2D::BodyCount();
    DataSaveManager::SetAimGuide(AimGuideStyle::Bounce);
    Step(1);
    EXPECT_TRUE(Line().LastBouncePath().hit);
    EXPECT_EQ(eng::Physics2D::BodyCount(), bodies);
    EXPECT_LT(VisibleDots().size(), 20u);
    DataSaveManager::SetAimGuide(AimGuideStyle::Classic);
    Step(1);
    EXPECT_EQ(VisibleDots().size(), 20u);
    EXPECT_NEAR(VisibleDots().back().y, o.y + 10, 1e-4f);
}

}  // namespace
