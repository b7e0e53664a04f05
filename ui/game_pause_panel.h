// The pause overlay opened by the score panel's pause button.
//
// `GamePausePanel` is the scene's one pause panel (a component singleton). It starts hidden:
// its `Init` deactivates its object. `Show` mirrors the two stored switches and the stored
// aim-guide style on the three toggles (without writing them back), shows the panel, fades it in,
// flags the board as paused (which pauses the music) and sets the game-time scale to 0, so physics,
// game-time waits and every scaled animation stand still. The panel's own fades count real time, so
// they complete while the game is frozen.
//
// Continue fades the panel out (input still goes to the panel meanwhile) and then closes it;
// closing deactivates the object, which stops every fade still running on it, restores the
// time scale to 1 and lifts the board's pause (the music resumes only if its switch is on).
// Two presses of continue start two fade-outs: the first to end closes the panel and stops the
// other, so closing happens once. Restart closes at once, without a fade, removes every ball
// and waiting extra ball and starts a new normal game on the board; Daily does the same with
// today's daily board (`DailyBoard::StartToday`, ui/daily_board.h). Best game, shown only while
// the best normal game can be read (`BoardControl::HasBestGame`), closes the panel at once and
// plays that game from its start (`BoardControl::WatchBestGame`). While a replay is on the
// board the replay label shows. Its gear button opens the settings panel over it
// (ui/settings_panel.h), which has it show the stored choices again when it closes.
//
// A flip of any toggle is written to the stored settings at once. The aim-guide toggle is on
// for Bounce and off for Classic; of its two value labels, the one naming the current style is
// the one shown, so the value reads in whatever language the labels are in. The board is optional
// in the sense that every board step is skipped when none is registered (a panel tried alone). Main
// thread only.
#pragma once

#include <functional>

#include "core/singleton.h"
#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "ui/data_save_manager.h"

class GamePausePanel : public SingletonMono<GamePausePanel> {
  public:
    // Designer fields (scene data); the panel expects the group and both toggles to be set.
    eng::Ref<eng::CanvasGroup> canvasGroup;
    /// Length of the fade-in and of the fade-out, in real seconds.
    float duration = 0.5f;
    eng::Ref<eng::Toggle> musicToggle;
    eng::Ref<eng::Toggle> sfxToggle;
    /// Optional: on for the Bounce aim guide, off for Classic; with a value label per style.
    eng::Ref<eng::Toggle> aimGuideToggle;
    eng::Ref<eng::GameObject> aimGuideClassicLabel;
    eng::Ref<eng::GameObject> aimGuideBounceLabel;
    /// Optional: the Best game button, and the label that says the board plays a replay.
    eng::Ref<eng::GameObject> bestGameButton;
    eng::Ref<eng::GameObject> replayLabel;

    /// Runs the base set-up, then hides the panel.
    void Init() override;
    /// Opens the panel and freezes the game (see the header comment). A fade already running
    /// on the panel is abandoned, so a second call simply fades in again.
    void Show();
    /// Has the three toggles and the aim-guide value show the stored choices, storing nothing
    /// (`Show` does it; the settings panel too when it closes over this one).
    void ShowStoredChoices();
    /// Opacity 0 to 1 over `duration` real seconds.
    eng::Coroutine CoFadeIn();
    /// Opacity 1 to 0 over `duration` real seconds, then `postAction` when it is set.
    eng::Coroutine CoFadeOut(std::function<void()> postAction);

    /// Stores the music toggle's state as the music switch.
    void OnMusicToggleClick();
    /// Stores the sound-effects toggle's state as the sound-effects switch.
    void OnSfxToggleClick();
    /// Stores the aim-guide toggle's state as the aim-guide style and shows its value label.
    void OnAimGuideToggleClick();
    /// Closes the panel at once and starts a new game, with every ball removed.
    void OnRestartButtonClick();
    /// Closes the panel at once and starts today's daily board, with every ball removed.
    void OnDailyButtonClick();
    /// Closes the panel at once and plays the best normal game from its start.
    void OnBestGameButtonClick();
    /// Fades the panel out and closes it at the end of the fade.
    void OnContinueButtonClick();
    /// Hides the panel, sets the time scale to 1 and lifts the board's pause.
    void OnClose();

    /// A panel removed while it is open (its scene unloaded) gives game time back, so the
    /// next scene does not start frozen.
    void OnDestroy() override;

  private:
    void SetAlpha(float a);
    void ShowAimGuideValue(AimGuideStyle style);
    // Set while Show activates an object that was inactive since it was built, so that the
    // Awake this triggers does not hide it again.
    bool activating_ = false;
    // Set from Show until OnClose: the panel holds the game-time scale at 0.
    bool holdsTime_ = false;
};
