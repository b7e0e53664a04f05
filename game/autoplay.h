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
// executable opens the run's own (game/autoplay_settings.h), so bot games never touch a
// player's scores.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "replay/replay.h"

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
    /// Wall-clock pace of the frames: 0 plays as fast as it can; p > 0 gives every frame of
    /// `frameStep` game seconds `frameStep / p` seconds of wall time (1: real time, a game lasts
    /// as long as in a window; 2: twice as fast). Pacing only waits: boards, scores and results
    /// are the same at every pace.
    double pace = 0;
    /// The wall clock in seconds and the wait that pacing uses; unset: the steady clock and a
    /// sleep of the calling thread (tests install their own).
    std::function<double()> wallClock;
    std::function<void(double seconds)> sleepFor;
    /// Called once the game scene of each game is loaded, before its first frame (tests add
    /// objects of their own there).
    std::function<void(eng::Engine&)> onGameStart;
    /// Called with each game's recording once the game is over (game `game`, 1 = the first):
    /// `--record` writes it.
    std::function<void(int game, const replay::Replay&)> onRecorded;
    /// The date of today's board when the first game (the one of `seed`) is it (`--daily`):
    /// that game is recorded as a daily game of the date; the games after it are normal ones.
    std::optional<replay::UtcDate> daily;
};

/// The `--pace` value: a decimal number above 0 and at most 1000 (digits with at most one
/// point, such as 1, 2 or 0.5; no sign, exponent or space); nullopt otherwise.
std::optional<double> ParsePace(const std::string& text);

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
    /// Each shot that ended: the fixed steps from its fire to the board's opening after it,
    /// and the board as text then.
    struct Shot {
        long long steps = 0;
        std::string board;
    };
    std::vector<Shot> shots;
    /// The game as recorded by the board's input seam, once it is over.
    std::optional<replay::Replay> recording;
};

/// The line `RunAutoplay` prints for game `game` (1 = the first): "game N seed S: score ...".
std::string GameLine(int game, const GameResult& r);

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

/// The bot of the window (`--autoplay` without `--headless`): an engine module that plays the
/// loaded game scene at the pace the host ticks it, through the same queued pointer input a
/// player gives. Before each shot it presses near its target, drags to it over `aimSeconds` of
/// real time, so the board draws the dotted aiming line as it does for a player, and releases.
/// After a game over it leaves the game-over panel up for `gameOverSeconds` and starts the next
/// game as the panel's Restart does, with the engine's random generator seeded with
/// `seed + i` for game i (the host seeds game 0 through the engine). After `games` games
/// (0: without end) it stops on the last game-over panel.
///
/// With `hurry` it speeds every shot up as a player does with the >> button: one step each
/// `thinkSeconds` while the board allows it (from 3 s into the shot: x2, then x3). With
/// `pauseAfterShots` N it opens the pause panel once, when the board first opens for aiming
/// after its Nth shot, as the pause button does, and closes it after `pauseSeconds` of real time
/// as the panel's Resume does. It logs each game's start and end and the pause panel's opening
/// and closing.
///
/// A key press or a pointer press (click or touch) that it did not queue itself hands the game
/// to the player: from that frame on the bot queues nothing and the game goes on as it is. A
/// player's press during the bot's aim takes that aim over, as a press would; a key during it
/// lets the bot's press go where it is, so no press stays held by nobody. Pointer motion alone
/// hands nothing over: the bot waits with its release until the pointer is back on its aim.
class WindowAutoplay : public eng::EngineModule {
  public:
    struct Options {
        uint32_t seed = 1;
        int games = 0;
        float aimSeconds = 0.6f;
        /// Real time between the board opening for a shot and the bot's press.
        float thinkSeconds = 0.35f;
        float gameOverSeconds = 3.0f;
        bool hurry = false;
        /// -1: the bot never opens the pause panel.
        int pauseAfterShots = -1;
        float pauseSeconds = 2.0f;
    };
    /// Registers itself with `engine` (whose game scene is loaded) until destroyed.
    WindowAutoplay(eng::Engine& engine, Options options);
    ~WindowAutoplay() override;
    WindowAutoplay(const WindowAutoplay&) = delete;
    WindowAutoplay& operator=(const WindowAutoplay&) = delete;

    void EndFrame() override;

    /// True until the player takes over or the last game is over.
    bool playing() const { return state_ != State::HandedOver && state_ != State::Finished; }
    bool handedOver() const { return state_ == State::HandedOver; }
    /// Shots the board took from the bot, and games begun (the first counts from the start).
    int shots() const { return shots_; }
    int gamesStarted() const { return gamesStarted_; }

  private:
    enum class State { Waiting, Aiming, Released, InShot, Paused, GameOver, HandedOver, Finished };
    bool PlayerPressed() const;

    eng::Engine& engine_;
    Options options_;
    State state_ = State::Waiting;
    float timer_ = 0;
    eng::Vector2 from_{}, to_{}, last_{};
    eng::RandomStream rng_;
    uint64_t ownPresses_ = 0;
    int shots_ = 0, gamesStarted_ = 1, refusals_ = 0;
    bool pausedOnce_ = false;
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace game
