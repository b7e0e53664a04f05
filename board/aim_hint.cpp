#include "board/aim_hint.h"

#include "board/aim_choice.h"
#include "board/board_input.h"
#include "board/brick_manager.h"
#include "board/draw_balls_in_line.h"
#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "ui/button_ghosts.h"

namespace {
/// The board waits for the player's shot: not fired, not paused, and no replay plays (whose
/// shots are the recording's, so the hint would show nothing the viewer can use, and must
/// never be recorded).
bool WaitsForShot(const BrickManager* board) {
    return board && !board->IsFired() && !board->IsGamePause() && !BoardInput::Watching();
}
}  // namespace

uint32_t AimHint::HintSeed(const BrickManager& board) {
    return static_cast<uint32_t>(board.CurLevel());
}

void AimHint::OnHintButtonClick() {
    BrickManager* board = BrickManager::Instance();
    eng::GameObject* marker = BrickManager::FakeBall();
    if (!WaitsForShot(board) || !marker) return;
    eng::RandomStream rng(HintSeed(*board));
    const eng::Vector3 start = marker->transform()->position();
    target_ = aim_choice::ChooseTarget(*board, rng);
    direction_ = aim_choice::DirectionTowards(start, target_);
    // A target on the launch point has no direction: the board's own default, straight up.
    if (direction_ == eng::Vector3::zero()) direction_ = eng::Vector3::up();
    if (DrawBallsInLine* line = hintLine.get()) line->DrawLine(start, direction_);
    board->MarkHintUsed();
    BoardInput::HintShown();
    shown_ = true;
    shownLevel_ = board->CurLevel();
}

void AimHint::Hide() {
    if (DrawBallsInLine* line = hintLine.get()) line->Clear();
    shown_ = false;
}

void AimHint::Refresh() {
    BrickManager* board = BrickManager::Instance();
    const bool open = WaitsForShot(board);
    // Its spot keeps a press for a moment after it hides (ui/button_ghosts.h).
    ButtonGhosts::Show(hintButton.get(), open);
    // A fired shot, a new round or a new game (which clears the board's record of the hint)
    // takes the line away.
    if (shown_ && (!board || board->IsFired() || board->CurLevel() != shownLevel_ ||
                   !board->HintUsedThisGame()))
        Hide();
}

void AimHint::Awake() {
    Refresh();
}

void AimHint::LateUpdate() {
    Refresh();
}

BB_REGISTER_TYPES(RegisterAimHint) {
    eng::Registry::Component<AimHint>("AimHint")
        .Field("hintButton", &AimHint::hintButton)
        .Field("hintLine", &AimHint::hintLine)
        .Method("OnHintButtonClick", &AimHint::OnHintButtonClick);
}
