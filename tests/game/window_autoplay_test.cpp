// The window's bot, driven in a headless engine as the window drives it: one frame at a time,
// the player's keys and presses queued like the window's events. It aims through the pointer
// as a player does (the aiming line shows before each release), plays game after game with
// seeded boards, and hands the game over at the player's first key or press.
#include <gtest/gtest.h>

#include <string>

#include <algorithm>

#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "game/autoplay.h"
#include "support/game_scene_fixture.h"
#include "ui/board_control.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"

namespace {

/// The rows of a board print, without the launch line (a restart keeps the launch point).
std::string Rows(const std::string& board) {
    return board.substr(0, board.find("y=-4\n"));
}

/// True when the log holds a line that begins with `start`.
bool Logged(const eng::LogCapture& log, const std::string& start) {
    return std::any_of(
        log.entries().begin(), log.entries().end(),
        [&](const eng::LogCapture::Entry& e) { return e.line.rfind(start, 0) == 0; });
}

class WindowAutoplayTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override { LoadGame(); }
    uint64_t Presses() { return engine().input().pressesSampled(0); }
};

// Every shot is a press the board sees, held while the dotted line shows, for at least most of
// the aim time, and released on a frame after the line was drawn.
TEST_F(WindowAutoplayTest, EachShotIsAimedWithTheLineShowingBeforeTheRelease) {
    game::WindowAutoplay::Options o;
    o.aimSeconds = 0.5f;
    game::WindowAutoplay bot(engine(), o);
    const uint64_t pressesBefore = Presses();
    int aimedFrames = 0, shotsSeen = 0;
    bool wasFired = board().IsFired(), lineBeforeRelease = true;
    ASSERT_TRUE(RunUntil(
        [&] {
            const bool fired = board().IsFired();
            if (fired && !wasFired) {
                ++shotsSeen;
                // The frame before the shot showed the line for a press the board took.
                lineBeforeRelease = lineBeforeRelease && aimedFrames >= 25;
                aimedFrames = 0;
            } else if (!fired && Aiming() && engine().input().ButtonHeld(0)) {
                ++aimedFrames;
            }
            wasFired = fired;
            return shotsSeen == 3;
        },
        120));
    EXPECT_TRUE(lineBeforeRelease);
    EXPECT_EQ(bot.shots(), 3);
    EXPECT_TRUE(bot.playing());
    // One press a shot (none refused here), every one through the input queue.
    EXPECT_EQ(Presses() - pressesBefore, 3u);
}

// A key or a press that the bot did not queue hands the game over at once, whether the bot was
// waiting for the board or holding its aim; the bot then queues nothing more and no press is
// left held by nobody.
TEST_F(WindowAutoplayTest, APlayersKeyOrPressHandsTheGameOver) {
    struct HandOver {
        const char* name;
        bool key;
        bool duringAim;
    } cases[] = {
        {"key while waiting", true, false},
        {"key during the aim", true, true},
        {"click while waiting", false, false},
        {"click during the aim", false, true},
    };
    for (const HandOver& c : cases) {
        SCOPED_TRACE(c.name);
        LoadGame();
        game::WindowAutoplay bot(engine(), {});
        // Wait for the bot's first aim, or for the board to open before it.
        ASSERT_TRUE(RunUntil(
            [&] { return c.duringAim ? Aiming() && engine().input().ButtonHeld(0) : BoardOpen(); },
            20));
        const int shots = bot.shots();
        const eng::Vector2 spot = Screen(LaunchPoint() + eng::Vector3(1, 3, 0));
        if (c.key) {
            // A key the game does not bind (Space, the fire key, would also show the aim).
            engine().input().KeyDown("x");
            engine().input().KeyUp("x");
        } else {
            engine().input().PointerDown(spot);
        }
        Step(1);
        EXPECT_TRUE(bot.handedOver());
        EXPECT_FALSE(bot.playing());
        if (!c.key) {
            engine().input().PointerUp(spot);
            Step(1);
        }
        const uint64_t presses = Presses();
        // The shot a hand-over during the aim lets go (the bot's press or the player's) ends;
        // after it the board waits for the player.
        ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 60));
        Step(600);
        EXPECT_EQ(Presses(), presses);
        EXPECT_EQ(bot.shots(), shots);
        EXPECT_TRUE(BoardOpen());
        EXPECT_FALSE(engine().input().ButtonHeld(0));
        EXPECT_FALSE(Aiming());
    }
}

