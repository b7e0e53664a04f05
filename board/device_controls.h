// Keys and game pads: the whole game without a pointer.
//
// `DeviceControls` sits on the board's object and reads, every frame, the keys and the pads
// (engine/core/input.h: a pad button is the key "pad <name>", the stick a pad axis):
//   turn the aim   Left or Right arrow, A or D, the pad's d-pad left or right: one step of
//                  `BrickManager::kAimStepDegrees` on the press (a tap: half a degree), then
//                  `turnDegreesPerSecond` while held; the pad's left stick sideways past
//                  `stickDeadZone`, up to twice that speed at full deflection. Left turns the aim
//                  to the left.
//   fire           Space, the pad's A: fires along the dotted line when it shows; when it does
//                  not (drag aiming before any key), the first press shows the aim instead, so a
//                  shot never leaves unseen.
//   hurry          H, the pad's right shoulder: what >> does (`BoardControl::HurryShot`).
//   recall         R, the pad's B: what the recall button does (`BoardControl::RecallBalls`).
//   pause          Esc or P, the pad's Start: opens the pause panel as its button does; on the
//                  open panel, closes it as Resume does; over the settings panel, its Back.
//                  Nothing while the game-over panel shows.
// Aim, fire, hurry and recall act only while the board is not paused (a panel, the start delay,
// the game over), as the buttons they stand for are then out of reach; and while a replay is
// watched only hurry (the pace) and pause act, as with the buttons. Every input goes through the
// board's seam (board/board_input.h): a shot through `BoardInput::Shot` with the exact direction
// the line shows, hurry and recall through `BoardControl`, pause and resume through the pause
// panel, so a game played with keys is recorded and replayed like any other. F11 (full screen)
// is the window's own (backend/sdl); the screenshot of --overlays is F12 (platform/screen_shot.h).
#pragma once

#include "engine/core/component.h"

class DeviceControls : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    /// How fast a held turn key turns the aim, in degrees a second of real time.
    float turnDegreesPerSecond = 60.0f;
    /// Sideways stick deflection below which the stick does not turn the aim.
    float stickDeadZone = 0.25f;

    void Update() override;

  private:
    /// Aim steps owed from earlier frames (the part of a step not turned yet).
    float carry_ = 0;
};
