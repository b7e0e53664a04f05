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
// While a replay plays, hurry shows from the start of each shot and recall stays hidden (a
// replay's recalls are its own).
// All are interface elements, so a press on them never aims, and both are gone when the shot
// ends. Without a board all stay hidden.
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

    /// One step faster, when the board allows it.
    void OnHurryButtonClick();
    /// Calls the flying balls back, when the board allows it.
    void OnRecallButtonClick();
    /// Runs the replay being watched to its end.
    void OnSkipButtonClick();

    /// The label the hurry button shows at `speed` world steps a frame.
    static const char* HurryLabel(int speed);

    void Awake() override;
    void LateUpdate() override;

  private:
    void Refresh();
};
