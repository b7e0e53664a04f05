// The aim hint: a button that shows, as a faint second dotted line, the aim the autoplay bot
// would take on the board as it stands.
//
// `AimHint` sits on the hint line's object, beside the `DrawBallsInLine` that draws the faint
// dots (its own dot template). After every frame's updates it shows `hintButton` exactly while
// the board waits for the player's shot (not fired, not paused, no replay playing: a replay's
// shots are the recording's) and hides it during a shot, a pause, a replay and after the game
// is over; a press while it is hidden does nothing and records nothing, and a press that
// begins on its spot just after it hid (a shot fired under a thumb on its way to the button)
// neither aims nor fires (ui/button_ghosts.h).
//
// A press of the button (`OnHintButtonClick`, while the board waits for a shot) asks the bot's
// own aim choice (`aim_choice::ChooseTarget`, board/aim_choice.h) with a generator seeded by the
// board's level (`HintSeed`), so the hint of a round is the same each time it is asked and asking
// never draws from the game's random stream; it draws the line from the launch point in that
// direction, in the player's aim-guide style, and records the use on the board
// (`BrickManager::MarkHintUsed`). The hint only shows: the button is an interface element, so
// its press never aims or fires. The line stays until the shot is fired, the round changes or
// a new game starts, and then goes.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class BrickManager;
class DrawBallsInLine;

class AimHint : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    eng::Ref<eng::Button> hintButton;
    /// The faint line; without one the hint draws nothing but is still recorded.
    eng::Ref<DrawBallsInLine> hintLine;

    /// The seed of the bot's aim choice that the hint asks on `board`: its level.
    static uint32_t HintSeed(const BrickManager& board);

    /// Shows the bot's aim (see the header comment); nothing while the board is not waiting
    /// for a shot.
    void OnHintButtonClick();

    /// True while the hint line shows.
    bool Shown() const { return shown_; }
    /// The point the shown hint aims at, and its unit direction from the launch point.
    eng::Vector3 Target() const { return target_; }
    eng::Vector3 Direction() const { return direction_; }

    void Awake() override;
    void LateUpdate() override;

  private:
    void Refresh();
    void Hide();

    bool shown_ = false;
    int shownLevel_ = 0;
    eng::Vector3 target_{};
    eng::Vector3 direction_{};
};
