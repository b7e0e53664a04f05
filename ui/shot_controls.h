// The buttons that hurry a shot, call its balls back and run a replay to its end.
//
// `ShotControls` sits on an interface object that stays active; its buttons are children
// it shows and hides after every frame's updates, from the board's state:
//   hurry   shown from `BoardControl::kHurryAfterSeconds` of game time into a shot until the
//           shot ends; a press makes the shot one step faster (`BoardControl::HurryShot`). Its
//           label reads ">>" at normal speed and "x2", "x3" once hurried, so it reads the same
//           in every language; at the fastest speed it stays shown but takes no press;
//   recall  shown while every launch of the shot has happened and a ball is still flying; a
//           press calls the flying balls back (`BoardControl::RecallBalls`). Its label is an
//           arrow pointing down to the launch line.
//   skip    shown while a replay plays (`BoardControl::CanSkip`, shots or not); a press runs
//           the rest of it at full speed to its game over (`BoardControl::SkipToEnd`).
//   fire    with tap aiming (the "AimMode" setting, read every frame, so a change shows at
//           once), shown while the board waits for a shot (`BoardControl::CanFire`); a press
//           fires along the aim the taps have set (`BoardControl::Fire`). It stands where >>
//           stands during a shot, so one thumb spot fires and then hurries. Its label is the
//           language table's "Fire".
// Every button shows and hides through `ButtonGhosts::Show` (ui/button_ghosts.h): the spot of
// one that just hid keeps a press for half a second, so a press meant for it neither aims nor
// fires, and a Fire button shown on that spot refuses the click of such a press.
// While a replay plays, hurry shows from the start of each shot and recall stays hidden (a
// replay's recalls are its own).
// All are interface elements, so a press on them never aims; hurry and recall are gone when the
// shot ends, Fire when it is fired. Without a board all stay hidden.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class ShotControls : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    eng::Ref<eng::Button> hurryButton;
    eng::Ref<eng::Text> hurryLabel;
    eng::Ref<eng::Button> recallButton;
    /// Optional: shown while a replay plays.
    eng::Ref<eng::Button> skipButton;
    /// Optional: the Fire button of tap aiming.
    eng::Ref<eng::Button> fireButton;

    /// One step faster, when the board allows it.
    void OnHurryButtonClick();
    /// Calls the flying balls back, when the board allows it.
    void OnRecallButtonClick();
    /// Runs the replay being watched to its end.
    void OnSkipButtonClick();
    /// Fires along the tapped aim, when the board allows it and the press did not begin on
    /// the spot of a button that had just hidden.
    void OnFireButtonClick();

    /// The label the hurry button shows at `speed` world steps a frame.
    static const char* HurryLabel(int speed);

    void Awake() override;
    void LateUpdate() override;

  private:
    void Refresh();
};
