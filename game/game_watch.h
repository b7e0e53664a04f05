// Watching recorded games from the panels: the game that just ended and the best normal game.
//
// `GameWatch` keeps the finished recording of the player's last game (`KeepFinished`, called
// from `BoardInput::onGameOver`) in memory and reads the best normal game from `best.bbr` of
// the replay folder (replay/replay_store.h). While it lives it installs the panels' watch entry
// points (`BoardControl::InstallWatch`, ui/board_control.h) and removes them when it goes.
//
// Watching a game seeds the next game with the recording's seed, kind and date
// (`BoardInput::SetNextGame`), restarts the board with every ball removed and installs a
// `ReplayPlayer` of the recording, so the board plays it again from its start through the same
// input seam a player's game takes. While it plays nothing is recorded (so it is never kept as
// a new game), no stored score changes (the score bar and the game-over panel show the replay's
// score without storing it, and raise no best), and the panels show the replay's kind of game
// (`DailyBoard::Mark`: a daily game's label and date, and the best of that kind). Skip runs the
// world `kSkipWorldSteps` steps a frame until the replay's game over (or until it diverges),
// drawing once a frame. A best file that cannot be read costs one warning line per file change, and
// the best game then reads as absent. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "game/replay_driver.h"
#include "replay/replay.h"

namespace game {

class GameWatch {
  public:
    /// World steps a frame while a replay runs to its end.
    static constexpr int kSkipWorldSteps = 200;

    /// Watches the games of `replayFolder` (its `best.bbr`) and installs the panels' entry
    /// points.
    explicit GameWatch(std::filesystem::path replayFolder);
    ~GameWatch();
    GameWatch(const GameWatch&) = delete;
    GameWatch& operator=(const GameWatch&) = delete;

    /// The player's game that has just ended, kept for the Watch button.
    void KeepFinished(const replay::Replay& recording);
    bool HasLastGame() const { return last_.has_value(); }
    /// Reads `best.bbr` when it changed since the last look: true when it is there and readable.
    bool HasBestGame();

    /// Plays `recording` on the board from its start (see the file comment).
    void Watch(const replay::Replay& recording);
    /// Plays `recording` on a board whose game has just begun with its seed (`--replay`).
    void WatchFromTheStart(const replay::Replay& recording);
    void WatchLastGame();
    void WatchBestGame();
    /// A replay is on the board (playing, or ended and not left).
    static bool Watching();
    bool CanSkip() const;
    void SkipToEnd();
    bool Skipping() const { return skipping_; }
    /// The player of the replay being watched (null before the first).
    const ReplayPlayer* player() const { return player_.get(); }

  private:
    class Player;
    friend class Player;
    void Ended();

    std::filesystem::path folder_;
    std::optional<replay::Replay> last_;
    std::optional<replay::Replay> best_;
    std::optional<std::filesystem::file_time_type> bestTime_;
    std::unique_ptr<ReplayPlayer> player_;
    bool skipping_ = false;
    /// The restart that begins a replay runs.
    bool starting_ = false;
};

}  // namespace game
