// The pause, game-over and tutorial panels in the real game scene, driven the way a player
// drives them: pointer presses at the screen positions of the buttons and toggles.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/music_player.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/draw_balls_in_line.h"
#include "core/scene_extension.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "engine/ui/ui.h"
#include "localization/localized_components.h"
#include "localization/multi_language_manager.h"
#include "support/game_scene_fixture.h"
#include "ui/board_panel_hooks.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"
#include "ui/tutorial_panel.h"

namespace {

using eng::GameObject;
using eng::Vector2;
using eng::Vector3;

// Appends `t` and then its descendants, parents before children, without testing whether they are
// active, so widgets of closed panels are found too. `out` is not cleared first.
void CollectDeep(eng::Transform* t, std::vector<GameObject*>& out) {
    out.push_back(t->gameObject());
    for (eng::Transform* c : t->children()) CollectDeep(c, out);
}

// Fixture for tests that work the panels through the loaded scene. It adds shortcuts to the three
// panels and two recipes: opening the pause panel, and ending a game with a single shot.
class PanelSceneTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override {
        // The scene has to be loaded before the panels are looked up. A fatal failure in SetUp
        // keeps the test body from running, so the accessors below can dereference the instances
        // without a null check.
        LoadGame();
        ASSERT_NE(GamePausePanel::Instance(), nullptr);
        ASSERT_NE(GameOverPanel::Instance(), nullptr);
        ASSERT_NE(TutorialPanel::Instance(), nullptr);
    }

    GamePausePanel& pause() { return *GamePausePanel::Instance(); }
    GameOverPanel& over() { return *GameOverPanel::Instance(); }
    TutorialPanel& tutorial() { return *TutorialPanel::Instance(); }

    /// Opens the pause panel with its button. A panel at opacity 0 takes no presses, so give
    /// its fade a few frames, as any player's finger does.
    void OpenPause() {
        ClickOn("PauseButton");
        // A fatal assertion in a helper leaves the helper, not the test that called it.
        ASSERT_TRUE(Shown(pause()));
        RunFor(0.1f);
    }

    /// An empty board but for one brick that the next move-down carries below the line: the
    /// next shot ends the game. The ball flies straight up and down, far from the brick, so
    /// the score does not change.
    void ArrangeGameOverOnTheNextShot() {
        // The old bricks go first, so that the new one is the only brick that can be hit or can
        // reach the line. A move-down is one unit, which takes this brick from y = -4 to -5.
        SceneExtension::ClearChildren(board().brickParent.get());
        auto* go = eng::Instantiate(board().brickTemplate, Vector3(3, -4, 0),
                                    eng::Quaternion::identity(), board().brickParent.get());
        go->GetComponent<BrickController>()->Init(1000, 0);
        // One frame passes before the shot, so that the board starts it with the cleared and
        // refilled brick list.
        Step(1);
    }
    // Needs `ArrangeGameOverOnTheNextShot` first; on an ordinary board one shot does not end the
    // game. It returns as soon as the panel is active, while its fade is still running.
    void PlayToGameOver() {
        ShootAt(LaunchPoint() + Vector3(0, 4, 0));
        ASSERT_TRUE(board().IsFired());
        ASSERT_TRUE(RunUntil([&] { return Shown(over()); }, 20)) << "no game over";
    }
    void PlayToGameOverAndWaitForTheFade() {
        PlayToGameOver();
        // Longer than the half-second fade, so that the panel's buttons take presses afterwards.
        RunFor(0.6f);
    }
};

