/*
 * Works out which of four buttons show, from the board's state, after each frame's updates and
 * after a handled press. The click handlers keep no state: they pass the request to `BoardControl`
 * and call `Refresh`, so the buttons match the result without waiting for `LateUpdate`.
 */
#include "ui/shot_controls.h"

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "ui/board_control.h"
#include "ui/button_ghosts.h"
#include "ui/data_save_manager.h"

namespace {
void Show(eng::Component* c, bool shown) {
    ButtonGhosts::Show(c, shown);
}
}  // namespace

// Any speed other than 1 or 2 reads "x3", so a faster step would need its own case.
const char* ShotControls::HurryLabel(int speed) {
    switch (speed) {
        case 1:
            return ">>";
        case 2:
            return "x2";
        default:
            return "x3";
    }
}

void ShotControls::OnHurryButtonClick() {
    BoardControl::HurryShot();
    Refresh();
}

void ShotControls::OnRecallButtonClick() {
    BoardControl::RecallBalls();
    Refresh();
}

void ShotControls::OnFireButtonClick() {
    // Checked before the board is asked, so a refused press changes nothing.
    if (ButtonGhosts::LastPressWasGhost()) return;
    BoardControl::Fire();
    Refresh();
}

void ShotControls::Awake() {
    // A new scene has none of the last one's buttons under the thumb.
    ButtonGhosts::Clear();
    Refresh();
}

void ShotControls::LateUpdate() {
    Refresh();
}

void ShotControls::Refresh() {
    // Without a board nothing is in flight, so both stay hidden.
    bool flying = BoardControl::IsShotInFlight();
    bool hurry = flying && (BoardControl::ShotTime() >= BoardControl::kHurryAfterSeconds ||
                            BoardControl::Watching());
    Show(hurryButton.get(), hurry);
    // Skipped while the button is hidden; on the frame it appears, its label and pressable state
    // are set in this same pass.
    if (hurry) {
        if (eng::Button* b = hurryButton.get()) b->interactable = BoardControl::CanHurry();
        if (eng::Text* t = hurryLabel.get()) {
            const char* label = HurryLabel(BoardControl::ShotSpeed());
            if (t->text != label) t->text = label;
        }
    }
    Show(recallButton.get(), flying && BoardControl::CanRecall() && !BoardControl::Watching());
    Show(skipButton.get(), BoardControl::CanSkip());
    // Both conditions are read anew each time, so switching to drag aiming hides Fire even while
    // the board waits for a shot.
    Show(fireButton.get(), DataSaveManager::IsTapAiming() && BoardControl::CanFire());
}

void ShotControls::OnSkipButtonClick() {
    BoardControl::SkipToEnd();
    Refresh();
}

BB_REGISTER_TYPES(RegisterShotControls) {
    eng::Registry::Component<ShotControls>("ShotControls")
        .Field("hurryButton", &ShotControls::hurryButton)
        .Field("hurryLabel", &ShotControls::hurryLabel)
        .Field("skipButton", &ShotControls::skipButton)
        .Method("OnSkipButtonClick", &ShotControls::OnSkipButtonClick)
        .Field("recallButton", &ShotControls::recallButton)
        .Method("OnHurryButtonClick", &ShotControls::OnHurryButtonClick)
        .Method("OnRecallButtonClick", &ShotControls::OnRecallButtonClick)
        .Field("fireButton", &ShotControls::fireButton)
        .Method("OnFireButtonClick", &ShotControls::OnFireButtonClick);
}
