// What the page (and its browser tests) may read of a running game, without changing it: the
// score of the game in progress, the stored best score, whether the pause or the game-over
// panel is open, and the state of the shot in flight (whether one flies, its speed, and whether
// the hurry and recall buttons apply). Linked into the web build only.
#include <emscripten.h>

#include <cstdio>

#include "engine/core/game_object.h"
#include "ui/board_control.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"

namespace {
template <class Panel>
bool Shown() {
    const Panel* panel = Panel::Instance();
    return panel && panel->gameObject()->activeInHierarchy();
}
const char* Flag(bool b) {
    return b ? "true" : "false";
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* bb_page_state() {
    static char text[192];
    std::snprintf(text, sizeof text,
                  "{\"score\":%d,\"best\":%d,\"paused\":%s,\"over\":%s,\"inFlight\":%s,"
                  "\"speed\":%d,\"canHurry\":%s,\"canRecall\":%s}",
                  ScorePanelController::CurScore(), DataSaveManager::GetBestScore(),
                  Flag(Shown<GamePausePanel>()), Flag(Shown<GameOverPanel>()),
                  Flag(BoardControl::IsShotInFlight()), BoardControl::ShotSpeed(),
                  Flag(BoardControl::CanHurry()), Flag(BoardControl::CanRecall()));
    return text;
}
