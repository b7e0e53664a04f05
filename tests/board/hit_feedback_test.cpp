// Hit feedback on the real game scene: the flash of a hit brick, the camera shake of a break,
// the pop of a bonus circle, their stillness while paused, the data switch that turns them off,
// and a restart that shows a new game with nothing left over from the last one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/hit_feedback.h"
#include "board/tag_types.h"
#include "board_support.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render.h"
#include "support/game_scene_fixture.h"
#include "ui/game_pause_panel.h"

namespace {

using boardtest::GameSceneTest;
using eng::Vector3;

// Base for the feedback tests. The helpers read the running scene afresh on each call, so they can
// stand inside RunUntil conditions and be compared from frame to frame. They keep nothing between
// calls, and they need a loaded scene with a HitFeedback in it, as fb() dereferences the instance
// directly.
class HitFeedbackTest : public GameSceneTest {
  protected:
    /// Particle effects in the scene that are not about to be removed.
    int LiveEffects() {
        int n = 0;
        for (eng::GameObject* r : scene().roots()) {
            std::vector<eng::ParticleSystem*> systems;
            r->GetComponentsInChildren<eng::ParticleSystem>(systems, false);
            for (eng::ParticleSystem* ps : systems)
                if (!ps->gameObject()->IsDestroyRequested()) ++n;
        }
        return n;
    }
    HitFeedback& fb() { return *HitFeedback::Instance(); }
    Vector3 CamPos() { return cam().transform()->position(); }
    bool Shaking() { return static_cast<bool>(fb().shake->curShake); }
    /// Sum of the red, green and blue of a colour.
    static float Light(eng::Color c) { return c.r + c.g + c.b; }
    // The colour on display. BrickController::CurColor() gives the brick's own colour, so a
    // difference between the two is the flash.
    eng::Color Shown(BrickController* b) { return b->spriteRenderer->color; }
    // Looks only at direct children of the feedback object whose names contain "BonusPop". A pop
    // placed elsewhere or named otherwise would count as none.
    int Pops() {
        int n = 0;
        for (eng::Transform* c : fb().transform()->children())
            if (c->gameObject()->name().find("BonusPop") != std::string::npos &&
                !c->gameObject()->IsDestroyRequested())
                ++n;
        return n;
    }
    // Needs a root named "Canvas" with a "Combo" below it; callers use the result without a null
    // check.
    eng::GameObject* ComboLabel() {
        return testsupport::FindDeep(scene().Find("Canvas")->transform(), "Combo");
    }
};

TEST_F(HitFeedbackTest, RestartShowsNoComboLabelAndNoEffectOfTheLastGame) {
    ClearBoard();
    Step(1);
    // Two hits break this brick and there are three balls, so the combo reaches at least 2 while
    // the effect and the shake of the break are still live.
    PlaceBrick(Vector3(0, 0, 0), 2);
    board().SetCurBallNumber(3);
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return Bricks().empty() && LiveEffects() > 0; }, 5));
    ASSERT_GE(ScorePanelController::ComboCounter(), 2);
    ASSERT_TRUE(ComboLabel()->activeSelf());
    // The shake may already have moved the camera, so its rest position is written out here
    // instead of being read.
    Vector3 rest(0, 0, -10);
    ASSERT_TRUE(Shaking());
    board().Restart(true);
    // Checked before any frame runs: Restart itself must put the camera back. The checks further
    // down allow one frame.
    EXPECT_EQ(CamPos(), rest) << "the camera is back at rest at once";
    Step(1);
    EXPECT_FALSE(Shaking());
    EXPECT_EQ(CamPos(), rest);
    EXPECT_EQ(ScorePanelController::ComboCounter(), 0);
    EXPECT_FALSE(ComboLabel()->activeSelf()) << "the combo label of the last game still shows";
    EXPECT_EQ(LiveEffects(), 0) << "a break effect of the last game still plays";
}

