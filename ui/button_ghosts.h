// Where the shot buttons have just been: a press meant for a button that hid under the thumb
// neither aims nor fires.
//
// The shot buttons (">>" hurry, recall, Fire, Skip of ui/shot_controls.h, and the aim hint's
// Hint button) come and go with the board's state, so a player who aims for one can press the
// spot just after it hid: the board under it would take the press as an aim and its release as
// a shot. Their owners show and hide them through `ButtonGhosts::Show`, which remembers the
// screen rectangle of a button as it hides, with the real time (`realtimeSinceStartup`) it hid
// at. The board asks `Covers` where a press begins: a press that begins in the rectangle of a
// button hidden less than `kSeconds` ago is dead (it never aims, and its release never fires),
// and the board notes the answer with `PressBegan`, so a button shown since on the same spot
// (Fire where ">>" was) refuses the click of that press too (`LastPressWasGhost`).
//
// The rectangles are kept in screen pixels as they were when the button hid (a resize since
// changes nothing: they go within `kSeconds` anyway). `Clear` forgets them all; the shot
// controls call it when a scene wakes them. Main thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

struct ButtonGhosts {
    /// How long a hidden button's spot keeps a press, in real seconds.
    static constexpr double kSeconds = 0.5;

    /// Shows or hides the object of `button` (nothing when it already is so); a button that
    /// hides leaves its screen rectangle behind for `kSeconds`.
    static void Show(eng::Component* button, bool shown);
    /// Remembers the screen rectangle of `button` (a rect under a canvas) as hidden now.
    static void Hidden(const eng::Component& button);
    /// True when `screen` (pixels, origin bottom-left) lies in the rectangle of a button hidden
    /// less than `kSeconds` ago.
    static bool Covers(eng::Vector2 screen);
    /// The board's note of a press as it begins: whether it began on a hidden button's spot.
    static void PressBegan(bool onGhost);
    /// True when the last press noted began on a hidden button's spot.
    static bool LastPressWasGhost();
    /// Forgets every rectangle and the last press.
    static void Clear();
};
