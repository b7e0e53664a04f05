// The overlay shown when the game is lost.
//
// `GameOverPanel` is the scene's one game-over panel (a component singleton). It starts
// hidden: its `Init` deactivates its object. While it is the registered panel it installs its
// `Show` as the board's game-over hook (ui/board_panel_hooks.h) and removes the hook when it
// is destroyed, unless something else has replaced it meanwhile. A hook that someone else
// installed before the panel registered (a test or tool taking over the step) is left alone.
//
// `Show` reads the final score and the previous best from the stored settings (during a daily
// game the day's daily best, ui/daily_board.h, and the normal best is left as it is), shows the
// new-record badge only when the final score is strictly higher, raises the stored best (an
// equal or lower score writes nothing, so a first game with 0 points leaves "BestScore"
// absent), writes both numbers in plain decimal, refreshes the scene's score bar (which stays
// visible behind the panel) so that it shows the same best from the same frame, fades the
// panel in along `fadeInCurve` over `duration` seconds of game time (ending at opacity 1
// whatever the curve's last value), and plays `sfxGameOver` once through the music player's
// sound call, which honours the sound-effects switch. Restart starts a new game on the board
// and hides the panel at once; the board stays paused until the new game's start delay has
// passed; Restart always starts a normal game, Daily starts today's daily board
// (`DailyBoard::StartToday`). Quit asks the application to quit. Its gear button opens the
// settings panel over it (ui/settings_panel.h).
//
// Watch (shown while the game that ended is kept, `BoardControl::HasLastGame`) hides the panel
// and plays that game again from its start (`BoardControl::WatchLastGame`). When a replay ends
// (`BoardControl::Watching`) the panel shows its final score against the stored best and the
// replay label, never the badge, and writes no score: a watched game is not a new one. Main
// thread only.
#pragma once

#include "core/singleton.h"
#include "engine/audio/audio.h"
#include "engine/core/coroutine.h"
#include "engine/core/curve.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class GameOverPanel : public SingletonMono<GameOverPanel> {
  public:
    // Designer fields (scene data); the panel expects the group, labels and badge to be set.
    eng::Ref<eng::CanvasGroup> canvasGroup;
    /// Length of the fade-in, in game seconds.
    float duration = 0.5f;
    /// Opacity over the normalised fade time 0..1.
    eng::AnimationCurve fadeInCurve;
    eng::Ref<eng::Text> text_curScore;
    eng::Ref<eng::Text> text_bestScore;
    /// The new-record badge: active only when this game set a new record.
    eng::Ref<eng::GameObject> newRecord;
    /// Optional: the Watch button, and the label that says the game shown is a replay.
    eng::Ref<eng::GameObject> watchButton;
    eng::Ref<eng::GameObject> replayLabel;
    /// Played once when the panel shows; optional.
    eng::AudioClip* sfxGameOver = nullptr;

    /// Runs the base set-up, hides the panel and installs the board's game-over hook.
    void Init() override;
    /// Shows the final and best score (see the header comment). A fade already running on the
    /// panel is abandoned.
    void Show();
    /// Opacity along `fadeInCurve` over `duration` game seconds, then exactly 1.
    eng::Coroutine CoFadeIn();
    /// Starts a new normal game on the board, then hides the panel.
    void OnRestartButtonClick();
    /// Starts today's daily board, then hides the panel.
    void OnDailyButtonClick();
    /// Plays the game that ended again, then hides the panel.
    void OnWatchButtonClick();
    /// Asks the application to quit at the end of the frame.
    void OnQuitButtonClick();

    void OnDestroy() override;

  private:
    void SetAlpha(float a);
    bool activating_ = false;
};