TEST_F(HitFeedbackTest, AHitBrightensTheBrickAndItReturnsToItsColourWithinTheFlash) {
    ClearBoard();
    Step(1);
    BrickController* brick = PlaceBrick(Vector3(0, 0, 0), 10);
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return brick->CollisionCounter() == 1; }, 3));
    // Read from the brick, not from the renderer, which at this moment shows the flash.
    const eng::Color own = brick->CurColor();
    const float duration = fb().flashDuration;
    // The sum covers three channels, so 0.3 is 0.1 a channel on average.
    ASSERT_GT(Light(Shown(brick)), Light(own) + 0.3f) << "brightened on the hit";
    // Channel by channel, because the sum could rise while one channel falls, which would be a
    // change of hue and not a brightening.
    EXPECT_GE(Shown(brick).r, own.r);
    EXPECT_GE(Shown(brick).g, own.g);
    EXPECT_GE(Shown(brick).b, own.b);
    float last = Light(Shown(brick));
    float t = 0;
    int brightFrames = 0;
    // Runs as many frames of 1/60 s as the flash lasts. The margin absorbs rounding in the summed
    // time: with a duration of 0.1, six frames could add up to a hair less than 0.1 and would
    // otherwise let in a seventh.
    while (t < duration - 1e-4f) {
        Step(1);
        t += 1.0f / 60.0f;
        float now = Light(Shown(brick));
        EXPECT_LE(now, last + 1e-6f) << "fades back, never brightens again, at " << t;
        if (Shown(brick) != own) ++brightFrames;
        last = now;
    }
    EXPECT_GE(brightFrames, 3) << "lasts a few frames";
    EXPECT_EQ(Shown(brick), own) << "back to its own colour within " << duration << " s";
    // Still a single hit, so no second one started another flash during the measurement.
    EXPECT_EQ(brick->CollisionCounter(), 1);
    EXPECT_FALSE(brick->Flashing());
}

// Under a stream of balls a brick is hit many times a second; it flashes at most three times
// in any second (flash safety), and still at the first hit after a third of a second.
TEST_F(HitFeedbackTest, ABrickHitTenTimesASecondFlashesAtMostThreeTimesASecond) {
    ClearBoard();
    Step(1);
    BrickController* brick = PlaceBrick(Vector3(0, 0, 0), 1000);
    Step(1);
    eng::GameObject* ball = scene().CreateGameObject("Ball");
    ball->SetTag(std::string(TagTypes::Ball));
    eng::Collision2D hit;
    hit.gameObject = ball;
    hit.transform = ball->transform();
    // The flash is the brightening over the brick's own colour (which a hit steps through the
    // palette as well); a flash starts where it grows.
    auto flash = [&] { return Light(Shown(brick)) - Light(brick->CurColor()); };
    std::vector<float> starts;
    float last = flash(), t = 0;
    for (int frame = 0; frame < 180; ++frame) {
        if (frame % 6 == 0) brick->OnCollisionEnter2D(hit);  // ten hits a second
        const float now = flash();
        if (now > last + 1e-4f) starts.push_back(t);
        last = now;
        Step(1);
        t += 1.0f / 60.0f;
    }
    ASSERT_GE(starts.size(), 6u) << "a brick under fire still flashes";
    for (size_t i = 0; i + 3 < starts.size(); ++i)
        EXPECT_GE(starts[i + 3] - starts[i], 1.0f - 1e-3f)
            << "four flashes within a second at " << starts[i] << " s";
}

TEST_F(HitFeedbackTest, TheDataSwitchTurnsFlashShakeAndPopOnOrOff) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Loads the scene again for each pass, so nothing carries over. The switch is set after
        // the load because fb() must reach the new scene's instance.
        engine().LoadSceneNow("game");
        fb().enabled = enabled;
        ClearBoard();
        Step(1);
        // Two hits for two balls: the first leaves the brick standing to show its flash, the
        // second breaks it and sets off the shake. The circle stands in the same column, lower
        // down, to be collected on the way.
        BrickController* brick = PlaceBrick(Vector3(0, 1, 0), 2);
        PlaceCircle(Vector3(0, -2, 0));
        board().SetCurBallNumber(2);
        Step(1);
        const Vector3 rest = CamPos();
        bool flashed = false, shook = false, popped = false;
        // Turns false once the brick is destroyed, so the condition below can go on testing it
        // after the break, when the plain pointer must not be used.
        eng::Ref<BrickController> ref(brick);
        ShootAt(LaunchPoint() + Vector3(0, 3, 0));
        ASSERT_TRUE(RunUntil(
            [&] {
                if (ref && ref->CollisionCounter() > 0 && Shown(ref.get()) != ref->CurColor())
                    flashed = true;
                // Each flag stays set once raised, as an effect may be over long before the board
                // opens.
                shook = shook || CamPos() != rest;
                popped = popped || Pops() > 0;
                return Open();
            },
            10));
        // In the disabled pass this shows that there was a break to react to, so the absent shake
        // is due to the switch.
        EXPECT_FALSE(ref) << "the brick broke";
        EXPECT_EQ(flashed, enabled);
        EXPECT_EQ(shook, enabled);
        EXPECT_EQ(popped, enabled);
        EXPECT_EQ(CamPos(), rest);
    }
}

