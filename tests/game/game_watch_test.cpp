// Watching a game from the panels in the real game scene: the Watch button after a game over,
// Skip, and the pause panel's Best game, pressed where they are drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board/aim_hint.h"
#include "board/board_input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "engine/ui/ui.h"
#include "game/game_watch.h"
#include "localization/localized_components.h"
#include "localization/multi_language_manager.h"
#include "replay/replay.h"
#include "replay/replay_store.h"
#include "support/game_scene_fixture.h"
#include "ui/board_control.h"
#include "ui/daily_board.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"

namespace {

using eng::Vector3;

std::vector<std::uint64_t> Checksums(const replay::Replay& r) {
    std::vector<std::uint64_t> out;
    for (const replay::Event& e : r.events)
        if (e.kind == replay::EventKind::Checksum) out.push_back(e.checksum);
    return out;
}

class GameWatchTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override {
        folder_ = userDir_.path() / "replays";
        LoadGame();
        watch_.emplace(folder_);
        BoardInput::onGameOver = [this](const replay::Replay& r) {
            ++kept_;
            watch_->KeepFinished(r);
        };
    }
    void TearDown() override {
        BoardInput::onGameOver = nullptr;
        watch_.reset();
        BoardInput::SetPlayer(nullptr);
        GameSceneTest::TearDown();
    }

    bool OverShown() { return GameOverPanel::Instance()->gameObject()->activeSelf(); }

    /// The player's own game: a shot a little right of straight up whenever the board waits,
    /// until the game is over.
    void PlayAGame() {
        ASSERT_TRUE(RunUntil(
            [&] {
                if (OverShown()) return true;
                if (BoardOpen()) ShootAt(LaunchPoint() + Vector3(0.7f, 4, 0));
                return false;
            },
            3000))
            << "no game over";
        RunFor(0.6f);
    }

    std::filesystem::path folder_;
    std::optional<game::GameWatch> watch_;
    int kept_ = 0;
};

TEST_F(GameWatchTest, WatchReplaysTheGameToItsScoreAndChecksumsAndKeepsTheStoredBest) {
    PlayAGame();
    ASSERT_EQ(kept_, 1);
    const replay::Replay played = BoardInput::Recording();
    const int score = ScorePanelController::CurScore();
    ASSERT_GT(played.ShotCount(), 0u);
    const int best = DataSaveManager::GetBestScore();
    EXPECT_EQ(best, score) << "the first game's score is the best";
    EXPECT_TRUE(Shown("WatchButton"));
    EXPECT_FALSE(Shown("GameOverReplayLabel"));

    // A lower stored best shows that watching raises nothing.
    eng::PlayerPrefs::SetInt("BestScore", 0);
    ClickOn("WatchButton");
    EXPECT_FALSE(OverShown());
    ASSERT_TRUE(BoardInput::Watching());
    ASSERT_TRUE(RunUntil([&] { return OverShown(); }, 3000))
        << "the replay never ended: " << watch_->player()->message() << " shots "
        << watch_->player()->shotsChecked() << "/" << played.ShotCount() << " fired "
        << board().IsFired() << " paused " << board().IsGamePause() << " level "
        << board().CurLevel() << " watching " << BoardInput::Watching() << " step "
        << BoardInput::GameStep() << "/" << played.stepCount;
    const game::ReplayPlayer& player = *watch_->player();
    EXPECT_FALSE(player.diverged()) << player.message();
    EXPECT_TRUE(player.finished());
    EXPECT_EQ(player.shotsChecked(), played.ShotCount()) << "every shot's checksum compared";
    EXPECT_EQ(Checksums(player.recorded()), Checksums(played));
    EXPECT_EQ(ScorePanelController::CurScore(), score);
    RunFor(0.6f);
    EXPECT_EQ(Widget("FinalScore")->GetComponent<eng::Text>()->text, std::to_string(score));
    EXPECT_TRUE(Shown("GameOverReplayLabel"));
    EXPECT_FALSE(Shown("NewRecordBadge")) << "a replay sets no record";
    EXPECT_EQ(DataSaveManager::GetBestScore(), 0) << "watching writes no score";
    EXPECT_EQ(kept_, 1) << "a watched game is not kept as a new one";

    // Restart leaves the replay: the next game is the player's own again.
    ClickOn("GameOverRestartButton");
    EXPECT_FALSE(BoardInput::Watching());
}

