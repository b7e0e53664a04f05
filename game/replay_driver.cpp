/*
 * Plays a recorded game back into the live board and decides whether it came out the same.
 * CheckReplay starts a headless engine with the recorded seed, installs a ReplayPlayer in the
 * board's input seam and ticks until that player has finished or diverged. The player works from
 * two sides: Step feeds it world steps, at which it applies the events that are due, while
 * ShotEnded and GameOver bring it the outcomes to compare with the recording. Whichever comparison
 * fails first sets the verdict and its message, and everything after it is ignored.
 */
#include "game/replay_driver.h"

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <utility>

#include "board/brick_manager.h"
#include "engine/assets/data.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "ui/board_panel_hooks.h"
#include "ui/score_panel_controller.h"

namespace game {

namespace {

/// Seconds of play a replay may go on past its recorded end before it counts as diverged.
constexpr std::uint64_t kGraceSteps = 50 * 60;

std::string Hex(std::uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

/// Keeps `player` installed in the board's input seam for the life of the guard.
class PlayerGuard {
  public:
    // The destructor clears the seam rather than restoring an earlier player, so these guards do
    // not nest.
    explicit PlayerGuard(BoardInputPlayer* player) { BoardInput::SetPlayer(player); }
    ~PlayerGuard() { BoardInput::SetPlayer(nullptr); }
    PlayerGuard(const PlayerGuard&) = delete;
    PlayerGuard& operator=(const PlayerGuard&) = delete;
};

/// Keeps the game-over panel's hook away for the life of the guard (the headless check shows
/// no panel), chaining to what was there.
class OverWatch {
  public:
    // The hook captures this, so the object must stay where it is until the destructor puts the
    // previous hook back; hence no copies.
    OverWatch() : previous_(BoardPanelHooks::showGameOverPanel) {
        BoardPanelHooks::showGameOverPanel = [this] {
            over = true;
            if (previous_) previous_();
        };
    }
    ~OverWatch() { BoardPanelHooks::showGameOverPanel = previous_; }
    OverWatch(const OverWatch&) = delete;
    OverWatch& operator=(const OverWatch&) = delete;
    bool over = false;

  private:
    std::function<void()> previous_;
};

}  // namespace

ReplayPlayer::ReplayPlayer(replay::Replay replay) : replay_(std::move(replay)) {
    const std::uint32_t shots = replay_.ShotCount();
    // A separate flag marks which shots have a checksum, since 0 is also a possible recorded
    // value. Checksum events for shots past the count are dropped, and of two for one shot the
    // later wins.
    checksums_.assign(shots, 0);
    hasChecksum_.assign(shots, false);
    played_.reserve(shots);
    for (const replay::Event& e : replay_.events)
        if (e.kind == replay::EventKind::Checksum && e.shotIndex < shots) {
            checksums_[e.shotIndex] = e.checksum;
            hasChecksum_[e.shotIndex] = true;
        }
}

// Keeps only the first reason, because later differences usually follow from it.
void ReplayPlayer::Diverge(std::string why) {
    if (diverged_) return;
    diverged_ = true;
    message_ = std::move(why);
}

// Applies every event due at or before this step, in recorded order, so several events on one step
// all take effect in the same call.
void ReplayPlayer::Step(std::uint64_t step) {
    if (diverged_ || finished_) return;
    while (next_ < replay_.events.size() && replay_.events[next_].step <= step) {
        // The index moves on before the event is applied, so an input the board refuses still
        // counts as consumed.
        const replay::Event& e = replay_.events[next_++];
        switch (e.kind) {
            case replay::EventKind::Shot:
                // Counted before the attempt so that messages number shots from 1, and a refused
                // first shot reads "shot 1".
                ++shots_;
                if (!BoardInput::ApplyShot(e.direction)) {
                    Diverge("replay diverged at shot " + std::to_string(shots_) +
                            ": the board was not open for it at step " + std::to_string(e.step));
                    return;
                }
                break;
            case replay::EventKind::Hurry:
                BoardInput::ApplyHurry();
                break;
            case replay::EventKind::Recall:
                if (!BoardInput::ApplyRecall()) {
                    Diverge("replay diverged at shot " + std::to_string(shots_) +
                            ": no ball to recall at step " + std::to_string(e.step));
                    return;
                }
                break;
            case replay::EventKind::Pause:
                BoardInput::ApplyPause();
                break;
            case replay::EventKind::Continue:
                BoardInput::ApplyContinue();
                break;
            case replay::EventKind::Restart:
                // The recorded game ended here with a new game.
                finished_ = true;
                return;
            case replay::EventKind::HintShown:
            case replay::EventKind::Checksum:
                break;
        }
    }
    // Stops a replay whose game never ends: recorded at 1000 steps, it diverges at step 4001.
    if (step > replay_.stepCount + kGraceSteps)
        Diverge("replay diverged after shot " + std::to_string(shots_) + ": no game over by step " +
                std::to_string(step) + " (recorded at step " + std::to_string(replay_.stepCount) +
                ")");
}

// Looks ahead without consuming: with a checksum at step 100 and then a shot at step 130, the
// answer is 130.
std::optional<std::uint64_t> ReplayPlayer::NextInputStep() const {
    if (diverged_ || finished_) return std::nullopt;
    for (std::size_t i = next_; i < replay_.events.size(); ++i) {
        const replay::EventKind kind = replay_.events[i].kind;
        if (kind != replay::EventKind::Checksum && kind != replay::EventKind::HintShown)
            return replay_.events[i].step;
    }
    return std::nullopt;
}

void ReplayPlayer::ShotEnded(std::uint32_t shotIndex, std::uint64_t step, std::uint64_t checksum) {
    (void)step;
    if (diverged_ || finished_) return;
    ++shotsChecked_;
    // Stored before the comparison, so the list of a diverged replay ends with the shot that
    // differed.
    played_.push_back(checksum);
    // A shot the recording has no checksum for passes unchecked.
    if (shotIndex >= checksums_.size() || !hasChecksum_[shotIndex]) return;
    if (checksums_[shotIndex] == checksum) return;
    Diverge("replay diverged at shot " + std::to_string(shotIndex + 1) +
            ": board checksum expected " + Hex(checksums_[shotIndex]) + ", got " + Hex(checksum) +
            " (score now " + std::to_string(ScorePanelController::CurScore()) + ")");
}

void ReplayPlayer::GameOver(std::uint64_t step) {
    if (diverged_ || finished_) return;
    const auto score = static_cast<std::uint64_t>(ScorePanelController::CurScore());
    // Any event left over counts here, even a checksum or a hint, so all must have been consumed
    // by Step beforehand.
    if (next_ < replay_.events.size() || shots_ != replay_.ShotCount())
        Diverge("replay diverged at shot " + std::to_string(shots_) + ": game over at step " +
                std::to_string(step) + " with " + std::to_string(replay_.ShotCount() - shots_) +
                " recorded shots left");
    else if (score != replay_.finalScore)
        Diverge("replay diverged at the end: final score expected " +
                std::to_string(replay_.finalScore) + ", got " + std::to_string(score));
    else if (step != replay_.stepCount)
        Diverge("replay diverged at the end: game over at step " + std::to_string(step) +
                ", recorded at step " + std::to_string(replay_.stepCount));
    // Set after a mismatch too, so finished() alone does not mean success; diverged() has to be
    // asked as well.
    finished_ = true;
}

ReplayCheck CheckReplay(const replay::Replay& recorded, const AutoplayOptions& options) {
    ReplayCheck check;
    GameResult& r = check.result;
    r.seed = recorded.seed;
    eng::Engine::Options eo;
    eo.headless = true;
    eo.seed = recorded.seed;
    eo.dataPath = options.dataPath;
    eng::Engine engine(eo);
    OverWatch watch;
    ReplayPlayer player(recorded);
    // Set before the scene loads, as the game run in a window also does.
    BoardInput::SetNextGame(recorded.seed, recorded.kind, recorded.date);
    engine.LoadSceneNow("game");
    // Declared after the player, so it is destroyed first and the seam never holds a dangling
    // pointer, even when the throw below unwinds.
    PlayerGuard guard(&player);
    BrickManager* board = BrickManager::Instance();
    if (!board)
        throw eng::DataError(eng::DataLibrary::LoadSceneFile("game").file, "objects",
                             "no object has a BrickManager");
    const float dt = options.frameStep > 0 ? options.frameStep : 1.0f / 60.0f;
    // The autoplay's frames: the same frame step, so even what still counts frames matches.
    while (!player.finished() && !player.diverged()) {
        engine.Tick(dt);
        ++r.frames;
    }
    r.gameOver = watch.over;
    // The number of recorded shots, which after a divergence can be more than were played.
    r.rounds = static_cast<int>(player.recorded().ShotCount());
    r.score = ScorePanelController::CurScore();
    r.level = board->CurLevel();
    r.balls = board->CurBallNumber();
    r.gameSeconds = eng::Time::timeAsDouble();
    r.finalBoard = RenderBoard(*board);
    check.ok = !player.diverged();
    check.message = player.message();
    check.shotChecksums = player.playedChecksums();
    return check;
}

std::string ShotLine(std::uint32_t shotIndex, std::uint64_t checksum) {
    return "shot " + std::to_string(shotIndex + 1) + ": board checksum " + Hex(checksum) + "\n";
}

}  // namespace game