// Walks the whole canvas, closed panels included, and checks size and binding of each button and
// toggle found. Adding or removing a widget in the scene means updating the total at the end.
TEST_F(PanelSceneTest, EveryButtonAndToggleIsThumbSizedAndBound) {
    std::vector<GameObject*> all;
    CollectDeep(canvas->transform(), all);
    int widgets = 0;
    for (GameObject* go : all) {
        auto* button = go->GetComponent<eng::Button>();
        auto* toggle = go->GetComponent<eng::Toggle>();
        if (!button && !toggle) continue;
        ++widgets;
        // Measured in canvas units, before the canvas scale, so the limit of 150 does not depend
        // on the size of the test's screen.
        eng::Rect r = go->rectTransform()->CanvasRect();
        EXPECT_GE(r.width, 150.0f) << go->name();
        EXPECT_GE(r.height, 150.0f) << go->name();
        int bound = button ? button->onClick.GetPersistentEventCount()
                           : toggle->onValueChanged.GetPersistentEventCount();
        // Exactly one: 0 would be a widget that does nothing when pressed, 2 would run a handler
        // twice for a single press.
        EXPECT_EQ(bound, 1) << go->name();
    }
    // The total adds up as 1 for pause, 8 on the pause panel, 5 on the game-over panel, 4 shot
    // buttons, 1 hint, and 4 + 7 * 2 + 1 = 19 on the settings panel: 38. It also catches a walk
    // that misses part of the tree.
    EXPECT_EQ(widgets, 38) << "pause; music, sound, aim guide, resume, best game, restart, daily, "
                              "settings; restart, daily, watch, quit, settings; fire, hurry, "
                              "recall, skip; hint; the settings panel's 4 volume buttons, 7 rows "
                              "of 2 options and Back";
}

TEST_F(PanelSceneTest, EveryCaptionIsALocalizedLabelOfTheCurrentLanguage) {
    struct Caption {
        const char* object;
        Enum_Localization id;
    };
    // Pairs a label's object with its text id. Some ids appear twice because two panels show the
    // same words, such as `restart_1` on both restart buttons.
    const Caption captions[] = {
        {"BestCaption", Enum_Localization::record_3},
        {"ComboCaption", Enum_Localization::combo_6},
        {"TutorialHintText", Enum_Localization::tutorial_11},
        {"PauseTitle", Enum_Localization::pause_7},
        {"MusicCaption", Enum_Localization::bgm_8},
        {"SfxCaption", Enum_Localization::sfx_9},
        {"ResumeButtonLabel", Enum_Localization::resume_10},
        {"PauseRestartButtonLabel", Enum_Localization::restart_1},
        {"GameOverTitle", Enum_Localization::game_over_2},
        {"FinalScoreCaption", Enum_Localization::score_4},
        {"FinalBestCaption", Enum_Localization::record_3},
        {"NewRecordLabel", Enum_Localization::new_record_5},
        {"GameOverRestartButtonLabel", Enum_Localization::restart_1},
        {"QuitButtonLabel", Enum_Localization::quit_0},
        {"PauseDailyButtonLabel", Enum_Localization::daily_15},
        {"GameOverDailyButtonLabel", Enum_Localization::daily_15},
    };
    // Show every panel (and the combo label) so that every label is enabled.
    ScorePanelController::SetComboCounter(2);
    OpenPause();
    over().Show();
    // No record was made here, so the badge is switched on by hand to enable its label.
    over().newRecord->SetActive(true);
    // The language changes while the labels are showing, so they have to refresh in place rather
    // than when a panel next opens.
    for (LanguageType lang : {LanguageType::EN, LanguageType::SC}) {
        MultiLanguageManager::SetCurLang(lang);
        for (const Caption& c : captions) {
            GameObject* go = Widget(c.object);
            ASSERT_NE(go, nullptr);
            auto* loc = go->GetComponent<LocalizationText>();
            ASSERT_NE(loc, nullptr) << c.object;
            EXPECT_EQ(loc->textId, c.id) << c.object;
            // The expected text comes from the language table and not from literals, so rewording
            // a translation does not break the test. The check for an empty text keeps a blank
            // entry from matching a blank label.
            std::optional<std::string> want = MultiLanguageManager::GetText(c.id);
            ASSERT_TRUE(want.has_value());
            EXPECT_FALSE(want->empty());
            EXPECT_EQ(go->GetComponent<eng::Text>()->text, *want) << c.object;
        }
    }
}