TEST_F(GameWatchTest, SkipRunsTheReplayToItsEndAtFullSpeed) {
    PlayAGame();
    const int score = ScorePanelController::CurScore();
    const std::uint64_t steps = BoardInput::Recording().stepCount;
    ClickOn("WatchButton");
    Step(2);
    ASSERT_TRUE(Shown("SkipButton"));
    ClickOn("SkipButton");
    EXPECT_TRUE(watch_->Skipping());
    int frames = 0;
    while (!OverShown() && frames < 100000) {
        Step(1);
        ++frames;
    }
    ASSERT_TRUE(OverShown());
    EXPECT_LT(static_cast<std::uint64_t>(frames) * 20, steps)
        << "many world steps a frame: " << frames << " frames for " << steps << " steps";
    EXPECT_FALSE(watch_->player()->diverged()) << watch_->player()->message();
    EXPECT_EQ(ScorePanelController::CurScore(), score);
    EXPECT_FALSE(watch_->Skipping());
    EXPECT_EQ(eng::Time::worldSteps(), 1) << "the end of the replay ends the hurry";
    EXPECT_FALSE(Shown("SkipButton"));
}

// A pause of the viewer just before a recorded shot is due, and the long frame that often
// follows a pause (a page shown again, a device woken: up to a third of a second of game time
// at once), leave the shot at its step: while the pause panel is open nothing of the recording
// is given (a shot then would find the board paused), and after it no frame steps the world
// past an input that is due, so the shot fires in the updates just before its step and the game
// plays on as recorded, shot for shot, to its step count.
TEST_F(GameWatchTest, APauseJustBeforeAShotIsDueKeepsTheShotAtItsStep) {
    PlayAGame();
    const replay::Replay played = BoardInput::Recording();
    std::vector<std::uint64_t> shots;
    for (const replay::Event& e : played.events)
        if (e.kind == replay::EventKind::Shot) shots.push_back(e.step);
    ASSERT_GE(shots.size(), 3u);
    for (const std::size_t shot : {std::size_t{1}, shots.size() - 1}) {
        SCOPED_TRACE("shot " + std::to_string(shot + 1));
        const std::uint64_t due = shots[shot];
        GameOverPanel::Instance()->OnWatchButtonClick();
        ASSERT_TRUE(BoardInput::Watching());
        // One world step a frame: the press of the pause button comes in the frame of step
        // due - 5 and its release, which opens the panel, in the frame of step due - 4.
        constexpr float kStep = eng::Time::kFixedDeltaTime;
        const eng::Vector2 pause = ScreenPointOf("PauseButton");
        while (BoardInput::GameStep() + 6 < due) Step(1, kStep);
        ASSERT_EQ(BoardInput::GameStep() + 6, due);
        Press(pause.x, pause.y);
        Step(1, kStep);
        Release(pause.x, pause.y);
        Step(1, kStep);
        ASSERT_TRUE(GamePausePanel::Instance()->gameObject()->activeSelf());
        ASSERT_EQ(BoardInput::GameStep() + 4, due);
        RunFor(1.0f);
        EXPECT_EQ(BoardInput::GameStep() + 4, due) << "the pause holds the world";
        ClickOn("ResumeButton");
        ASSERT_TRUE(
            RunUntil([&] { return !GamePausePanel::Instance()->gameObject()->activeSelf(); }, 3));
        ASSERT_LT(BoardInput::GameStep(), due);
        // A frame of a third of a second: 16 world steps' worth of game time.
        Step(1, eng::Time::kMaximumDeltaTime);
        EXPECT_TRUE(board().IsFired());
        EXPECT_LT(BoardInput::GameStep(), due) << "the world waits for the shot due";
        ASSERT_TRUE(RunUntil([&] { return OverShown() || watch_->player()->diverged(); }, 3000));
        const game::ReplayPlayer& player = *watch_->player();
        EXPECT_FALSE(player.diverged()) << player.message();
        EXPECT_TRUE(player.finished());
        EXPECT_EQ(player.shotsChecked(), played.ShotCount());
        EXPECT_EQ(BoardInput::GameStep(), played.stepCount);
        RunFor(0.6f);
    }
}

