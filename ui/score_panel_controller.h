// The score strip: current score, best score, combo label and pause button.
//
// `ScorePanelController` is the scene's one score panel (a component singleton). It also owns
// the two game-wide counters as statics, so the board changes them from anywhere whether or
// not a panel exists: `SetCurScore` stores the value, writes it to the stored settings at once
// and refreshes a live panel; `SetComboCounter` keeps the value (never stored) and lets a live
// panel show or hide its combo label; `ResetCombo` is a new game's reset, which hides the label
// at once instead of fading it out. The labels always show the stored scores. The counters
// start at 0 with the program and are not restored from the stored settings.
#pragma once

#include "core/singleton.h"
#include "effects/canvas_group_fade_effect.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class ScorePanelController : public SingletonMono<ScorePanelController> {
  public:
    // Designer fields (scene data); the panel expects the three labels and the fade effect.
    eng::Ref<eng::Text> text_curScore;
    eng::Ref<eng::Text> text_bestScore;
    bool useComboText = true;
    eng::Ref<CanvasGroupFadeEffect> comboFadeEffect;
    eng::Ref<eng::Text> text_combo;

    /// Score of the game in progress.
    static int CurScore() { return curScore; }
    /// Keeps `value`, stores it as "CurScore" (not while a replay is watched,
    /// `BoardControl::Watching`) and refreshes a live panel's labels.
    static void SetCurScore(int value);
    /// The score the panels show: the stored "CurScore", or while a replay is watched the
    /// replay's score, which is not stored.
    static int ShownScore();
    /// Brick hits since the last new row.
    static int ComboCounter() { return comboCounter; }
    /// Keeps `value` (not stored) and updates a live panel's combo label.
    static void SetComboCounter(int value);
    /// Sets the combo counter to 0 and hides a live panel's combo label at once, with no
    /// fade-out: what a new game shows.
    static void ResetCombo();

    void Init() override;
    /// Writes the current score (`ShownScore`) and the stored best of the kind of game in
    /// progress (a daily game's: the day's daily best), in plain decimal, into their labels.
    void UpdateScores();
    /// Shows `comboCount` and fades the label in from 2 hits on; at 0 or 1 fades a shown label
    /// out. Whether the label counts as shown is its object's active flag, not a running fade.
    void UpdateComboText(int comboCount);
    /// Hides the combo label at once (stopping any fade), when the combo label is used.
    void HideComboText();
    /// Bound to the pause button: opens the pause panel.
    void OnPauseButtonClick();

  private:
    static inline int curScore = 0;
    static inline int comboCounter = 0;
};
