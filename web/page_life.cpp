// What the page tells the game of its life in the browser (web/index.js): when it is hidden
// (another app, another tab, the screen off), the game opens its pause panel as the pause button
// does, so the player comes back to a paused game. Linked into the web build only.
#include <emscripten.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"

namespace {
template <class Panel>
bool Shown() {
    const Panel* panel = Panel::Instance();
    return panel && panel->gameObject()->activeInHierarchy();
}
}  // namespace

/// The page is hidden: what the stored settings have not committed is committed (and copied
/// into the page's storage), and the pause panel opens unless it is open already or the
/// game-over panel is (a game that is over has nothing to pause). Returns 1 when the pause panel
/// is open afterwards.
extern "C" EMSCRIPTEN_KEEPALIVE int bb_page_hidden() {
    eng::Engine::Persist();
    if (!Shown<GamePausePanel>() && !Shown<GameOverPanel>()) {
        if (ScorePanelController* score = ScorePanelController::Instance())
            score->OnPauseButtonClick();
    }
    return Shown<GamePausePanel>() ? 1 : 0;
}