TEST_F(GameWatchTest, BestGamePlaysBestBbrAndIsHiddenWithoutOne) {
    ClickOn("PauseButton");
    RunFor(0.1f);
    EXPECT_FALSE(Shown("BestGameButton")) << "no best game yet";
    EXPECT_FALSE(Shown("PauseReplayLabel"));
    ClickOn("ResumeButton");
    RunFor(0.7f);

    PlayAGame();
    const replay::Replay played = BoardInput::Recording();
    ASSERT_TRUE(replay::ReplayStore(folder_).Save(played));
    ASSERT_TRUE(std::filesystem::exists(folder_ / "best.bbr"));
    ClickOn("GameOverRestartButton");
    RunFor(0.7f);

    ClickOn("PauseButton");
    RunFor(0.1f);
    ASSERT_TRUE(Shown("BestGameButton"));
    ClickOn("BestGameButton");
    EXPECT_FALSE(GamePausePanel::Instance()->gameObject()->activeSelf());
    ASSERT_TRUE(BoardInput::Watching());
    EXPECT_EQ(BoardInput::Recording().seed, played.seed);
    ClickOn("PauseButton");
    RunFor(0.1f);
    EXPECT_TRUE(Shown("PauseReplayLabel")) << "the pause panel says a replay plays";
    ClickOn("ResumeButton");
    RunFor(0.7f);
    ClickOn("SkipButton");
    ASSERT_TRUE(RunUntil([&] { return OverShown(); }, 3000));
    EXPECT_FALSE(watch_->player()->diverged()) << watch_->player()->message();
    EXPECT_EQ(static_cast<std::uint64_t>(ScorePanelController::CurScore()), played.finalScore);
}

// The hint is the player's: while a replay plays its button is hidden, and a press of it (as a
// key or a stale press would reach it) shows nothing and records nothing.
TEST_F(GameWatchTest, TheHintButtonIsHiddenAndDeadDuringAReplay) {
    PlayAGame();
    const replay::Replay played = BoardInput::Recording();
    ASSERT_FALSE(played.hintUsed);
    ClickOn("WatchButton");
    ASSERT_TRUE(BoardInput::Watching());
    AimHint* hint = scene().Find("HintLine")->GetComponent<AimHint>();
    ASSERT_NE(hint, nullptr);
    int open = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (BoardOpen()) {
                ++open;
                EXPECT_FALSE(Shown("HintButton")) << "shown at step " << BoardInput::GameStep();
                hint->OnHintButtonClick();
                EXPECT_FALSE(hint->Shown());
            }
            return OverShown();
        },
        3000));
    EXPECT_GT(open, 0) << "the board waited for the replay's shots";
    EXPECT_FALSE(board().HintUsedThisGame());
    EXPECT_FALSE(watch_->player()->diverged()) << watch_->player()->message();
    EXPECT_FALSE(BoardInput::Recording().hintUsed) << "nothing recorded";
    for (const replay::Event& e : BoardInput::Recording().events)
        EXPECT_NE(e.kind, replay::EventKind::HintShown);
    EXPECT_EQ(kept_, 1);
    RunFor(0.6f);  // the panel's fade-in
    ClickOn("GameOverRestartButton");
    ASSERT_FALSE(BoardInput::Watching());
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 5));
    Step(1);
    EXPECT_TRUE(Shown("HintButton")) << "the player's own game has it again";
}

