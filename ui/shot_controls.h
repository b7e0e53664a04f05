// The two buttons that hurry a shot and call its balls back.
//
// `ShotControls` sits on an interface object that stays active; its two buttons are children
// it shows and hides after every frame's updates, from the board's state:
//   hurry   shown from `BoardControl::kHurryAfterSeconds` of game time into a shot until the
//           shot ends; a press makes the shot one step faster (`BoardControl::HurryShot`). Its
//           label reads ">>" at normal speed and "x2", "x3" once hurried, so it reads the same
//           in every language; at the fastest speed it stays shown but takes no press;
//   recall  shown while every launch of the shot has happened and a ball is still flying; a
//           press calls the flying balls back (`BoardControl::RecallBalls`). Its label is an
//           arrow pointing down to the launch line.
// Both are interface elements, so a press on them never aims, and both are gone when the shot
// ends. Without a board both stay hidden.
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

    /// One step faster, when the board allows it.
    void OnHurryButtonClick();
    /// Calls the flying balls back, when the board allows it.
    void OnRecallButtonClick();

    /// The label the hurry button shows at `speed` world steps a frame.
    static const char* HurryLabel(int speed);

    void Awake() override;
    void LateUpdate() override;

  private:
    void Refresh();
};
