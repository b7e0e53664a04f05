// Playing without holding a press: tap aiming (the "AimMode" setting) with its Fire button, the
// keys and the pads (through the engine's pad input), and the spots of shot buttons that have
// just hidden. Every shot is checked in the board's recording, where it has the exact bits it
// fired with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "board/aim_choice.h"
#include "board/board_input.h"
#include "board/hit_feedback.h"
#include "core/scene_extension.h"
#include "engine/core/camera.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "game/autoplay.h"
#include "game/replay_driver.h"
#include "support/game_scene_fixture.h"
#include "ui/board_panel_hooks.h"
#include "ui/button_ghosts.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"

namespace {

using eng::Vector2;
using eng::Vector3;

float Degrees(Vector3 d) {
    return std::atan2(d.y, d.x) * 180.0f / 3.14159265f;
}

class HandsTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override { Open(); }
    void TearDown() override {
        GameSceneTest::TearDown();
        BoardPanelHooks::showGameOverPanel = nullptr;
        BoardPanelHooks::showTutorialPanel = nullptr;
    }
    /// The game scene on a 390 x 844 phone, the board open.
    void Open() {
        eng::Engine::Options o;
        o.screenWidth = 390;
        o.screenHeight = 844;
        Restart(o);
        LoadGame();
        ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 2));
    }
    void Key(const char* key) {
        engine().input().KeyDown(key);
        Step(1);
        engine().input().KeyUp(key);
        Step(1);
    }
    void Pad(const char* button) {
        engine().input().PadButtonDown(button);
        Step(1);
        engine().input().PadButtonUp(button);
        Step(1);
    }
    /// The aim a pointer at screen point `s` gives, read as the board reads it.
    Vector3 AimOf(Vector2 s) {
        eng::Camera* cam = eng::Camera::main();
        Vector3 world =
            cam->ScreenToWorldPoint(Vector3(s.x, s.y, 0), HitFeedback::CameraAtRest(*cam));
        return aim_choice::DirectionTowards(LaunchPoint(), world);
    }
    /// The last shot of the recording.
    std::optional<replay::Direction> LastShot() {
        const auto& events = BoardInput::Recording().events;
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == replay::EventKind::Shot) return it->direction;
        return std::nullopt;
    }
    int Count(replay::EventKind kind) {
        int n = 0;
        for (const auto& e : BoardInput::Recording().events) n += e.kind == kind;
        return n;
    }
    void ArrangeLongShot(int balls) {
        SceneExtension::ClearChildren(board().brickParent.get());
        board().SetCurBallNumber(balls);
        Step(1);
    }
    bool PauseShown() { return GamePausePanel::Instance()->gameObject()->activeSelf(); }
};

TEST_F(HandsTest, TapAimingSetsTheAimWithTapsAndTheFireButtonFiresAlongItExactly) {
    EXPECT_FALSE(Shown("FireButton")) << "drag aiming has no Fire button";
    DataSaveManager::SetAimMode(AimMode::Tap);
    Step(1);
    ASSERT_TRUE(Shown("FireButton")) << "the setting acts at once";
    EXPECT_TRUE(Aiming()) << "the dotted line shows the kept aim (straight up before any)";
    EXPECT_EQ(board().Direction(), Vector3::up());

    // A tap sets the aim and fires nothing; a second tap adjusts it.
    const Vector2 first = Screen(LaunchPoint() + Vector3(-2, 5, 0));
    Click(first.x, first.y);
    EXPECT_FALSE(board().IsFired()) << "no release fires with tap aiming";
    EXPECT_EQ(board().Direction(), AimOf(first));
    EXPECT_TRUE(Aiming());
    const Vector2 second = Screen(LaunchPoint() + Vector3(1.3f, 4.1f, 0));
    Click(second.x, second.y);
    const Vector3 aim = AimOf(second);
    ASSERT_EQ(board().Direction(), aim);
    EXPECT_FALSE(board().IsFired());
    EXPECT_TRUE(Aiming());

    ClickOn("FireButton");
    ASSERT_TRUE(board().IsFired());
    EXPECT_FALSE(Aiming());
    const auto shot = LastShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(*shot, replay::Direction::FromFloats(aim.x, aim.y))
        << "the exact bits of the tap's aim";
    Step(1);
    ASSERT_FALSE(Balls().empty());
    const Vector2 v = Balls().front()->rigid2d->velocity();
    const float speed = std::sqrt(v.x * v.x + v.y * v.y);
    EXPECT_NEAR(v.x / speed, aim.x, 1e-5f);
    EXPECT_NEAR(v.y / speed, aim.y, 1e-5f);
    EXPECT_FALSE(Shown("FireButton")) << "gone with the shot";

    // The next round shows the kept aim from the new launch point, and Fire again.
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    Step(1);
    EXPECT_TRUE(Shown("FireButton"));
    EXPECT_TRUE(Aiming());
    EXPECT_EQ(board().Direction(), aim);
}

