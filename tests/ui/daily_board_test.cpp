// Today's board: its seed for a few dates (the same on every machine), the UTC date of the
// clock, its best kept per day and apart from the normal best, its Daily buttons pressed where
// they are drawn, and its label in both languages.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/services/prefs.h"
#include "engine/ui/ui.h"
#include "localization/multi_language_manager.h"
#include "support/game_scene_fixture.h"
#include "ui/board_panel_hooks.h"
#include "ui/daily_board.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"

namespace {

struct SeedCase {
    DailyDate date;
    uint32_t seed;
};

TEST(DailySeedTest, TheSeedOfADateIsTheFixedHashOfItsDigits) {
    const SeedCase cases[] = {
        {{2027, 1, 3}, 3248845627U}, {{2027, 1, 4}, 2269789903U}, {{2000, 2, 29}, 3747579067U},
        {{1970, 1, 1}, 2035527673U}, {{2099, 12, 31}, 2795998U},  {{2026, 6, 15}, 276387088U},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(DailyBoard::DateText(c.date));
        EXPECT_EQ(DailyBoard::Seed(c.date), c.seed);
        EXPECT_EQ(DailyBoard::Seed(c.date.year, c.date.month, c.date.day), c.seed);
    }
}

struct ClockCase {
    int64_t unixSeconds;
    DailyDate date;
    const char* text;
    const char* key;
};

TEST(DailySeedTest, TheDateIsTheUtcDayOfTheClocksSeconds) {
    const ClockCase cases[] = {
        {0, {1970, 1, 1}, "1970-01-01", "DailyBest-19700101"},
        {86399, {1970, 1, 1}, "1970-01-01", "DailyBest-19700101"},
        {86400, {1970, 1, 2}, "1970-01-02", "DailyBest-19700102"},
        {-1, {1969, 12, 31}, "1969-12-31", "DailyBest-19691231"},
        {951782400, {2000, 2, 29}, "2000-02-29", "DailyBest-20000229"},
        {1798934400 + 86399, {2027, 1, 3}, "2027-01-03", "DailyBest-20270103"},
    };
    const DailyBoard::State saved = DailyBoard::SaveState();
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DailyBoard::DateOfUnixSeconds(c.unixSeconds), c.date);
        DailyBoard::SetClock([s = c.unixSeconds] { return s; });
        EXPECT_EQ(DailyBoard::TodayUtc(), c.date);
        EXPECT_EQ(DailyBoard::DateText(c.date), c.text);
        EXPECT_EQ(DailyBoard::BestKey(c.date), c.key);
    }
    DailyBoard::RestoreState(saved);
}

/// 2027-01-03 12:00 UTC, and the next day.
constexpr int64_t kJan3 = 1798934400 + 43200;
constexpr int64_t kJan4 = kJan3 + 86400;

class DailyBoardSceneTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override {
        DailyBoard::SetClock([this] { return now; });
        LoadGame();
        RunFor(0.6f);  // past the start delay
    }

    GameOverPanel& over() { return *GameOverPanel::Instance(); }
    GamePausePanel& pause() { return *GamePausePanel::Instance(); }

    /// The bricks of the board: column, row, and count and colour, in the order they lie in.
    std::vector<std::tuple<float, float, int>> Layout() {
        std::vector<std::tuple<float, float, int>> out;
        for (BrickController* b : Bricks())
            out.emplace_back(b->transform()->position().x, b->transform()->position().y,
                             b->CollisionMax() * 100 + b->OriginalColorId());
        return out;
    }
    void OpenPause() {
        ClickOn("PauseButton");
        ASSERT_TRUE(Shown(pause()));
        RunFor(0.6f);
    }
    /// The game ends with `score` as the board ends it: the game-over panel shows it.
    void EndGameWith(int score) {
        ScorePanelController::SetCurScore(score);
        board().SetIsGamePause(true);
        ASSERT_TRUE(BoardPanelHooks::showGameOverPanel);
        BoardPanelHooks::showGameOverPanel();
        RunFor(0.6f);
        ASSERT_TRUE(Shown(over()));
    }
    std::string BarBest() { return Widget("BestScore")->GetComponent<eng::Text>()->text; }
    std::string FinalBest() { return Widget("FinalBest")->GetComponent<eng::Text>()->text; }

    int64_t now = kJan3;
};

