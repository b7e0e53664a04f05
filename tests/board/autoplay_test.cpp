// Headless play: seeded games are reproducible, a short soak loses no ball, the watchdog
// reports a shot that does not end, and the board prints as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/autoplay.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;
using testsupport::QuietLog;

// Each test starts from these options and changes only the fields it is about, so the rest stay at
// their defaults.
game::AutoplayOptions Quiet() {
    game::AutoplayOptions o;
    o.out = nullptr;
    return o;
}

TEST_F(EngineTest, ASeededGameEndsTheSameWayEveryTime) {
    QuietLog quiet;
    game::AutoplayOptions o = Quiet();
    game::GameResult a = game::PlayGame(11, o);
    game::GameResult b = game::PlayGame(11, o);
    // A finished game with at least one round keeps the equalities below from passing on two games
    // that never got going.
    EXPECT_TRUE(a.gameOver);
    EXPECT_GT(a.rounds, 0);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.rounds, b.rounds);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.balls, b.balls);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.finalBoard, b.finalBoard);
    game::GameResult c = game::PlayGame(12, o);
    // The frame count is appended because two seeds could end on boards that print alike; the
    // check fails only if board and frames both match.
    EXPECT_NE(a.finalBoard + std::to_string(a.frames), c.finalBoard + std::to_string(c.frames));
}

TEST_F(EngineTest, ShortSoakOfSeededGamesLosesNoBall) {
    QuietLog quiet;
    game::AutoplayOptions o = Quiet();
    o.seed = 500;
    o.games = 3;
    std::vector<game::GameResult> results;
    EXPECT_EQ(game::RunAutoplay(o, &results), 0);
    ASSERT_EQ(results.size(), 3u);
    // The seed in each message lets a failing game be played again alone through PlayGame.
    for (const auto& r : results) {
        EXPECT_TRUE(r.gameOver) << "seed " << r.seed;
        EXPECT_FALSE(r.watchdogTripped) << "seed " << r.seed;
        EXPECT_EQ(r.escapedBalls, 0) << "seed " << r.seed;
        EXPECT_EQ(r.unreturnedBalls, 0) << "seed " << r.seed;
    }
}

TEST_F(EngineTest, TheWatchdogReportsAShotThatDoesNotEnd) {
    QuietLog quiet;
    game::AutoplayOptions o = Quiet();
    o.shotWatchdogSeconds = 0.05;  // shorter than any shot
    game::GameResult r = game::PlayGame(3, o);
    EXPECT_TRUE(r.watchdogTripped);
    EXPECT_FALSE(r.gameOver);
    // The limit trips during the first shot, so the count stays at 1 and the game stops without a
    // game over.
    EXPECT_EQ(r.rounds, 1);
    EXPECT_NE(game::RunAutoplay(o), 0);
}

TEST_F(EngineTest, TheBoardPrintsAsText) {
    QuietLog quiet;
    game::AutoplayOptions o = Quiet();
    o.maxRounds = 1;
    game::GameResult r = game::PlayGame(5, o);
    EXPECT_TRUE(r.roundLimitReached);
    const std::string& s = r.finalBoard;
    // The level starts at 1 and rises once with the single round. The ball count is left open,
    // since that round may have added balls.
    EXPECT_NE(s.find("level 2  balls "), std::string::npos) << s;
    EXPECT_NE(s.find("| y=4\n"), std::string::npos);
    EXPECT_NE(s.find("| y=-4\n"), std::string::npos);
    EXPECT_NE(s.find('^'), std::string::npos);
    // The exact count pins the layout: a line added to or dropped from the print fails here.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 13);
}

}  // namespace