TEST_F(HandsTest, TheAimModeIsStoredReadBackAfterARestartAndChangesActAtOnce) {
    EXPECT_EQ(DataSaveManager::GetAimMode(), AimMode::Drag) << "Drag when absent";
    EXPECT_FALSE(eng::PlayerPrefs::HasKey("AimMode"));
    DataSaveManager::SetAimMode(AimMode::Tap);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("AimMode", -1), 1);
    DataSaveManager::SetAimMode(AimMode::Drag);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("AimMode", -1), 0);
    eng::PlayerPrefs::SetInt("AimMode", 2);
    EXPECT_EQ(DataSaveManager::GetAimMode(), AimMode::Drag) << "only a stored 1 reads as Tap";
    DataSaveManager::SetAimMode(AimMode::Tap);

    // The program restarts: the store is closed and opened again, the engine made anew.
    eng::PlayerPrefs::Save();
    eng::PlayerPrefs::Close();
    ASSERT_TRUE(eng::PlayerPrefs::Open((userDir_.path() / "settings.db").string()));
    Open();
    EXPECT_EQ(DataSaveManager::GetAimMode(), AimMode::Tap);
    EXPECT_TRUE(Shown("FireButton"));
    EXPECT_TRUE(Aiming());

    // Back to drag at once: the Fire button and the kept line go, a tap fires again.
    DataSaveManager::SetAimMode(AimMode::Drag);
    Step(1);
    EXPECT_FALSE(Shown("FireButton"));
    EXPECT_FALSE(Aiming());
    const Vector2 s = Screen(LaunchPoint() + Vector3(1, 4, 0));
    Click(s.x, s.y);
    EXPECT_TRUE(board().IsFired());
}

TEST_F(HandsTest, TheTutorialNamesTheAimingInUse) {
    ASSERT_NE(Widget("TutorialTapText"), nullptr);
    BoardPanelHooks::showTutorialPanel = nullptr;
    DataSaveManager::SetAimMode(AimMode::Tap);
    Open();
    // The board showed the hint before its first frame.
    EXPECT_TRUE(Widget("TutorialTapText")->activeSelf());
    EXPECT_FALSE(Widget("TutorialHintText")->activeSelf());
}

TEST_F(HandsTest, ArrowKeysTurnTheAimInStepsAndSpaceFiresAlongTheLine) {
    EXPECT_FALSE(Aiming());
    // Space with no line shown shows the aim; it fires nothing.
    Key("space");
    EXPECT_TRUE(Aiming());
    EXPECT_FALSE(board().IsFired());
    EXPECT_EQ(board().Direction(), Vector3::up());

    // One press: one step to the left; A is the same key.
    Key("left");
    EXPECT_NEAR(Degrees(board().Direction()), 90.5f, 1e-3f);
    Key("a");
    EXPECT_NEAR(Degrees(board().Direction()), 91.0f, 1e-3f);
    // Held for a second: 60 degrees to the right (D is the same as Right).
    engine().input().KeyDown("right");
    RunFor(1.0f);
    engine().input().KeyUp("right");
    Step(1);
    EXPECT_NEAR(Degrees(board().Direction()), 31.0f, 1.01f);
    EXPECT_NEAR(std::hypot(board().Direction().x, board().Direction().y), 1.0f, 1e-6f);
    // Never flatter than 5 degrees.
    engine().input().KeyDown("d");
    RunFor(2.0f);
    engine().input().KeyUp("d");
    Step(1);
    EXPECT_NEAR(Degrees(board().Direction()), 5.0f, 1e-3f);
    Key("left");
    const Vector3 aim = board().Direction();
    EXPECT_TRUE(Aiming());

    Key("space");
    ASSERT_TRUE(board().IsFired());
    ASSERT_TRUE(LastShot());
    EXPECT_EQ(*LastShot(), replay::Direction::FromFloats(aim.x, aim.y));
    EXPECT_FALSE(Aiming());
    // Keys aim nothing during the shot.
    Key("left");
    EXPECT_EQ(board().Direction(), aim);
}

