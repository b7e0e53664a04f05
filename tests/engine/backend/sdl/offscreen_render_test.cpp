// The game scene drawn off-screen with SDL's software renderer (no display needed): brick
// colours at their cells, the score text region not empty. Set BB_SCREENSHOT_DIR to keep the
// pictures for a look.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/brick_manager.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/camera.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"
#include "support/offscreen_picture.h"

namespace {

using testsupport::SaveScreenshot;

class OffscreenRenderTest : public testsupport::EngineTest {
  protected:
    OffscreenRenderTest() { RestartWithScreen(540, 960); }
};

float Luma(uint32_t rgba) {
    return 0.299f * ((rgba >> 24) & 255) + 0.587f * ((rgba >> 16) & 255) +
           0.114f * ((rgba >> 8) & 255);
}

TEST_F(OffscreenRenderTest, GameSceneShowsBricksInTheirColoursAndTheScore) {
    engine().LoadSceneNow("game");
    Step(60);
    eng::sdl::OffscreenRenderer r(540, 960);
    ASSERT_TRUE(r.ok());
    r.Render();
    SaveScreenshot(r, "game_start");
    eng::Camera* cam = eng::Camera::main();
    ASSERT_NE(cam, nullptr);
    int bricks = 0;
    for (eng::Renderer* rr : eng::Renderer::All()) {
        auto* s = dynamic_cast<eng::SpriteRenderer*>(rr);
        if (!s || !s->isActiveAndEnabled()) continue;
        eng::Transform* parent = s->transform()->parent();
        bool brick =
            s->CompareTag("Brick") || (parent && parent->gameObject()->CompareTag("Brick"));
        if (!brick || s->shape != eng::SpriteShape::RoundedSquare) continue;
        // Sample just inside the brick's left edge (the number sits in the middle).
        eng::Vector3 p = s->transform()->position() + eng::Vector3{-0.3f, 0.3f, 0};
        eng::Vector3 sp = cam->WorldToScreenPoint(p);
        uint32_t px = r.Pixel(static_cast<int>(sp.x), 960 - static_cast<int>(sp.y));
        int pr = (px >> 24) & 255, pg = (px >> 16) & 255, pb = (px >> 8) & 255;
        EXPECT_NEAR(pr, s->color.r * 255, 40) << "brick at " << p.x << "," << p.y;
        EXPECT_NEAR(pg, s->color.g * 255, 40);
        EXPECT_NEAR(pb, s->color.b * 255, 40);
        ++bricks;
    }
    EXPECT_GT(bricks, 0);
    // The score panel at the top: some bright text pixels in the top band.
    int bright = 0;
    for (int y = 10; y < 140; y += 2)
        for (int x = 0; x < 540; x += 2)
            if (Luma(r.Pixel(x, y)) > 170) ++bright;
    EXPECT_GT(bright, 20);
}

}  // namespace

// Balls in flight with their trails look the same however much of a trail the drawer leaves
// unfilled under its ball: the reference draws every trail whole (a ball colour a hair below
// opaque rounds to the same drawn colour but counts as see-through, so nothing is left out).
TEST_F(OffscreenRenderTest, TrailsUnderTheirBallsLookAsIfDrawnWhole) {
    engine().LoadSceneNow("game");
    Step(30);
    BrickManager& board = *BrickManager::Instance();
    board.SetCurBallNumber(40);
    eng::Vector3 aim = eng::Camera::main()->WorldToScreenPoint(
        BrickManager::FakeBall()->transform()->position() + eng::Vector3(1, 3, 0));
    Press(aim.x, aim.y);
    Step();
    Release(aim.x, aim.y);
    Step(90);
    std::vector<eng::SpriteRenderer*> balls;
    int trails = 0;
    for (eng::Renderer* rr : eng::Renderer::All()) {
        if (!rr->isActiveAndEnabled() || !rr->CompareTag("Ball")) continue;
        if (auto* s = dynamic_cast<eng::SpriteRenderer*>(rr)) balls.push_back(s);
        if (auto* t = dynamic_cast<eng::TrailRenderer*>(rr); t && !t->points().empty()) ++trails;
    }
    ASSERT_GE(trails, 20);
    eng::sdl::OffscreenRenderer drawn(540, 960), whole(540, 960);
    drawn.Render();
    SaveScreenshot(drawn, "trails_drawn");
    for (eng::SpriteRenderer* s : balls) s->color.a = 0.999f;
    whole.Render();
    SaveScreenshot(whole, "trails_whole");
    int maxDiff = 0, differing = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 540; ++x) {
            uint32_t a = drawn.Pixel(x, y), b = whole.Pixel(x, y);
            int d = 0;
            for (int sh = 8; sh < 32; sh += 8)
                d = std::max(d, std::abs(static_cast<int>((a >> sh) & 255) -
                                         static_cast<int>((b >> sh) & 255)));
            maxDiff = std::max(maxDiff, d);
            differing += d > 0;
        }
    EXPECT_LE(maxDiff, 2);
    EXPECT_LE(differing, 200);
}

// The drawn pixels of balls in flight with their trails are exactly those the rasteriser has
// always drawn: a faster way of filling trail ribbons or balls must not change one channel of
// one pixel. (The build compiles with -ffp-contract=off, so the sum is the same in every
// configuration.) The trails' tails vanish, their heads sit under opaque balls, and many
// overlap, so the sum covers the blending of ribbons over each other and the balls' rims.
TEST_F(OffscreenRenderTest, BallsAndTrailsDrawTheSamePixelsAsBefore) {
    engine().LoadSceneNow("game");
    Step(30);
    BrickManager& board = *BrickManager::Instance();
    board.SetCurBallNumber(60);
    eng::Vector3 aim = eng::Camera::main()->WorldToScreenPoint(
        BrickManager::FakeBall()->transform()->position() + eng::Vector3(-1, 3, 0));
    Press(aim.x, aim.y);
    Step();
    Release(aim.x, aim.y);
    Step(140);
    int trails = 0;
    for (eng::Renderer* rr : eng::Renderer::All())
        if (auto* t = dynamic_cast<eng::TrailRenderer*>(rr);
            t && t->isActiveAndEnabled() && !t->points().empty())
            ++trails;
    ASSERT_GE(trails, 15);
    eng::sdl::OffscreenRenderer r(540, 960);
    r.Render();
    SaveScreenshot(r, "trails_checksum");
    uint64_t h = 1469598103934665603ull;  // FNV-1a over every pixel's R, G, B
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 540; ++x) {
            const uint32_t p = r.Pixel(x, y);
            for (int sh = 24; sh >= 8; sh -= 8) h = (h ^ ((p >> sh) & 255)) * 1099511628211ull;
        }
    EXPECT_EQ(h, 0x32f04771aeea19deull) << std::hex << "checksum 0x" << h;
}