// Pauses with a ball in flight and the hint half faded in, then compares both before and after a
// long real-time wait. Game time must stand still while the pause panel's own fade goes on.
TEST_F(PanelSceneTest, PausingFreezesBallsAndTutorialWhileTheFadeRunsOnRealTime) {
    ASSERT_TRUE(Shown(tutorial())) << "the hint shows when the board starts";
    ShootAt(LaunchPoint() + Vector3(1, 4, 0));
    ASSERT_TRUE(board().IsFired()) << "the hint lets the shot through";
    // The result is not tested here, because the assertion after the ten extra frames covers a
    // timeout as well.
    RunUntil([&] { return !Balls().empty(); }, 1);
    Step(10);
    ASSERT_FALSE(Balls().empty());
    // Held as a `Ref` so that the test can ask later whether the ball still exists before reading
    // its position.
    eng::Ref<BounceBallController> ball = Balls().front();

    ClickOn("PauseButton");
    ASSERT_TRUE(Shown(pause()));
    EXPECT_TRUE(board().IsGamePause());
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    // Read after the click, since pressing and releasing takes frames of its own. From here on the
    // time scale is 0, so exact equality can be expected.
    Vector3 at = ball->transform()->position();
    float hint = tutorial().canvasGroup->alpha;
    EXPECT_GT(hint, 0.0f);
    EXPECT_LT(hint, 1.0f) << "paused while the hint fades in";
    RunFor(0.5f);
    EXPECT_FLOAT_EQ(pause().canvasGroup->alpha, 1.0f) << "the fade completes on real time";
    // With the half second before it this makes 5.5 s, well over the hint's 3 s: a hint counting
    // real time would be gone by now.
    RunFor(5.0f);
    EXPECT_EQ(ball->transform()->position(), at) << "physics stands still";
    EXPECT_TRUE(Shown(tutorial())) << "the hint's 3 s are game time";
    EXPECT_EQ(tutorial().canvasGroup->alpha, hint);

    ClickOn("ResumeButton");
    EXPECT_TRUE(Shown(pause())) << "the fade-out first";
    // Slightly more than the half-second fade-out. The time scale and the board's pause flag are
    // checked after it, once the panel has closed.
    RunFor(0.55f);
    EXPECT_FALSE(Shown(pause()));
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_FALSE(board().IsGamePause());
    Step(3);
    ASSERT_TRUE(ball);
    EXPECT_NE(ball->transform()->position(), at) << "the ball flies on";
    // The hint had already used some of its 3 s before the pause, so 3 s more of game time is
    // enough to end it.
    RunFor(3.0f);
    EXPECT_FALSE(Shown(tutorial())) << "the hint ends after its 3 s of game time";
}

// Pauses between the end of a shot and the next round, while the bricks are sliding down, and
// checks that the slide stops and later ends exactly one row lower.
TEST_F(PanelSceneTest, PausingFreezesTheMoveDownUntilContinue) {
    // One tough brick away from the straight-up shot.
    SceneExtension::ClearChildren(board().brickParent.get());
    eng::Transform* brick = eng::Instantiate(board().brickTemplate, Vector3(-3, 2, 0),
                                             eng::Quaternion::identity(), board().brickParent.get())
                                ->transform();
    // The high count keeps the brick alive in case a ball should touch it; its transform is read
    // until the end of the test.
    brick->GetComponent<BrickController>()->Init(1000, 0);
    Step(1);
    ShootAt(LaunchPoint() + Vector3(0, 4, 0));
    ASSERT_TRUE(board().IsFired());
    // The brick slides from y = 2 to y = 1. Keeping 0.1 clear of both ends leaves room for the
    // frames the pause click takes, so the pause falls within the slide.
    auto moving = [&] { return brick->position().y < 1.9f && brick->position().y > 1.1f; };
    ASSERT_TRUE(RunUntil(moving, 10)) << "the move-down after the shot";
    ClickOn("PauseButton");
    float y = brick->position().y;
    RunFor(2.0f);
    EXPECT_EQ(brick->position().y, y);
    // The shot counts as fired until the move-down is over, so the board must not take aim in this
    // state.
    EXPECT_TRUE(board().IsFired());
    ClickOn("ResumeButton");
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 3));
    // One full row from the start, 2 - 1 = 1: the pause neither lost nor repeated part of the
    // slide. The level went up once, from 1 to 2.
    EXPECT_FLOAT_EQ(brick->position().y, 1.0f);
    EXPECT_EQ(board().CurLevel(), 2);
}