// With --games 2 the bot restarts from the game-over panel once, the second game's board drawn
// from the generator seeded with seed + 1, and stops on the second game-over panel.
TEST_F(WindowAutoplayTest, PlaysItsGamesSeededAndStopsOnTheLastGameOverPanel) {
    game::WindowAutoplay::Options o;
    o.seed = 8;
    o.games = 2;
    o.gameOverSeconds = 0.5f;
    o.thinkSeconds = 0.05f;
    o.aimSeconds = 0.1f;
    GameOverPanel* panel = scene().FindObjectOfType<GameOverPanel>(true);
    ASSERT_NE(panel, nullptr);
    // The first row that a game seeded with 9 starts with: what the restart must draw.
    eng::Random::InitState(9);
    board().Restart(false);
    const std::string secondStart = Rows(game::RenderBoard(board()));
    eng::Random::InitState(8);
    board().Restart(false);

    game::WindowAutoplay bot(engine(), o);
    std::string atRestart;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (bot.gamesStarted() == 2 && atRestart.empty())
                atRestart = Rows(game::RenderBoard(board()));
            return !bot.playing();
        },
        900));
    EXPECT_EQ(bot.gamesStarted(), 2);
    EXPECT_FALSE(bot.handedOver());
    EXPECT_EQ(atRestart, secondStart);
    EXPECT_TRUE(Shown(*panel));
    const uint64_t presses = Presses();
    Step(300);
    EXPECT_EQ(Presses(), presses);
    EXPECT_TRUE(Shown(*panel));
    EXPECT_TRUE(Logged(log, "autoplay: game 1 begins (seed 8)"));
    EXPECT_TRUE(Logged(log, "autoplay: game 1 is over (score "));
    EXPECT_TRUE(Logged(log, "autoplay: game 2 begins (seed 9)"));
    EXPECT_TRUE(Logged(log, "autoplay: game 2 is over (score "));
}

// With hurry the bot presses >> on a long shot until it runs at x3, and with a pause after one
// shot it opens the pause panel once, when the board next opens, keeps it up for its time with
// the game standing still, and plays on after Resume.
TEST_F(WindowAutoplayTest, HurriesLongShotsAndOpensThePausePanelOnce) {
    board().SetCurBallNumber(40);  // a shot long enough to be hurried
    game::WindowAutoplay::Options o;
    o.hurry = true;
    o.pauseAfterShots = 1;
    o.pauseSeconds = 1.0f;
    o.thinkSeconds = 0.1f;
    o.aimSeconds = 0.1f;
    GamePausePanel* pause = scene().FindObjectOfType<GamePausePanel>(true);
    ASSERT_NE(pause, nullptr);
    game::WindowAutoplay bot(engine(), o);
    int openings = 0, fastest = 1, shotsAtOpening = -1;
    bool wasShown = false, firedWhilePaused = false;
    float shownSeconds = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            fastest = std::max(fastest, BoardControl::ShotSpeed());
            const bool shown = Shown(*pause);
            if (shown && !wasShown) {
                ++openings;
                shotsAtOpening = bot.shots();
            }
            if (shown) {
                shownSeconds += eng::Time::unscaledDeltaTime();
                firedWhilePaused = firedWhilePaused || board().IsFired();
                EXPECT_EQ(eng::Time::timeScale(), 0.0f);
            }
            wasShown = shown;
            return bot.shots() == 3;
        },
        600));
    EXPECT_EQ(fastest, 3);
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(shotsAtOpening, 1);
    EXPECT_FALSE(firedWhilePaused);
    // Its time, then Resume's fade-out.
    EXPECT_GE(shownSeconds, 1.0f);
    EXPECT_LT(shownSeconds, 2.0f);
    EXPECT_TRUE(bot.playing());
    EXPECT_TRUE(Logged(log, "autoplay: opened the pause panel after 1 shot"));
    EXPECT_TRUE(Logged(log, "autoplay: closed the pause panel with Resume"));
}

}  // namespace