TEST_F(DailyBoardSceneTest, EachPanelsDailyButtonStartsTodaysBoardWhateverCameBefore) {
    ASSERT_FALSE(DailyBoard::Active());
    // One board from the pause panel's button after a shot of a normal game...
    ShootAt(LaunchPoint() + eng::Vector3(1, 4, 0));
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    OpenPause();
    ClickOn("PauseDailyButton");
    EXPECT_FALSE(Shown(pause()));
    EXPECT_TRUE(DailyBoard::Active());
    EXPECT_EQ(DailyBoard::Date(), (DailyDate{2027, 1, 3}));
    EXPECT_EQ(board().CurLevel(), 1);
    EXPECT_EQ(ScorePanelController::CurScore(), 0);
    const auto first = Layout();
    ASSERT_FALSE(first.empty());

    // ... is the board that the game-over panel's button starts after another game.
    GameOverPanel::Instance()->OnRestartButtonClick();
    EXPECT_FALSE(DailyBoard::Active()) << "Restart starts a normal game";
    RunFor(0.6f);
    ShootAt(LaunchPoint() + eng::Vector3(-2, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 30));
    EndGameWith(5);
    ClickOn("GameOverDailyButton");
    EXPECT_FALSE(Shown(over()));
    EXPECT_TRUE(DailyBoard::Active());
    EXPECT_EQ(Layout(), first);
    RunFor(0.6f);
    EXPECT_TRUE(BoardOpen()) << "the daily game takes aim after its start delay";

    // Another day, another board.
    now = kJan4;
    OpenPause();
    ClickOn("PauseDailyButton");
    EXPECT_EQ(DailyBoard::Date(), (DailyDate{2027, 1, 4}));
    EXPECT_NE(Layout(), first);
}

TEST_F(DailyBoardSceneTest, ADailyBestIsKeptPerDayAndApartFromTheNormalBest) {
    eng::PlayerPrefs::SetInt(DataSaveManager::BestScore, 500);
    OpenPause();
    ClickOn("PauseDailyButton");
    RunFor(0.6f);
    EXPECT_EQ(BarBest(), "0") << "the score bar shows the day's best";

    // A daily score above the normal best raises only the day's best.
    EndGameWith(700);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("DailyBest-20270103", -1), 700);
    EXPECT_EQ(DataSaveManager::GetBestScore(), 500);
    EXPECT_EQ(FinalBest(), "700");
    EXPECT_EQ(BarBest(), "700");

    // A lower one on the same day keeps it; the next day has a best of its own.
    ClickOn("GameOverDailyButton");
    RunFor(0.6f);
    EndGameWith(40);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("DailyBest-20270103", -1), 700);
    EXPECT_EQ(FinalBest(), "700");
    now = kJan4;
    ClickOn("GameOverDailyButton");
    RunFor(0.6f);
    EXPECT_EQ(BarBest(), "0");
    EndGameWith(30);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("DailyBest-20270104", -1), 30);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("DailyBest-20270103", -1), 700);
    EXPECT_EQ(DataSaveManager::GetBestScore(), 500);

    // A normal game measures against the normal best and touches no daily key.
    ClickOn("GameOverRestartButton");
    RunFor(0.6f);
    EXPECT_FALSE(DailyBoard::Active());
    EXPECT_EQ(BarBest(), "500");
    EndGameWith(600);
    EXPECT_EQ(DataSaveManager::GetBestScore(), 600);
    EXPECT_EQ(FinalBest(), "600");
    EXPECT_EQ(eng::PlayerPrefs::GetInt("DailyBest-20270103", -1), 700);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("DailyBest-20270104", -1), 30);
}

TEST_F(DailyBoardSceneTest, ThePanelsNameTheDailyGameInBothLanguages) {
    OpenPause();
    EXPECT_FALSE(Shown("PauseDailyContent")) << "a normal game has no daily label";
    ClickOn("PauseDailyButton");
    RunFor(0.6f);
    OpenPause();
    struct Lang {
        LanguageType lang;
        const char* word;
        const char* button;
    };
    const Lang langs[] = {{LanguageType::EN, "Daily", "Daily"},
                          {LanguageType::SC, "每日挑战", "每日挑战"}};
    ASSERT_TRUE(Shown("PauseDailyContent"));
    for (const Lang& l : langs) {
        MultiLanguageManager::SetCurLang(l.lang);
        EXPECT_EQ(Widget("PauseDailyWord")->GetComponent<eng::Text>()->text, l.word);
        EXPECT_EQ(Widget("PauseDailyButtonLabel")->GetComponent<eng::Text>()->text, l.button);
    }
    EXPECT_EQ(Widget("PauseDailyDate")->GetComponent<eng::Text>()->text, "2027-01-03");
    ClickOn("ResumeButton");
    RunFor(0.7f);

    EndGameWith(12);
    ASSERT_TRUE(Shown("GameOverDailyContent"));
    for (const Lang& l : langs) {
        MultiLanguageManager::SetCurLang(l.lang);
        EXPECT_EQ(Widget("GameOverDailyWord")->GetComponent<eng::Text>()->text, l.word);
        EXPECT_EQ(Widget("GameOverDailyButtonLabel")->GetComponent<eng::Text>()->text, l.button);
    }
    EXPECT_EQ(Widget("GameOverDailyDate")->GetComponent<eng::Text>()->text, "2027-01-03");

    // The game that Restart starts is a normal one: no label.
    ClickOn("GameOverRestartButton");
    RunFor(0.6f);
    OpenPause();
    EXPECT_FALSE(Shown("PauseDailyContent"));
}

}  // namespace
