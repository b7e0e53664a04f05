// Drawing between fixed steps: a body moving at a steady speed, drawn half a step after its
// last fixed step, is drawn halfway between its poses of the last two steps, its trail behind
// it and none of it ahead, while its transform, its body and a picture drawn without
// interpolation keep the step's pose.
#include <cstdint>
#include <utility>

#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"

namespace {

constexpr int kSize = 200;
constexpr float kPixelsPerUnit = kSize / (2 * 5.0f);  // orthographic size 5
constexpr float kHalfStep = eng::Time::kFixedDeltaTime / 2;

class DrawnPosesTest : public testsupport::EngineTest {
  protected:
    DrawnPosesTest() {
        RestartWithScreen(kSize, kSize);
        eng::GameObject* cam = scene().CreateGameObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 0, -10});
        auto* c = cam->AddComponent<eng::Camera>();
        c->orthographicSize = 5;
        c->backgroundColor = eng::Color{0, 0, 0, 1};
        scene().BeginBuild();
        ball = scene().CreateGameObject("ball");
        ball->transform()->SetPosition({-3, 0, 0});
        body = ball->AddComponent<eng::Rigidbody2D>();
        body->gravityScale = 0;
        auto* sprite = ball->AddComponent<eng::SpriteRenderer>();
        sprite->shape = eng::SpriteShape::Circle;
        sprite->size = {1, 1};
        sprite->sortingOrder = 1;
        // Red and wider than the white ball, so any of it ahead of the ball would show.
        auto* trail = ball->AddComponent<eng::TrailRenderer>();
        trail->time = 0.1f;
        trail->startWidth = 1.6f;
        trail->startColor = eng::Color{1, 0, 0, 1};
        trail->endColor = eng::Color{1, 0, 0, 0};
        trail->minVertexDistance = 0.01f;
        scene().EndBuild();
        body->SetVelocity({25, 0});  // half a unit a step
    }
    /// Picture x of the centre of the white pixels (the ball: the trail has no green).
    static float CentreX(const eng::sdl::OffscreenRenderer& r) {
        double sum = 0, weight = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double v = (r.Pixel(x, y) >> 16) & 255;
                sum += v * (x + 0.5);
                weight += v;
            }
        return weight > 0 ? static_cast<float>(sum / weight) : -1;
    }
    /// Pixels of the trail (more red than green) right of picture x `x0`.
    static int TrailRightOf(const eng::sdl::OffscreenRenderer& r, float x0) {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = static_cast<int>(x0) + 2; x < kSize; ++x) {
                const uint32_t p = r.Pixel(x, y);
                n += static_cast<int>((p >> 24) & 255) > static_cast<int>((p >> 16) & 255) + 8;
            }
        return n;
    }
    static float PictureX(float worldX) { return worldX * kPixelsPerUnit + kSize / 2.0f; }

    eng::GameObject* ball = nullptr;
    eng::Rigidbody2D* body = nullptr;
};

TEST_F(DrawnPosesTest, HalfAStepAfterTheLastStepTheBallIsDrawnHalfwayBetweenItsLastTwoPoses) {
    eng::sdl::OffscreenRenderer between(kSize, kSize), atStep(kSize, kSize);
    between.SetInterpolation(true);
    between.Render();  // finds the ball's body; recording starts with the next step
    Step(2, kHalfStep);
    const float before = ball->transform()->position().x;
    Step(2, kHalfStep);
    const float last = ball->transform()->position().x;
    ASSERT_NEAR(last - before, 0.5f, 1e-4f) << "one step apart";
    EXPECT_EQ(eng::Time::fixedStepFraction(), 0.0f) << "a step has just ended";

    Step(1, kHalfStep);  // half a step of game time, no step
    EXPECT_NEAR(eng::Time::fixedStepFraction(), 0.5f, 1e-3f);
    EXPECT_EQ(ball->transform()->position().x, last);
    between.Render();
    atStep.Render();
    const float drawn = CentreX(between);
    EXPECT_NEAR(drawn, PictureX((before + last) / 2), 0.25f);
    EXPECT_EQ(TrailRightOf(between, drawn), 0);
    EXPECT_GT(TrailRightOf(between, drawn - 25), 0) << "the trail is drawn behind the ball";
    EXPECT_NEAR(CentreX(atStep), PictureX(last), 0.25f);
    EXPECT_EQ(TrailRightOf(atStep, CentreX(atStep)), 0);
    // Only the picture moved: the transform and the body keep the step's pose.
    EXPECT_EQ(ball->transform()->position().x, last);
    EXPECT_EQ(body->position().x, last);

    // Moved by code since the last step: drawn where it is.
    ball->transform()->SetPosition({1, 0, 0});
    between.Render();
    EXPECT_NEAR(CentreX(between), PictureX(1), 0.25f);
}

}  // namespace