// Restarts while part of a volley is still waiting to launch, then checks that level, ball count
// and score start over, that the stored best survives and that no old ball turns up later.
TEST_F(PanelSceneTest, RestartFromThePauseDuringAShotGivesAFreshGameWithoutStrayBalls) {
    RunFor(3.1f);
    ASSERT_FALSE(Shown(tutorial())) << "the hint is over";
    // Eight balls leave in sequence, which gives time to pause after the third with others still
    // to come.
    board().SetCurBallNumber(8);
    ScorePanelController::SetCurScore(31);
    // Above the score of 31, so the restart has no record to store and the best must still read 90
    // afterwards.
    eng::PlayerPrefs::SetInt("BestScore", 90);
    ShootAt(LaunchPoint() + Vector3(-1, 4, 0));
    ASSERT_TRUE(board().IsFired());
    RunUntil([&] { return Balls().size() >= 3; }, 2);
    OpenPause();
    RunFor(0.2f);  // real time: the pending launches keep coming while paused
    ASSERT_LT(Balls().size(), 8u) << "launches still pending";

    ClickOn("PauseRestartButton");
    EXPECT_FALSE(Shown(pause()));
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_EQ(board().CurLevel(), 1);
    EXPECT_EQ(board().CurBallNumber(), 1);
    EXPECT_EQ(ScorePanelController::CurScore(), 0);
    EXPECT_EQ(DataSaveManager::GetCurScore(), 0);
    EXPECT_EQ(DataSaveManager::GetBestScore(), 90);
    EXPECT_TRUE(Balls().empty());
    // Long enough for the remaining launches to appear if the restart had not cancelled them, and
    // for the start delay to pass.
    RunFor(2.0f);
    EXPECT_TRUE(Balls().empty()) << "no stray launch of the old shot";
    EXPECT_FALSE(board().IsFired()) << "the restart press neither aimed nor fired";
    EXPECT_FALSE(Aiming());
    EXPECT_TRUE(BoardOpen());
    EXPECT_FALSE(Shown(tutorial())) << "no hint on a restart";
    // A new game has a single row, at y = 4; a brick at another height would be left from the old
    // board or moved by a stray round.
    for (BrickController* b : Bricks()) EXPECT_FLOAT_EQ(b->transform()->position().y, 4.0f);

    ShootAt(LaunchPoint() + Vector3(0, 4, 0));
    EXPECT_TRUE(board().IsFired());
    Step(2);
    // The new volley matches the reset ball count of 1, not the 8 set earlier.
    EXPECT_EQ(Balls().size(), 1u);
}

TEST_F(PanelSceneTest, ToggleClicksAreStoredAndReadBackWhenThePanelOpensAgain) {
    OpenPause();
    EXPECT_TRUE(pause().musicToggle->isOn);
    EXPECT_TRUE(pause().sfxToggle->isOn);
    EXPECT_FALSE(eng::PlayerPrefs::HasKey("MusicOn")) << "opening stores nothing";
    ClickOn("MusicToggle");
    EXPECT_EQ(eng::PlayerPrefs::GetInt("MusicOn", -1), 0);
    ClickOn("SfxToggle");
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", -1), 0);
    ClickOn("ResumeButton");
    RunFor(0.6f);
    ASSERT_FALSE(Shown(pause()));
    EXPECT_FALSE(MusicPlayer::Instance()->source->isPlaying()) << "music stays off";

    // A flipped toggle is put right from the store at the next opening.
    pause().musicToggle->SetIsOnWithoutNotify(true);
    // The toggle was flipped without its event, so the store still holds 0. Opening has to read
    // the store for the toggle to show off again.
    OpenPause();
    EXPECT_FALSE(pause().musicToggle->isOn);
    EXPECT_FALSE(pause().sfxToggle->isOn);
    ClickOn("MusicToggle");
    EXPECT_EQ(eng::PlayerPrefs::GetInt("MusicOn", -1), 1);
    // Switching the music back on must leave the sound setting as it was.
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", -1), 0);
    ClickOn("ResumeButton");
    RunFor(0.6f);
    EXPECT_TRUE(MusicPlayer::Instance()->source->isPlaying()) << "music resumes";
}

// One end of a game: the best stored beforehand, the final score, and what the panel should show
// for them.
struct GameOverCase {
    const char* name;
    int storedBest;  // -1: a fresh store
    int score;
    bool badge;
    const char* bestLabel;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const GameOverCase& c, std::ostream* os) {
    *os << c.name;
}

