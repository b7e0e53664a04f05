// Headless play: a simple bot that plays whole games of the real game scene.
//
// The bot drives the game only through scripted pointer input at screen points, exactly as a
// player would: while the board is open for aiming it presses on a point near the lowest brick
// (with a little randomness), drags a few pixels and releases. Every game runs in a fresh
// headless engine seeded with its own seed, so a game is reproducible on its own: the same
// seed and frame step always give the same score, rounds and board.
//
// While a game runs, the bot watches every fired ball: one that leaves the walls counts as an
// escape, and a shot that has not ended after `shotWatchdogSeconds` of game time trips the
// watchdog and ends the game. Stored settings are whatever `eng::PlayerPrefs` has open: the
// executable opens a temporary file, so bot games never touch a player's scores.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class BrickManager;

namespace game {

struct AutoplayOptions {
    uint32_t seed = 1;
    int games = 1;
    /// Real (and game) seconds per frame.
    float frameStep = 1.0f / 60.0f;
    /// A shot, or a wait for the board to take aim again, longer than this (real time) trips
    /// the watchdog.
    double shotWatchdogSeconds = 300.0;
    /// A game still going after this many rounds is stopped (0: after 1000 rounds).
    int maxRounds = 0;
    /// Prints the board after every round.
    bool printBoard = false;
    /// Where board prints and result lines go; nullptr: nowhere.
    std::FILE* out = stdout;
    /// Data folder of every game's engine; empty: the installed data folder.
    std::string dataPath;
};

struct GameResult {
    uint32_t seed = 0;
    int score = 0;
    /// Shots fired.
    int rounds = 0;
    int level = 0;
    int balls = 0;
    bool gameOver = false;
    bool watchdogTripped = false;
    bool roundLimitReached = false;
    /// Ball positions seen outside the walls (0 in a sound game).
    int escapedBalls = 0;
    /// Fired balls that were not taken back when their shot ended (0 in a sound game).
    int unreturnedBalls = 0;
    double gameSeconds = 0;
    long long frames = 0;
    /// The board as text at the end of the game.
    std::string finalBoard;
};

/// The board as text: the level, balls and score, one line per row (brick numbers, "()" for a
/// bonus circle, "." for an empty cell) from y = 4 down to y = -4 (and y = -5 when a brick has
/// passed the bottom line), then the launch line with "^" under the launch point.
std::string RenderBoard(const BrickManager& board);

/// Plays one game with `seed` in a fresh headless engine (see the header comment).
GameResult PlayGame(uint32_t seed, const AutoplayOptions& options);

/// Plays `options.games` games with seeds `seed`, `seed + 1`, ... and prints one line per game
/// and a one-line summary. Returns 0 when every game ended soundly (game over, no watchdog,
/// no escaped or unreturned ball), else 1.
int RunAutoplay(const AutoplayOptions& options, std::vector<GameResult>* results = nullptr);

}  // namespace game
