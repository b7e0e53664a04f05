// What the page (and its browser tests) may read of a running game, without changing it: the
// score of the game in progress, the stored best score, whether the pause or the game-over
// panel is open, the state of the shot in flight (whether one flies, its speed, and whether
// the hurry and recall buttons apply), the language of the labels, and whether the music
// (fetched after the first frame) has arrived and plays. Linked into the web build only.
//
// Two entry points act, for tests that need the end of a long game without playing one: they
// take the paths the board itself takes and change no rule of the game. `bb_probe_set_score`
// sets the running score as a brick hit does (stored, so the store commits it by its usual rule
// at the end of a frame); `bb_probe_end_game` ends the game as the board does when a brick
// passes the bottom line (the board locks, the game-over panel opens, which keeps a new best
// score). Both do nothing and return 0 while a shot flies or a panel is open.
#include <emscripten.h>

#include <cstdio>

#include "audio/music_player.h"
#include "engine/core/game_object.h"
#include "ui/board_control.h"
#include "ui/board_panel_hooks.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/score_panel_controller.h"
#include "web/page_json.h"

namespace {
template <class Panel>
bool Shown() {
    const Panel* panel = Panel::Instance();
    return panel && panel->gameObject()->activeInHierarchy();
}
using pagejson::Flag;
// Between shots with no panel open: where the board itself scores last and ends a game.
bool BoardIdle() {
    return !BoardControl::IsShotInFlight() && !Shown<GamePausePanel>() && !Shown<GameOverPanel>();
}
// The music: "waiting" while its clip's file has not arrived, "playing" once a clip that
// arrived plays, "none" otherwise (switched off, between clips, or no player).
const char* Music() {
    const MusicPlayer* player = MusicPlayer::Instance();
    const eng::AudioSource* s = player ? player->source.get() : nullptr;
    if (!s || !s->clip || !s->isPlaying()) return "none";
    if (s->clip->awaiting()) return "waiting";
    return s->clip->decoded() && s->clip->sampleFrames() > 0 ? "playing" : "none";
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* bb_page_state() {
    static char text[224];
    std::snprintf(text, sizeof text,
                  "{\"score\":%d,\"best\":%d,\"paused\":%s,\"over\":%s,\"inFlight\":%s,"
                  "\"speed\":%d,\"canHurry\":%s,\"canRecall\":%s,\"lang\":\"%s\","
                  "\"music\":\"%s\"}",
                  ScorePanelController::CurScore(), DataSaveManager::GetBestScore(),
                  Flag(Shown<GamePausePanel>()), Flag(Shown<GameOverPanel>()),
                  Flag(BoardControl::IsShotInFlight()), BoardControl::ShotSpeed(),
                  Flag(BoardControl::CanHurry()), Flag(BoardControl::CanRecall()),
                  pagejson::Language(), Music());
    return text;
}

extern "C" EMSCRIPTEN_KEEPALIVE int bb_probe_set_score(int score) {
    if (!BoardIdle()) return 0;
    ScorePanelController::SetCurScore(score);
    return 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE int bb_probe_end_game() {
    if (!BoardIdle() || !BoardPanelHooks::showGameOverPanel) return 0;
    BoardControl::SetIsGamePause(true);
    BoardPanelHooks::showGameOverPanel();
    return 1;
}