TEST_F(HitFeedbackTest, ABurstOfBreaksShakesOnceAtATimeWithinTheBoundAndEndsAtRest) {
    ClearBoard();
    Step(1);
    // Seven columns of three rows make 21 bricks, each broken by one hit.
    for (int x = -3; x <= 3; ++x)
        for (int y : {0, 1, 2})
            PlaceBrick(Vector3(static_cast<float>(x), static_cast<float>(y), 0), 1);
    board().SetCurBallNumber(40);
    fb().shakeDuration = 0.4f;  // long enough for many breaks to fall inside one shake
    Step(1);
    const Vector3 rest = CamPos();
    const float bound = fb().shakeIntensity;
    int starts = 0, restarts = 0;
    eng::SequenceHandle last;
    bool lastOn = false;  // a handle tests false once its shake has ended or was stopped
    float worst = 0;
    ShootAt(LaunchPoint() + Vector3(0.4f, 3, 0));
    ASSERT_TRUE(RunUntil(
        [&] {
            worst = std::max(worst, Vector3::Distance(CamPos(), rest));
            eng::SequenceHandle now = fb().shake->curShake;
            // A live handle unlike the last one is a new shake. It is a restart only if the frame
            // before also had a live one: shake A, a frame with none, then B gives two starts and
            // no restart, while A followed directly by B gives one restart.
            if (now && now != last) ++starts;
            if (now && lastOn && now != last) ++restarts;  // replaced while under way
            last = now;
            lastOn = static_cast<bool>(now);
            return Open();
        },
        20));
    // The rows have moved down one; the new row stands at y = 3.
    int breaks = 21;
    // The placed rows now stand at y = -1, 0 and 1, so 2.5 tells them from the new row. With 5 of
    // them left, breaks is 16 and at most 8 shakes may have started.
    for (BrickController* b : Bricks())
        if (b->transform()->position().y < 2.5f) --breaks;
    ASSERT_GE(breaks, 10);
    EXPECT_GE(starts, 1);
    EXPECT_EQ(restarts, 0) << "a break during a shake neither restarts nor replaces it";
    EXPECT_LE(starts, breaks / 2) << starts << " shakes for " << breaks << " breaks";
    EXPECT_LE(worst, bound + 1e-5f);
    EXPECT_EQ(CamPos(), rest);
}

TEST_F(HitFeedbackTest, WhilePausedTheFlashAndTheShakeStandStill) {
    ClearBoard();
    Step(1);
    // With two balls for two hits, the first hit gives the flash to pause and the second gives the
    // shake.
    BrickController* brick = PlaceBrick(Vector3(0, 0, 0), 2);
    eng::Ref<BrickController> ref(brick);
    board().SetCurBallNumber(2);
    Step(1);
    const Vector3 rest = CamPos();
    ShootAt(LaunchPoint() + Vector3(0, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return brick->CollisionCounter() == 1; }, 3));
    GamePausePanel& pause = *GamePausePanel::Instance();
    // Pauses, compares the value over 30 frames for exact equality, then continues and waits for
    // normal time. A failed ASSERT in here leaves only the lambda: the test goes on, with the game
    // still paused.
    auto holdsStill = [&](auto read) {
        pause.Show();
        auto before = read();
        for (int i = 0; i < 30; ++i) {
            Step(1);
            ASSERT_EQ(read(), before) << "frame " << i << " of the pause";
        }
        pause.OnContinueButtonClick();
        ASSERT_TRUE(RunUntil([] { return eng::Time::timeScale() == 1; }, 3));
    };
    // Without a flash under way, a steady colour would pass the check below and prove nothing. The
    // same holds for the shake further down.
    ASSERT_TRUE(brick->Flashing());
    holdsStill([&] { return Shown(brick); });
    ASSERT_TRUE(RunUntil([&] { return !ref; }, 3)) << "the second ball breaks it";
    ASSERT_TRUE(Shaking());
    holdsStill([&] { return CamPos(); });
    ASSERT_TRUE(RunUntil([&] { return !Shaking(); }, 1));
    EXPECT_EQ(CamPos(), rest);
}

TEST_F(HitFeedbackTest, AimingDuringAShakeReadsThePointerAgainstTheCameraAtRest) {
    ClearBoard();
    ASSERT_TRUE(RunUntil([&] { return Open(); }, 2));
    const Vector3 target = LaunchPoint() + Vector3(1.5f, 4, 0);
    // The screen point is worked out once, with the camera at rest, and used again during the
    // shake. As the pointer stays put on the screen, a changed direction could only come from the
    // displaced camera.
    const eng::Vector2 s = Screen(target);
    Press(s.x, s.y);
    Step(1);
    const Vector3 atRest = board().Direction();
    fb().shakeIntensity = 0.5f;
    // One second keeps the shake going through the few frames stepped below.
    fb().shakeDuration = 1;
    HitFeedback::BrickBroken();
    Step(2);
    ASSERT_GT(HitFeedback::ShakeOffset().magnitude(), 0.01f);
    Move(s.x, s.y);
    Step(1);
    EXPECT_NEAR(board().Direction().x, atRest.x, 1e-5f);
    EXPECT_NEAR(board().Direction().y, atRest.y, 1e-5f);
}

}  // namespace