TEST_F(HandsTest, HAndRHurryAndRecallThroughTheBoardsSeam) {
    ArrangeLongShot(20);
    ShootAt(LaunchPoint() + Vector3(3, 0.6f, 0));
    ASSERT_TRUE(RunUntil([&] { return board().CanHurry(); }, 4));
    Key("h");
    EXPECT_EQ(board().ShotSpeed(), 2);
    EXPECT_EQ(Count(replay::EventKind::Hurry), 1);
    ASSERT_TRUE(RunUntil([&] { return board().CanRecall(); }, 4));
    Key("r");
    EXPECT_FALSE(board().CanRecall()) << "the balls are on their way back";
    EXPECT_EQ(Count(replay::EventKind::Recall), 1);
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 5));
}

TEST_F(HandsTest, EscapeAndPPauseAndResumeAndKeysDoNothingWhilePaused) {
    for (const char* key : {"escape", "p"}) {
        SCOPED_TRACE(key);
        Key(key);
        ASSERT_TRUE(PauseShown());
        EXPECT_TRUE(board().IsGamePause());
        // Paused: the keys turn, fire, hurry and recall nothing.
        const Vector3 before = board().Direction();
        Key("left");
        Key("space");
        EXPECT_EQ(board().Direction(), before);
        EXPECT_FALSE(board().IsFired());
        RunFor(0.6f);  // the fade-in
        Key(key);
        ASSERT_TRUE(RunUntil([&] { return !PauseShown(); }, 2)) << "the same key resumes";
        EXPECT_FALSE(board().IsGamePause());
    }
    EXPECT_EQ(Count(replay::EventKind::Pause), 2);
    EXPECT_EQ(Count(replay::EventKind::Continue), 2);

    // Over the settings panel, Esc goes back to the pause panel; the game stays paused.
    Key("escape");
    RunFor(0.6f);
    ClickOn("PauseSettingsButton");
    ASSERT_TRUE(Shown("SettingsPanel"));
    Key("escape");
    EXPECT_FALSE(Shown("SettingsPanel"));
    EXPECT_TRUE(PauseShown());
    EXPECT_TRUE(board().IsGamePause());
}

TEST_F(HandsTest, PadsAimWithTheStickFireWithAHurryWithTheShoulderRecallWithB) {
    // The stick at full deflection turns twice as fast as a key; inside the dead zone not at all.
    engine().input().PadAxis("leftx", 0.2f);
    RunFor(0.5f);
    EXPECT_FALSE(Aiming());
    engine().input().PadAxis("leftx", -1.0f);
    RunFor(0.25f);
    engine().input().PadAxis("leftx", 0);
    Step(1);
    EXPECT_TRUE(Aiming());
    EXPECT_NEAR(Degrees(board().Direction()), 120.0f, 1.01f);
    Pad("dpright");
    const Vector3 aim = board().Direction();
    Pad("a");
    ASSERT_TRUE(board().IsFired());
    EXPECT_EQ(*LastShot(), replay::Direction::FromFloats(aim.x, aim.y));
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));

    ArrangeLongShot(20);
    ShootAt(LaunchPoint() + Vector3(3, 0.6f, 0));
    ASSERT_TRUE(RunUntil([&] { return board().CanHurry(); }, 4));
    Pad("rightshoulder");
    EXPECT_EQ(board().ShotSpeed(), 2);
    ASSERT_TRUE(RunUntil([&] { return board().CanRecall(); }, 4));
    Pad("b");
    EXPECT_FALSE(board().CanRecall());
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 5));

    Pad("start");
    EXPECT_TRUE(PauseShown());
    RunFor(0.6f);
    Pad("start");
    ASSERT_TRUE(RunUntil([&] { return !PauseShown(); }, 2));
    EXPECT_EQ(engine().input().keyPressesSampled(), 6u) << "pad presses count as a player's keys";
}

