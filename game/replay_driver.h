// Playing recorded games back: the player that gives a replay's inputs to the board through
// its input seam (board/board_input.h) at their world steps and checks the board's checksum
// after every shot, and the headless check of a whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board_input.h"
#include "game/autoplay.h"
#include "replay/replay.h"

namespace game {

/// Gives `replay`'s inputs to the board while it is installed (`BoardInput::SetPlayer`) and
/// compares every shot's checksum with the recorded one. The first difference (a checksum, a
/// shot the board does not take, the final score or step count) makes it `diverged()`, with a
/// one-line `message()` ("replay diverged at shot N: ..."); it then gives no more inputs.
class ReplayPlayer : public BoardInputPlayer {
  public:
    explicit ReplayPlayer(replay::Replay replay);

    void Step(std::uint64_t step) override;
    void ShotEnded(std::uint32_t shotIndex, std::uint64_t step, std::uint64_t checksum) override;
    void GameOver(std::uint64_t step) override;
    /// The step of the next recorded input (a shot, hurry, recall, pause, Resume or the
    /// restart that ends the recording); none once diverged or finished.
    std::optional<std::uint64_t> NextInputStep() const override;

    const replay::Replay& recorded() const { return replay_; }
    bool diverged() const { return diverged_; }
    /// The game has ended as recorded: game over, or the recorded restart reached.
    bool finished() const { return finished_; }
    const std::string& message() const { return message_; }
    std::uint32_t shotsChecked() const { return shotsChecked_; }
    /// The board's checksum after each shot as played back, in shot order (the shots checked
    /// so far; room for every recorded shot is taken up front, so a shot makes no heap call).
    const std::vector<std::uint64_t>& playedChecksums() const { return played_; }

  private:
    void Diverge(std::string why);

    replay::Replay replay_;
    /// The recorded checksum of each shot, by shot index.
    std::vector<std::uint64_t> checksums_;
    std::vector<bool> hasChecksum_;
    std::vector<std::uint64_t> played_;
    std::size_t next_ = 0;
    std::uint32_t shots_ = 0, shotsChecked_ = 0;
    bool diverged_ = false, finished_ = false;
    std::string message_;
};

struct ReplayCheck {
    bool ok = false;
    /// Why not (one line), when not `ok`.
    std::string message;
    /// The game as played back: the same numbers the autoplay gives for a game.
    GameResult result;
    /// The board's checksum after each shot as played back (`ReplayPlayer::playedChecksums`).
    std::vector<std::uint64_t> shotChecksums;
};

/// One line for shot `shotIndex` (0 = the first) of a checked replay: "shot N: board checksum
/// X" with N counted from 1 and X as 16 hex digits, as `--headless --replay` prints it before
/// the game's line, the same in every build.
std::string ShotLine(std::uint32_t shotIndex, std::uint64_t checksum);

/// Plays `replay` in a fresh headless engine of its seed at full speed with the autoplay's
/// frame step and data folder (`options.frameStep`, `options.dataPath`), checking each shot.
ReplayCheck CheckReplay(const replay::Replay& replay, const AutoplayOptions& options);

}  // namespace game