class GameOverSceneTest : public PanelSceneTest,
                          public ::testing::WithParamInterface<GameOverCase> {};

TEST_P(GameOverSceneTest, TheBoardShowsScoresBadgeAndBest) {
    const GameOverCase& c = GetParam();
    // A negative value leaves the key unset, which differs from a stored 0: the test also checks
    // whether the key exists at the end.
    if (c.storedBest >= 0) eng::PlayerPrefs::SetInt("BestScore", c.storedBest);
    ArrangeGameOverOnTheNextShot();
    // Set before the shot, because the panel takes its figures when the board opens it.
    ScorePanelController::SetCurScore(c.score);
    ASSERT_FALSE(Shown(over()));
    PlayToGameOver();
    EXPECT_EQ(ScorePanelController::CurScore(), c.score) << "the arranged shot scores nothing";
    EXPECT_TRUE(board().IsGamePause());
    EXPECT_EQ(Widget("NewRecordBadge")->activeSelf(), c.badge);
    EXPECT_EQ(over().text_curScore->text, std::to_string(c.score));
    EXPECT_EQ(over().text_bestScore->text, c.bestLabel);
    // The score bar behind the panel agrees with it from the frame the panel opens.
    EXPECT_EQ(ScorePanelController::Instance()->text_bestScore->text, c.bestLabel);
    // The key exists if it was there before or a record was made. For 0 points on a fresh store
    // both are false, so showing a best of 0 must not write one.
    EXPECT_EQ(eng::PlayerPrefs::HasKey("BestScore"), c.storedBest >= 0 || c.badge);
    RunFor(0.6f);
    EXPECT_FLOAT_EQ(over().canvasGroup->alpha, 1.0f);
}