TEST_F(HandsTest, TheGameOverPanelTakesNoPauseKey) {
    SceneExtension::ClearChildren(board().brickParent.get());
    auto* go = eng::Instantiate(board().brickTemplate, Vector3(3, -4, 0),
                                eng::Quaternion::identity(), board().brickParent.get());
    go->GetComponent<BrickController>()->Init(1000, 0);
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0, 4, 0));
    ASSERT_TRUE(
        RunUntil([&] { return GameOverPanel::Instance()->gameObject()->activeSelf(); }, 20));
    Key("escape");
    EXPECT_FALSE(PauseShown());
}

// Every shot button: a press that begins on its spot within half a second of its hiding is
// dead, whatever the board does meanwhile.
TEST_F(HandsTest, APressWhereRecallHintOrFireJustHidNeitherAimsNorFires) {
    // Recall: pressed, it hides as the balls head home; the thumb presses the spot again.
    ArrangeLongShot(20);
    ShootAt(LaunchPoint() + Vector3(3, 0.6f, 0));
    ASSERT_TRUE(RunUntil([&] { return Shown("RecallButton"); }, 5));
    const Vector2 recall = ScreenPointOf("RecallButton");
    ClickOn("RecallButton");
    Step(1);
    ASSERT_FALSE(Shown("RecallButton"));
    RunFor(0.1f);
    Press(recall.x, recall.y);
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 5));
    Step(5);
    EXPECT_FALSE(Aiming());
    Release(recall.x, recall.y);
    Step(2);
    EXPECT_FALSE(board().IsFired()) << "the press meant for recall fired";

    // Hint: it hides with the shot that a key fires; the thumb on its way lands on its spot.
    ASSERT_TRUE(Shown("HintButton"));
    const Vector2 hint = ScreenPointOf("HintButton");
    Key("space");
    Key("space");
    ASSERT_TRUE(board().IsFired());
    ASSERT_FALSE(Shown("HintButton"));
    Press(hint.x, hint.y);
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    Step(5);
    EXPECT_FALSE(Aiming());
    Release(hint.x, hint.y);
    Step(2);
    EXPECT_FALSE(board().IsFired()) << "the press meant for the hint fired";

    // Fire, with tap aiming: a second tap of Fire after the shot sets no aim.
    DataSaveManager::SetAimMode(AimMode::Tap);
    Step(1);
    const Vector3 aim = board().Direction();
    const Vector2 fire = ScreenPointOf("FireButton");
    ClickOn("FireButton");
    ASSERT_TRUE(board().IsFired());
    Press(fire.x, fire.y);
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    Step(3);
    Release(fire.x, fire.y);
    Step(2);
    EXPECT_EQ(board().Direction(), aim) << "the press meant for Fire aimed";
    EXPECT_FALSE(board().IsFired());
}

TEST_F(HandsTest, FireRefusesTheClickOfAPressThatBeganOnAButtonThatJustHid) {
    DataSaveManager::SetAimMode(AimMode::Tap);
    Step(1);
    ASSERT_TRUE(Shown("FireButton"));
    // A shot button hid just now where Fire stands (>> does, at the end of a shot).
    ButtonGhosts::Hidden(*Widget("FireButton")->GetComponent<eng::Button>());
    ClickOn("FireButton");
    EXPECT_FALSE(board().IsFired());
    RunFor(0.5f);
    ClickOn("FireButton");
    EXPECT_TRUE(board().IsFired());
}