// Watching a game shows which kind of game it is, on the score bar and both panels, whatever
// the game in progress was: a daily game's label, date and day's best, or a normal game's best
// and no label; and no stored score changes (the current score, the best, the day's best).
TEST_F(GameWatchTest, TheKindOfTheGameWatchedIsShownAndNoStoredScoreChanges) {
    const DailyDate day{2027, 1, 3};
    DailyBoard::SetClock([] { return std::int64_t{1798934400 + 43200}; });
    PlayAGame();
    const replay::Replay normal = BoardInput::Recording();
    ASSERT_TRUE(replay::ReplayStore(folder_).Save(normal));
    ClickOn("GameOverDailyButton");
    RunFor(0.7f);
    ASSERT_TRUE(DailyBoard::Active());
    PlayAGame();
    const replay::Replay daily = BoardInput::Recording();
    ASSERT_EQ(daily.kind, replay::GameKind::Daily);
    // Stored values that no game gives, set as a replay starts, so any write of it shows.
    const auto stored = [&] {
        eng::PlayerPrefs::SetInt("BestScore", 5);
        eng::PlayerPrefs::SetInt(DailyBoard::BestKey(day), 7);
        eng::PlayerPrefs::SetInt("CurScore", 3);
    };
    const auto unchanged = [&] {
        EXPECT_EQ(eng::PlayerPrefs::GetInt("BestScore", -1), 5);
        EXPECT_EQ(eng::PlayerPrefs::GetInt(DailyBoard::BestKey(day), -1), 7);
        EXPECT_EQ(eng::PlayerPrefs::GetInt("CurScore", -1), 3);
    };
    const auto bar = [&] { return Widget("BestScore")->GetComponent<eng::Text>()->text; };

    // A normal game in progress; the daily game that ended before it is watched.
    ClickOn("GameOverRestartButton");
    RunFor(0.7f);
    ASSERT_FALSE(DailyBoard::Active());
    stored();
    BoardControl::WatchLastGame();
    ASSERT_TRUE(BoardInput::Watching());
    Step(1);
    EXPECT_TRUE(DailyBoard::Active());
    EXPECT_EQ(bar(), "7") << "the day's best";
    ClickOn("PauseButton");
    RunFor(0.1f);
    EXPECT_TRUE(Shown("PauseDailyContent"));
    EXPECT_EQ(Widget("PauseDailyDate")->GetComponent<eng::Text>()->text, "2027-01-03");
    EXPECT_TRUE(Shown("PauseReplayLabel"));
    ClickOn("ResumeButton");
    RunFor(0.7f);
    ClickOn("SkipButton");
    ASSERT_TRUE(RunUntil([&] { return OverShown(); }, 3000));
    RunFor(0.6f);
    EXPECT_FALSE(watch_->player()->diverged()) << watch_->player()->message();
    EXPECT_TRUE(Shown("GameOverDailyContent"));
    EXPECT_EQ(Widget("FinalBest")->GetComponent<eng::Text>()->text, "7");
    EXPECT_EQ(Widget("FinalScore")->GetComponent<eng::Text>()->text,
              std::to_string(daily.finalScore));
    unchanged();

    // A daily game in progress; the best normal game is watched.
    ClickOn("GameOverDailyButton");
    RunFor(0.7f);
    ASSERT_TRUE(DailyBoard::Active());
    ClickOn("PauseButton");
    RunFor(0.1f);
    ASSERT_TRUE(Shown("BestGameButton"));
    stored();
    ClickOn("BestGameButton");
    ASSERT_TRUE(BoardInput::Watching());
    Step(1);
    EXPECT_FALSE(DailyBoard::Active());
    EXPECT_EQ(bar(), "5") << "the normal best";
    ClickOn("PauseButton");
    RunFor(0.1f);
    EXPECT_FALSE(Shown("PauseDailyContent"));
    ClickOn("ResumeButton");
    RunFor(0.7f);
    ClickOn("SkipButton");
    ASSERT_TRUE(RunUntil([&] { return OverShown(); }, 3000));
    RunFor(0.6f);
    EXPECT_FALSE(Shown("GameOverDailyContent"));
    EXPECT_EQ(Widget("FinalBest")->GetComponent<eng::Text>()->text, "5");
    unchanged();
}

