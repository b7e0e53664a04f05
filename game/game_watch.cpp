#include "game/game_watch.h"

#include <system_error>
#include <utility>

#include "board/board_input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "ui/board_control.h"
#include "ui/daily_board.h"
#include "ui/score_panel_controller.h"

namespace game {

namespace {
GameWatch* current = nullptr;
}  // namespace

/// The replay player that also keeps the world's pace while the replay runs to its end.
class GameWatch::Player : public ReplayPlayer {
  public:
    Player(GameWatch& owner, replay::Replay recording)
        : ReplayPlayer(std::move(recording)), owner_(owner) {}

    void Step(std::uint64_t step) override {
        ReplayPlayer::Step(step);
        if (!owner_.skipping_) return;
        // A replay that diverged gives no more inputs and would never reach its end.
        if (diverged())
            owner_.Ended();
        else
            eng::Time::SetWorldSteps(kSkipWorldSteps);
    }
    void GameOver(std::uint64_t step) override {
        ReplayPlayer::GameOver(step);
        owner_.Ended();
    }
    void Left() override { owner_.Ended(); }

  private:
    GameWatch& owner_;
};

GameWatch::GameWatch(std::filesystem::path replayFolder) : folder_(std::move(replayFolder)) {
    current = this;
    BoardControl::InstallWatch({
        .watching = [] { return Watching(); },
        .hasLastGame = [] { return current && current->HasLastGame(); },
        .watchLastGame =
            [] {
                if (current) current->WatchLastGame();
            },
        .hasBestGame = [] { return current && current->HasBestGame(); },
        .watchBestGame =
            [] {
                if (current) current->WatchBestGame();
            },
        .canSkip = [] { return current && current->CanSkip(); },
        .skipToEnd =
            [] {
                if (current) current->SkipToEnd();
            },
    });
}

GameWatch::~GameWatch() {
    if (current != this) return;
    current = nullptr;
    BoardControl::InstallWatch({});
    if (player_ && Watching()) BoardInput::SetPlayer(nullptr);
    if (skipping_) eng::Time::SetWorldSteps(1);
}

void GameWatch::KeepFinished(const replay::Replay& recording) {
    last_ = recording;
}

bool GameWatch::HasBestGame() {
    const std::filesystem::path file = folder_ / "best.bbr";
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    if (ec) {
        best_.reset();
        bestTime_.reset();
        return false;
    }
    if (bestTime_ && *bestTime_ == time) return best_.has_value();
    bestTime_ = time;
    replay::ReplayDecodeResult read = replay::ReadReplayFile(file.string());
    if (!read.ok()) {
        eng::Debug::LogWarning("The best game " + file.string() +
                               " cannot be watched: " + read.message);
        best_.reset();
        return false;
    }
    best_ = std::move(*read.replay);
    return true;
}

void GameWatch::Watch(const replay::Replay& recording) {
    Ended();
    BoardInput::SetNextGame(recording.seed, recording.kind, recording.date);
    // A game begins on an open board, as a program's first game does (a recording may take
    // its first shot at once); the game-over pause would hold it for the start delay.
    BoardInput::ApplyContinue();
    // The restart leaves any replay on the board; the new one is installed after it. The new
    // game's start already counts as watching: its score reset stores nothing.
    starting_ = true;
    BoardInput::Restart(true);
    starting_ = false;
    WatchFromTheStart(recording);
}

void GameWatch::WatchFromTheStart(const replay::Replay& recording) {
    player_ = std::make_unique<Player>(*this, recording);
    BoardInput::SetPlayer(player_.get());
    // The panels name the kind of the game played back (a daily game's date) and show the
    // best of that kind, which watching never raises.
    const bool daily = recording.kind == replay::GameKind::Daily;
    DailyBoard::Mark(daily,
                     DailyDate{recording.date.year, recording.date.month, recording.date.day});
    if (ScorePanelController* bar = ScorePanelController::Instance()) bar->UpdateScores();
}

void GameWatch::WatchLastGame() {
    if (last_) Watch(*last_);
}

void GameWatch::WatchBestGame() {
    if (HasBestGame()) Watch(*best_);
}

bool GameWatch::Watching() {
    return BoardInput::Watching() || (current && current->starting_);
}

bool GameWatch::CanSkip() const {
    return player_ && Watching() && !skipping_ && !player_->finished() && !player_->diverged();
}

void GameWatch::SkipToEnd() {
    if (!CanSkip()) return;
    skipping_ = true;
    eng::Time::SetWorldSteps(kSkipWorldSteps);
}

void GameWatch::Ended() {
    if (!skipping_) return;
    skipping_ = false;
    eng::Time::SetWorldSteps(1);
}

}  // namespace game
