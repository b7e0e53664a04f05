/*
 * Takes the player's and a recording's inputs to the board and keeps the record of the game being
 * played. `Shot`, `Hurry` and `Recall` go through their `Apply...` counterparts and write an event
 * only if the board took the input; a recording's player calls the `Apply...` functions itself,
 * which write nothing. They share one `State` behind `S()`. `GameStarted` has to run before a
 * game's first input, because it sets the base that steps are counted from and empties the
 * recording. After that `FrameUpdate` feeds an installed player and limits how far the world may
 * step, and `ShotEnded` closes each shot and finally the game.
 */
#include "board/board_input.h"

#include <algorithm>
#include <utility>

#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/circle_bonus_controller.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "replay/board_hash.h"
#include "ui/daily_board.h"
#include "ui/score_panel_controller.h"

namespace {

struct NextGame {
    std::uint32_t seed = 0;
    replay::GameKind kind = replay::GameKind::Normal;
    replay::UtcDate date;
};

struct State {
    replay::Replay recording;
    long long base = 0;  // fixedStepCount() when the game began
    std::uint64_t fingerprint = 0;
    std::optional<NextGame> next;
    std::uint32_t lastSeed = 0;
    std::uint32_t shotsFired = 0, shotsEnded = 0;
    bool over = false;
    BoardInputPlayer* player = nullptr;
    /// The viewer's pause holds the player; `replayPaused` is the recorded game's own state.
    bool viewerPaused = false, replayPaused = false;
};

State& S() {
    static State s;
    return s;
}

// The step of the newest event, or 0 while there is none; writers use it as a floor so that event
// steps do not run backwards.
std::uint64_t LastStep() {
    const auto& events = S().recording.events;
    return events.empty() ? 0 : events.back().step;
}

/// The step at whose start an input taken now acts: the next fixed step of the game.
std::uint64_t NextStep() {
    return BoardInput::GameStep() + 1;
}

// Drops the event while a player is installed or once the game is over. A step below the last
// event's is raised to it: after an event at step 120, one given step 119 is written as 120.
void Record(replay::EventKind kind, std::uint64_t step) {
    State& s = S();
    if (s.player || s.over) return;
    s.recording.Add(std::max(step, LastStep()), kind);
}

/// splitmix64's output for `x`, low 32 bits: the seed of the game after one of seed `x`.
std::uint32_t NextSeed(std::uint32_t x) {
    // The unsigned arithmetic wraps modulo 2^64 by design. Changing a constant or a shift changes
    // every seed derived after it in a chain of restarts.
    std::uint64_t z = static_cast<std::uint64_t>(x) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

}  // namespace

std::uint64_t BoardInput::GameStep() {
    // With a base of 1000 and a world count of 1150 the game is at step 150, and an input taken
    // now is recorded at 151.
    const long long n = eng::Time::fixedStepCount() - S().base;
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

void BoardInput::Shot(float x, float y) {
    if (S().player) return;
    if (ApplyShot(replay::Direction::FromFloats(x, y))) {
        // The direction as it fires (a zero aim fires straight up).
        const eng::Vector3 d = BrickManager::Instance()->direction;
        S().recording.AddShot(std::max(NextStep(), LastStep()), d.x, d.y);
    }
}

// There is no check for a player here: the press still reaches the board, and `Record` is what
// keeps it out of the recording.
void BoardInput::Hurry() {
    // While a replay plays, >> only sets the pace (world steps a frame).
    if (ApplyHurry()) Record(replay::EventKind::Hurry, NextStep());
}

void BoardInput::Recall() {
    if (S().player) return;
    if (ApplyRecall()) Record(replay::EventKind::Recall, NextStep());
}

void BoardInput::Pause() {
    State& s = S();
    BrickManager* board = BrickManager::Instance();
    if (!board) return;
    // Only the first pause saves the board's state. A second press would save the viewer's own
    // pause as the recorded one, and Resume would then leave the board paused.
    if (s.player && !s.viewerPaused) {
        s.viewerPaused = true;
        s.replayPaused = board->IsGamePause();
    }
    board->SetIsGamePause(true);
    Record(replay::EventKind::Pause, NextStep());
}

void BoardInput::Continue() {
    State& s = S();
    BrickManager* board = BrickManager::Instance();
    if (!board) return;
    // Puts back the saved state, which `ApplyPause` and `ApplyContinue` may have changed
    // meanwhile; if the recorded game is itself paused, the board stays paused.
    if (s.player && s.viewerPaused) {
        s.viewerPaused = false;
        board->SetIsGamePause(s.replayPaused);
        return;
    }
    s.viewerPaused = false;
    board->SetIsGamePause(false);
    Record(replay::EventKind::Continue, NextStep());
}

void BoardInput::Restart(bool clearAll) {
    State& s = S();
    BrickManager* board = BrickManager::Instance();
    if (!board) return;
    // Comes before the player is detached and before the board restarts, so the event goes to the
    // game that is ending, and a watched one gets none.
    Record(replay::EventKind::Restart, NextStep());
    // A restart ends a replay being watched: the new game is the player's own.
    if (BoardInputPlayer* player = std::exchange(s.player, nullptr)) {
        s.viewerPaused = s.replayPaused = false;
        // Lifts the hold set for the old player's next input; otherwise the new game would stop at
        // that step.
        eng::Time::SetFixedStepLimit(-1);
        player->Left();
    }
    // A game set beforehand wins over the daily board, which wins over the derived seed. The
    // choice stays in `next` until `GameStarted` takes it, so the recorded seed is the one used
    // below.
    if (!s.next) {
        if (DailyBoard::Active()) {
            // The panels' Daily button: the day's board, the same for every player.
            const DailyDate d = DailyBoard::Date();
            s.next = NextGame{DailyBoard::Seed(d), replay::GameKind::Daily,
                              replay::UtcDate{d.year, d.month, d.day}};
        } else {
            s.next = NextGame{NextSeed(s.lastSeed), replay::GameKind::Normal, {}};
        }
    }
    // Seeding comes first, so that whatever the board draws while it restarts comes from the
    // recorded seed.
    eng::Random::InitState(s.next->seed);
    board->Restart(clearAll);
}

void BoardInput::HintShown() {
    State& s = S();
    // `Record` makes the same test, but the flag on the next line is set outside it.
    if (s.player || s.over) return;
    s.recording.hintUsed = true;
    Record(replay::EventKind::HintShown, NextStep());
}

bool BoardInput::ApplyShot(replay::Direction direction) {
    BrickManager* board = BrickManager::Instance();
    if (!board || board->isFired || board->isGamePause) return false;
    board->direction = eng::Vector3(direction.x(), direction.y(), 0);
    eng::GameObject* marker = BrickManager::FakeBall();
    // Counted before the balls are fired, so the shot is already open when `ShotEnded` looks for
    // one to close.
    ++S().shotsFired;
    board->FireBalls(board->curBallNumber,
                     marker ? marker->transform()->position() : eng::Vector3{});
    return true;
}

bool BoardInput::ApplyHurry() {
    BrickManager* board = BrickManager::Instance();
    if (!board || !board->CanHurry()) return false;
    board->HurryShot();
    return true;
}

bool BoardInput::ApplyRecall() {
    BrickManager* board = BrickManager::Instance();
    if (!board || !board->CanRecall()) return false;
    board->RecallBalls();
    return true;
}

void BoardInput::ApplyPause() {
    // Noted even under the viewer's pause, so that `Continue` can put it into effect later.
    S().replayPaused = true;
    if (S().player && S().viewerPaused) return;  // the viewer's pause stays
    if (BrickManager* board = BrickManager::Instance()) board->SetIsGamePause(true);
}

void BoardInput::ApplyContinue() {
    S().replayPaused = false;
    if (S().player && S().viewerPaused) return;
    if (BrickManager* board = BrickManager::Instance()) board->SetIsGamePause(false);
}

void BoardInput::GameStarted(BrickManager& board) {
    (void)board;
    State& s = S();
    s.base = eng::Time::fixedStepCount();
    s.shotsFired = s.shotsEnded = 0;
    s.over = false;
    NextGame next;
    // A game not started through `Restart` may have no choice waiting; it then takes the engine's
    // seed option, or 0 without an engine.
    if (s.next) {
        next = *s.next;
    } else if (eng::Engine* engine = eng::Engine::current()) {
        next.seed = engine->options().seed;
    }
    // Used once: the next restart chooses afresh, by default from `lastSeed`.
    s.next.reset();
    s.lastSeed = next.seed;
    replay::Replay& r = s.recording;
    r = replay::Replay{};
    r.gameVersion = std::string(replay::GameVersion());
    r.dataFingerprint = s.fingerprint;
    r.kind = next.kind;
    r.date = next.date;
    r.seed = next.seed;
    // A game's events fit in a few kilobytes: one allocation up front, none per shot.
    r.events.reserve(1024);
}

void BoardInput::FrameUpdate(BrickManager& board) {
    (void)board;
    State& s = S();
    BoardInputPlayer* player = s.player;
    if (!player) return;
    // The viewer's pause holds the recording (game time stands still under the panel).
    if (!s.viewerPaused) player->Step(NextStep());
    // The player may have left (a recorded restart, the end of the game).
    if (s.player != player) return;
    const std::optional<std::uint64_t> next = player->NextInputStep();
    // The limit is in world steps, one before the input: with base 1000 and an input at game step
    // 200 it is 1199. `NextStep` is then 200, the player gives the input, and the limit moves on;
    // -1 lifts it.
    eng::Time::SetFixedStepLimit(next ? s.base + static_cast<long long>(*next) - 1 : -1);
}

void BoardInput::ShotEnded(BrickManager& board, bool gameOver) {
    State& s = S();
    if (s.over) return;
    const std::uint64_t step = GameStep();
    // A call with no open shot adds no checksum but can still end the game below.
    if (s.shotsEnded < s.shotsFired) {
        const std::uint32_t index = s.shotsEnded++;
        const std::uint64_t checksum = BoardChecksum(board);
        if (s.player)
            s.player->ShotEnded(index, step, checksum);
        else
            s.recording.AddChecksum(std::max(step, LastStep()), index, checksum);
    }
    if (!gameOver) return;
    // Set before the callbacks, so an input arriving from inside them is no longer recorded.
    s.over = true;
    if (BoardInputPlayer* player = s.player) {
        player->GameOver(step);
        return;
    }
    // Clamped before the conversion, since a negative score would turn into a huge unsigned
    // number.
    s.recording.finalScore =
        static_cast<std::uint64_t>(std::max(0, ScorePanelController::CurScore()));
    s.recording.stepCount = std::max(step, LastStep());
    if (onGameOver) onGameOver(s.recording);
}

// The order and number of values fed in are part of the result, so any change here makes checksums
// of earlier recordings disagree.
std::uint64_t BoardInput::BoardChecksum(const BrickManager& board) {
    replay::BoardHash h;
    if (const eng::Transform* parent = board.brickParent.get()) {
        for (int i = 0; i < parent->childCount(); ++i) {
            const eng::Transform* child = parent->GetChild(i);
            eng::GameObject* go = child->gameObject();
            // An object already marked for destruction can still be a child; skipping it keeps the
            // sum independent of when it is removed.
            if (go->IsDestroyRequested()) continue;
            const eng::Vector3 p = child->position();
            if (const auto* brick = go->GetComponent<BrickController>()) {
                // The leading 1 or 2 keeps a brick and a circle at the same position apart.
                h.Int(1).Floats(p.x, p.y).Int(brick->CollisionMax()).Int(brick->CollisionCounter());
            } else if (go->GetComponent<CircleBonusController>()) {
                h.Int(2).Floats(p.x, p.y);
            }
        }
    }
    h.Int(board.CurBallNumber()).Int(board.CurLevel());
    h.Int(static_cast<std::int64_t>(BrickManager::addtiveBallList.size()));
    for (const auto& extra : BrickManager::addtiveBallList)
        if (const AddtiveBallController* b = extra.get()) {
            const eng::Vector3 p = b->transform()->position();
            h.Floats(p.x, p.y);
        }
    h.Int(static_cast<std::int64_t>(board.BallList().size()));
    for (const auto& ball : board.BallList())
        if (const BounceBallController* b = ball.get()) {
            const eng::Vector3 p = b->transform()->position();
            h.Floats(p.x, p.y);
        }
    h.Int(ScorePanelController::CurScore());
    if (eng::GameObject* marker = board.endPointBall.get()) {
        const eng::Vector3 p = marker->transform()->position();
        h.Floats(p.x, p.y);
    }
    return h.Value();
}

const replay::Replay& BoardInput::Recording() {
    return S().recording;
}

void BoardInput::SetDataFingerprint(std::uint64_t fingerprint) {
    // Kept for games still to start, and also written into the current recording, which may have
    // begun already.
    S().fingerprint = fingerprint;
    S().recording.dataFingerprint = fingerprint;
}

void BoardInput::SetNextGame(std::uint32_t seed, replay::GameKind kind, replay::UtcDate date) {
    S().next = NextGame{seed, kind, date};
}

void BoardInput::SetPlayer(BoardInputPlayer* player) {
    State& s = S();
    s.player = player;
    s.viewerPaused = s.replayPaused = false;
    // A new player sets its own hold at the board's next update; none holds nothing.
    eng::Time::SetFixedStepLimit(-1);
}

bool BoardInput::Watching() {
    return S().player != nullptr;
}