TEST_F(GameWatchTest, ADamagedBestFileIsOneWarningAndNoButton) {
    std::filesystem::create_directories(folder_);
    {
        std::FILE* f = std::fopen((folder_ / "best.bbr").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a replay", f);
        std::fclose(f);
    }
    log.Clear();
    EXPECT_FALSE(watch_->HasBestGame());
    EXPECT_FALSE(watch_->HasBestGame());
    EXPECT_EQ(log.CountContaining("best.bbr"), 1);
    ClickOn("PauseButton");
    RunFor(0.1f);
    EXPECT_FALSE(Shown("BestGameButton"));
    EXPECT_EQ(log.CountContaining("best.bbr"), 1) << "one warning for the file";
}

TEST_F(GameWatchTest, TheNewLabelsReadInBothLanguages) {
    struct Caption {
        const char* object;
        Enum_Localization id;
    };
    const Caption captions[] = {
        {"WatchButtonLabel", Enum_Localization::watch_17},
        {"SkipButtonLabel", Enum_Localization::skip_18},
        {"BestGameButtonLabel", Enum_Localization::best_game_19},
        {"PauseReplayLabelText", Enum_Localization::replay_20},
        {"GameOverReplayLabelText", Enum_Localization::replay_20},
    };
    for (const Caption& c : captions) {
        eng::GameObject* go = Widget(c.object);
        ASSERT_NE(go, nullptr);
        // Every label is enabled so that the language change reaches it.
        for (eng::Transform* t = go->transform(); t; t = t->parent())
            t->gameObject()->SetActive(true);
    }
    const char* en[] = {"Watch", "Skip", "Best game", "Replay", "Replay"};
    const char* sc[] = {"看回放", "跳到结尾", "最佳对局", "回放", "回放"};
    for (LanguageType lang : {LanguageType::EN, LanguageType::SC}) {
        MultiLanguageManager::SetCurLang(lang);
        for (std::size_t i = 0; i < std::size(captions); ++i) {
            eng::GameObject* go = Widget(captions[i].object);
            EXPECT_EQ(go->GetComponent<LocalizationText>()->textId, captions[i].id);
            EXPECT_EQ(go->GetComponent<eng::Text>()->text, lang == LanguageType::EN ? en[i] : sc[i])
                << captions[i].object;
        }
    }
}

/// The new buttons at the screen sizes of two phones overlap no other button of their panel
/// (and Skip none of the board's buttons).
class GameWatchLayoutTest : public testsupport::GameSceneTest,
                            public ::testing::WithParamInterface<std::pair<int, int>> {};

bool Overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

TEST_P(GameWatchLayoutTest, TheNewButtonsOverlapNoOtherButton) {
    RestartWithScreen(GetParam().first, GetParam().second);
    LoadGame();
    struct Group {
        const char* button;
        std::vector<const char*> others;
    };
    const Group groups[] = {
        {"WatchButton", {"GameOverRestartButton", "GameOverDailyButton", "QuitButton"}},
        {"BestGameButton",
         {"ResumeButton", "PauseRestartButton", "PauseDailyButton", "MusicToggle", "SfxToggle",
          "AimGuideToggle"}},
        {"SkipButton", {"HurryButton", "RecallButton", "HintButton", "PauseButton"}},
        // In the score bar: below the launch line it covered the ball counter there.
        {"HintButton", {"PauseButton", "CurScore", "BestCaption", "BestScore"}},
        // A daily game watched shows both labels.
        {"PauseReplayLabel", {"PauseDailyWord", "PauseDailyDate"}},
        {"GameOverReplayLabel", {"GameOverDailyWord", "GameOverDailyDate"}},
    };
    // The panels open with every button shown, as their grids then lay them out.
    for (const char* name : {"PausePanel", "GameOverPanel", "WatchButton", "BestGameButton"})
        Widget(name)->SetActive(true);
    Step(1);
    const eng::Rect screen{0, 0, static_cast<float>(GetParam().first),
                           static_cast<float>(GetParam().second)};
    for (const Group& g : groups) {
        const eng::Rect r = ScreenRectOf(g.button);
        EXPECT_GE(r.x, screen.x) << g.button;
        EXPECT_LE(r.xMax(), screen.xMax()) << g.button;
        for (const char* other : g.others)
            EXPECT_FALSE(Overlap(r, ScreenRectOf(other))) << g.button << " and " << other;
    }
}

// The panels' buttons fill their rows of two in order, whichever of them are hidden: a hidden
// Watch or Best game button leaves no empty cell, and a last row of one button is centred.
TEST_P(GameWatchLayoutTest, TheShownButtonsOfAPanelLeaveNoHole) {
    RestartWithScreen(GetParam().first, GetParam().second);
    LoadGame();
    struct Case {
        const char* hidden;  // or null: all four shown
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {"BestGameButton", {"ResumeButton", "PauseRestartButton", "PauseDailyButton"}},
        {nullptr, {"ResumeButton", "PauseRestartButton", "PauseDailyButton", "BestGameButton"}},
        {"WatchButton", {"GameOverRestartButton", "GameOverDailyButton", "QuitButton"}},
        {nullptr, {"GameOverRestartButton", "GameOverDailyButton", "WatchButton", "QuitButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.front() + std::string(c.hidden ? " without " : " with all") +
                     (c.hidden ? c.hidden : ""));
        eng::GameObject* first = Widget(c.order.front());
        eng::GameObject* window = first->transform()->parent()->parent()->gameObject();
        for (eng::Transform* t = window->transform(); t; t = t->parent())
            t->gameObject()->SetActive(true);
        for (const char* name : c.order) Widget(name)->SetActive(true);
        if (c.hidden) Widget(c.hidden)->SetActive(false);
        Step(1);
        std::vector<eng::Rect> r;
        for (const char* name : c.order) r.push_back(ScreenRectOf(name));
        const eng::Rect window_ = ScreenRectOf(window->name());
        const float middle = window_.center().x;
        // Row one: two buttons side by side, about the window's middle.
        EXPECT_NEAR(r[0].center().y, r[1].center().y, 0.5f);
        EXPECT_LT(r[0].xMax(), r[1].x);
        EXPECT_NEAR((r[0].center().x + r[1].center().x) / 2, middle, 0.5f);
        // Row two, right below: a lone button centred, or two as in row one.
        EXPECT_LT(r[2].yMax(), r[0].y);
        EXPECT_GT(r[2].yMax(), r[0].y - r[0].height);
        if (r.size() == 3) {
            EXPECT_NEAR(r[2].center().x, middle, 0.5f);
        } else {
            EXPECT_NEAR(r[2].center().x, r[0].center().x, 0.5f);
            EXPECT_NEAR(r[3].center().x, r[1].center().x, 0.5f);
            EXPECT_NEAR(r[3].center().y, r[2].center().y, 0.5f);
        }
        for (const eng::Rect& b : r) {
            EXPECT_GE(b.x, window_.x);
            EXPECT_LE(b.xMax(), window_.xMax());
            EXPECT_GE(b.y, window_.y);
        }
        window->transform()->parent()->gameObject()->SetActive(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, GameWatchLayoutTest,
                         ::testing::Values(std::pair{390, 844}, std::pair{540, 960}));

}  // namespace