// The middle case marks the boundary: 40 against a best of 40 is no record, while 75 against 40
// is.
INSTANTIATE_TEST_SUITE_P(Scores, GameOverSceneTest,
                         ::testing::Values(GameOverCase{"ZeroOnAFreshStore", -1, 0, false, "0"},
                                           GameOverCase{"EqualToTheBest", 40, 40, false, "40"},
                                           GameOverCase{"NewRecord", 40, 75, true, "75"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelSceneTest, RestartFromGameOverTakesInputOnlyAfterHalfASecondOfRealTime) {
    ArrangeGameOverOnTheNextShot();
    PlayToGameOverAndWaitForTheFade();
    ClickOn("GameOverRestartButton");
    EXPECT_FALSE(Shown(over()));
    EXPECT_EQ(board().CurLevel(), 1);
    EXPECT_EQ(ScorePanelController::CurScore(), 0);
    EXPECT_TRUE(board().IsGamePause());
    ShootAt(LaunchPoint() + Vector3(1, 4, 0));
    EXPECT_FALSE(board().IsFired()) << "not before the start delay";
    // `ShootAt` took two frames, about 0.03 s, so this wait ends near 0.43 s and the next near
    // 0.53 s, one on each side of the half-second delay.
    RunFor(0.4f);
    EXPECT_TRUE(board().IsGamePause()) << "0.43 s after the restart";
    RunFor(0.1f);
    EXPECT_FALSE(board().IsGamePause()) << "0.53 s after the restart";
    ShootAt(LaunchPoint() + Vector3(1, 4, 0));
    EXPECT_TRUE(board().IsFired());
}

TEST_F(PanelSceneTest, QuitAsksTheApplicationToQuit) {
    ArrangeGameOverOnTheNextShot();
    PlayToGameOverAndWaitForTheFade();
    EXPECT_FALSE(eng::Application::IsQuitRequested());
    ClickOn("QuitButton");
    // The request is only a flag in this headless run, so the test can read it after the click.
    EXPECT_TRUE(eng::Application::IsQuitRequested());
}

struct PressCase {
    const char* widget;
    // The state the board is brought to before the press; `Nothing` presses straight after
    // loading, still within the start delay.
    enum Before { Nothing, Open, Paused, GameOver } before;
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.widget;
}

class PressSceneTest : public PanelSceneTest, public ::testing::WithParamInterface<PressCase> {};

// Presses a widget and checks the board at three moments: while the pointer is held, just after
// release and a second later. A press must not reach the board behind the interface.
TEST_P(PressSceneTest, APressOnAButtonOrToggleNeverAimsOrFires) {
    const PressCase& c = GetParam();
    if (c.before == PressCase::Open) RunFor(0.6f);  // past the start delay: the board waits
    if (c.before == PressCase::Paused) OpenPause();
    if (c.before == PressCase::GameOver) {
        // The board's own game-over step, on an open board: it would fire if a press got
        // through.
        board().SetIsGamePause(true);
        BoardPanelHooks::showGameOverPanel();
        RunFor(0.6f);
    }
    Vector2 p = ScreenPointOf(c.widget);
    // Makes sure that something is hit at this point; otherwise the checks below could pass
    // without the widget having blocked anything.
    ASSERT_FALSE(eng::EventSystem::RaycastAll(p).empty()) << "the widget takes the press";
    Press(p.x, p.y);
    Step(1);
    EXPECT_FALSE(Aiming());
    Release(p.x, p.y);
    Step(1);
    EXPECT_FALSE(board().IsFired());
    EXPECT_FALSE(Aiming());
    // Gives a delayed launch time to show itself before the final checks.
    RunFor(1.0f);
    EXPECT_FALSE(board().IsFired());
    EXPECT_TRUE(Balls().empty());
}

INSTANTIATE_TEST_SUITE_P(Widgets, PressSceneTest,
                         ::testing::Values(PressCase{"PauseButton", PressCase::Nothing},
                                           PressCase{"MusicToggle", PressCase::Paused},
                                           PressCase{"SfxToggle", PressCase::Paused},
                                           PressCase{"ResumeButton", PressCase::Paused},
                                           PressCase{"PauseRestartButton", PressCase::Paused},
                                           PressCase{"GameOverRestartButton", PressCase::GameOver},
                                           PressCase{"QuitButton", PressCase::GameOver},
                                           PressCase{"HintButton", PressCase::Open},
                                           PressCase{"PauseDailyButton", PressCase::Paused},
                                           PressCase{"GameOverDailyButton", PressCase::GameOver}),
                         [](const auto& info) { return std::string(info.param.widget); });

// Plays five shots over three games in a row, to show that pausing, restarting and ending a game
// leave nothing behind that stops the next round.
TEST_F(PanelSceneTest, AHeadlessGamePausesContinuesAndRestartsThroughThePanelsButtons) {
    int shots = 0;
    // Waits for the board to open, so it can be called right after a round or a restart. The
    // counter goes up only when the shot was really fired.
    auto shoot = [&](float dx) {
        ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30)) << "the round never opened";
        ShootAt(LaunchPoint() + Vector3(dx, 4, 0));
        ASSERT_TRUE(board().IsFired());
        ++shots;
    };
    // Two rounds, each paused and continued in the middle of its shot.
    for (float dx : {1.5f, -2.0f}) {
        shoot(dx);
        RunFor(0.4f);
        OpenPause();
        RunFor(1.0f);
        ClickOn("ResumeButton");
        RunFor(0.6f);
        ASSERT_FALSE(Shown(pause()));
    }
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    // Level 1 plus the two finished rounds; pausing in mid-shot neither skips nor repeats a round.
    EXPECT_EQ(board().CurLevel(), 3);
    // A third shot, restarted from the pause panel while the balls fly.
    shoot(0.5f);
    RunFor(0.3f);
    OpenPause();
    ClickOn("PauseRestartButton");
    EXPECT_EQ(board().CurLevel(), 1);
    EXPECT_EQ(ScorePanelController::CurScore(), 0);
    // The new game plays on to a game over and is restarted from the game-over panel.
    ArrangeGameOverOnTheNextShot();
    PlayToGameOverAndWaitForTheFade();
    // Counted by hand, because the game-over helper shoots without going through `shoot`.
    ++shots;
    ClickOn("GameOverRestartButton");
    RunFor(0.5f);
    shoot(-1.0f);
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    EXPECT_EQ(board().CurLevel(), 2);
    // Two paused rounds, the shot cut off by the restart, the one that ended the game and the last
    // one: 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(shots, 5);
    EXPECT_FALSE(eng::Application::IsQuitRequested());
}

}  // namespace