TEST_F(HandsTest, AWatchedReplayTakesNoTapAimOrKeyShot) {
    // A player that gives nothing: the board is the replay's, so the player's aim is not taken.
    struct Idle : BoardInputPlayer {
        void Step(std::uint64_t) override {}
        void ShotEnded(std::uint32_t, std::uint64_t, std::uint64_t) override {}
        void GameOver(std::uint64_t) override {}
    } idle;
    BoardInput::SetPlayer(&idle);
    DataSaveManager::SetAimMode(AimMode::Tap);
    Step(1);
    EXPECT_FALSE(Shown("FireButton"));
    EXPECT_FALSE(Aiming());
    Key("left");
    Key("space");
    EXPECT_FALSE(board().IsFired());
    BoardInput::SetPlayer(nullptr);
}

// A whole game aimed and fired by taps and Fire, by keys and by a pad, hurried, recalled and
// paused with keys, is recorded as any game is and plays back to the same board at every shot.
TEST_F(HandsTest, AGamePlayedWithTapsKeysAndAPadReplaysShotByShot) {
    testsupport::QuietLog quiet;
    std::optional<replay::Replay> finished;
    BoardInput::onGameOver = [&finished](const replay::Replay& r) { finished = r; };
    auto over = [&] { return GameOverPanel::Instance()->gameObject()->activeSelf(); };
    for (int round = 0; round < 40 && !over(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(RunUntil([&] { return BoardOpen() || over(); }, 60));
        if (over()) break;
        switch (round % 3) {
            case 0: {  // tap aiming: a tap low on the right, Fire
                DataSaveManager::SetAimMode(AimMode::Tap);
                Step(1);
                const Vector2 tap = Screen(LaunchPoint() + Vector3(3, 0.5f + 0.1f * round, 0));
                Click(tap.x, tap.y);
                ClickOn("FireButton");
                break;
            }
            case 1:  // keys: turned right as far as it goes, then left a little, Space
                DataSaveManager::SetAimMode(AimMode::Drag);
                engine().input().KeyDown("right");
                RunFor(1.6f);
                engine().input().KeyUp("right");
                Key("a");
                Key("space");
                break;
            default:  // a pad: the stick to the left, A twice (show, fire)
                engine().input().PadAxis("leftx", -1.0f);
                RunFor(0.6f);
                engine().input().PadAxis("leftx", 0.0f);
                Pad("a");
                if (!board().IsFired()) Pad("a");
                break;
        }
        ASSERT_TRUE(board().IsFired());
        if (round == 1) {
            Key("p");
            RunFor(0.6f);
            Key("escape");
        }
        if (RunUntil([&] { return board().CanHurry(); }, 4)) Key("h");
        if (round % 2 == 0 && RunUntil([&] { return board().CanRecall(); }, 4)) Pad("b");
    }
    BoardInput::onGameOver = nullptr;
    ASSERT_TRUE(finished) << "the game ended";
    const replay::Replay& r = *finished;
    EXPECT_GE(r.ShotCount(), 6u);
    for (replay::EventKind kind : {replay::EventKind::Hurry, replay::EventKind::Recall,
                                   replay::EventKind::Pause, replay::EventKind::Continue}) {
        int n = 0;
        for (const replay::Event& e : r.events) n += e.kind == kind;
        EXPECT_GE(n, 1) << static_cast<int>(kind);
    }
    // The check plays in an engine of its own: this game's board goes first.
    eng::Engine::Options bare;
    bare.headless = true;
    Restart(bare);
    const replay::ReplayDecodeResult decoded = replay::DecodeReplay(replay::EncodeReplay(r));
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    for (const float frameStep : {1.0f / 60.0f, 0.02f}) {
        SCOPED_TRACE("frame step " + std::to_string(frameStep));
        game::AutoplayOptions o;
        o.out = nullptr;
        o.frameStep = frameStep;
        const game::ReplayCheck check = game::CheckReplay(*decoded.replay, o);
        EXPECT_TRUE(check.ok) << check.message;
        EXPECT_EQ(check.result.score, static_cast<int>(r.finalScore));
    }
}

}  // namespace
