// The one way a player's inputs reach the board, and the recording of every game.
//
// Every input that changes a game (a shot's release direction, the >> button, the recall
// button, the pause panel's pause and Resume, a restart, a hint shown) reaches the board only
// through `BoardInput`: the pointer path of the board (a drag's release, and tap aiming's aim),
// the panels' and shot buttons' `BoardControl` entry points (>>, recall, tap aiming's Fire),
// the keys and pads (board/device_controls.h: a shot through `Shot`, hurry and recall through
// `BoardControl`, pause through the pause panel) and the replay player (game/replay_driver.h)
// call the same functions, so a recorded game and a played one go through the same code, and a
// shot aimed by taps, keys or a stick is recorded as the exact float bits it fires with, like a
// drag's.
//
// Steps. A game counts its world steps from its start (`eng::Time::fixedStepCount()` at the
// board's `Init`): step s is the s-th fixed step of 0.02 s of the game. The world moves only in
// fixed steps, so an input taken during a frame's updates acts from the next fixed step on,
// and that is the step recorded with it: a shot's first ball exists before that step and moves
// in it, a recall takes the balls out of the world before it; >> changes world steps a frame,
// never the world; the pause panel stops game time until its Resume; a restart ends the game.
// The seam applies a player's input at once. A player of a recording gives an input of step s
// in the board's update (`BrickManager::Update`, where a player's release is taken) of the
// frame whose fixed steps end at step s - 1: the seam holds the world at step s - 1 until then
// (`eng::Time::SetFixedStepLimit`, from the player's `NextInputStep`), so a long frame (30 Hz,
// a page shown again after a while) never steps the world past an input that is due. Every
// delay of the board counts world steps, so that is the same world whatever the frames are (a
// window's 60 Hz, hurried, or the headless check's).
//
// The viewer's pause. While a recording plays, the pause panel's pause (`Pause`) is the
// viewer's: it stops game time as for a player, and the recording is given nothing until the
// panel's Resume (`Continue`), which puts back the recorded game's own pause state; a recorded
// pause or Resume only ever changes that state, never the viewer's. So a pause at any moment,
// the step before a shot's included, leaves every input at its step.
//
// Recording. Each game is recorded into `Recording()` from its start: the game version, the
// data fingerprint (set once by the program, `SetDataFingerprint`), the seed, the kind, the hint
// flag, every input the board took with its step (a shot as the exact float bits it fires with;
// an input the board refuses, such as a shot while paused, is not recorded), and after each shot
// has ended (the move-down done) the board's checksum (`BoardChecksum`). At game over the final
// score and the step count are set and `onGameOver` is called with the finished recording; a
// restart starts a new recording. Recording happens per input and per shot, never per hit: a
// hit makes no heap call here. While a replay plays (`SetPlayer`) nothing is recorded, the
// board's pointer input and the recall button do nothing, and >> and the pause panel only
// change the pace.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "replay/replay.h"

class BrickManager;

/// What plays a recording into the board: asked in the board's update of every frame for the
/// inputs of the game's next step (it calls the `BoardInput::Apply...` functions), and told the
/// board's checksum after each shot and the end of the game.
class BoardInputPlayer {
  public:
    virtual ~BoardInputPlayer() = default;
    /// The inputs of game step `step` (1 = the first) and any earlier not given yet, through
    /// `BoardInput`.
    virtual void Step(std::uint64_t step) = 0;
    /// Shot `shotIndex` (0 = the first) has ended at `step` with the board's `checksum`.
    virtual void ShotEnded(std::uint32_t shotIndex, std::uint64_t step, std::uint64_t checksum) = 0;
    /// The game is over at `step`.
    virtual void GameOver(std::uint64_t step) = 0;
    /// A restart has taken the player off the board: it is asked for nothing more.
    virtual void Left() {}
    /// The game step of the next input it has to give (none: no more), which the world is held
    /// before (`eng::Time::SetFixedStepLimit`) until the player has given it.
    virtual std::optional<std::uint64_t> NextInputStep() const { return std::nullopt; }
};

struct BoardInput {
    // The player's inputs (the pointer path and the panels).
    /// A shot along (x, y) from the launch point; taken only while the board is open (not
    /// fired, not paused).
    static void Shot(float x, float y);
    static void Hurry();
    static void Recall();
    /// The pause panel's pause and its Resume (the board's input lock and the music); while a
    /// recording plays, the viewer's (see the file comment).
    static void Pause();
    static void Continue();
    /// A new game; with `clearAll` every ball and waiting extra ball is removed first. A game
    /// restarted this way is seeded with `SetNextGame`'s seed when one is set, else, while a
    /// daily board runs (ui/daily_board.h), with the day's seed as a daily game, otherwise with
    /// one derived from the last game's seed, so every game can be played again from its seed.
    static void Restart(bool clearAll);
    static void HintShown();

    // The inputs themselves, unrecorded: what the replay player gives before the step they
    // belong to. Each returns false (and changes nothing) when the board refuses it.
    /// Fires a shot along the exact direction; false when the board does not take it.
    static bool ApplyShot(replay::Direction direction);
    static bool ApplyHurry();
    static bool ApplyRecall();
    static void ApplyPause();
    static void ApplyContinue();

    // The board's side.
    /// A game has begun (`BrickManager::Init`): a new recording starts at the current step.
    static void GameStarted(BrickManager& board);
    /// The board's update (`BrickManager::Update`): a replay's inputs of the next step act now.
    static void FrameUpdate(BrickManager& board);
    /// Shot over and the board settled (or the game over, `gameOver`).
    static void ShotEnded(BrickManager& board, bool gameOver);
    /// The board's checksum: every brick (position and number) and circle (position) in
    /// child order, the ball total, the level, the waiting extra balls, the balls in flight
    /// (positions), the score and the launch point.
    static std::uint64_t BoardChecksum(const BrickManager& board);

    // The recording.
    static const replay::Replay& Recording();
    /// Steps of the current game so far.
    static std::uint64_t GameStep();
    static void SetDataFingerprint(std::uint64_t fingerprint);
    /// The seed, kind and date the next game started through `Restart` (or the first game,
    /// when set before the board's `Init`) is recorded with and, for a restart, seeded with.
    static void SetNextGame(std::uint32_t seed, replay::GameKind kind = replay::GameKind::Normal,
                            replay::UtcDate date = {});
    /// Called at each game over with the finished recording (not while a replay plays).
    static inline std::function<void(const replay::Replay&)> onGameOver;

    // Playing a recording.
    /// Installs the player that gives the inputs from now on (nullptr: the player's own again).
    static void SetPlayer(BoardInputPlayer* player);
    static bool Watching();
};
