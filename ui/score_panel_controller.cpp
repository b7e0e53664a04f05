#include "ui/score_panel_controller.h"

#include <string>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "ui/board_control.h"
#include "ui/data_save_manager.h"
#include "ui/game_pause_panel.h"

int ScorePanelController::ShownScore() {
    return BoardControl::Watching() ? curScore : DataSaveManager::GetCurScore();
}

void ScorePanelController::SetCurScore(int value) {
    curScore = value;
    // A replay's score was stored once already, when it was played: watching stores nothing.
    if (!BoardControl::Watching()) DataSaveManager::Instance()->SaveCurScore(value);
    if (ScorePanelController* panel = Instance()) panel->UpdateScores();
}

void ScorePanelController::SetComboCounter(int value) {
    comboCounter = value;
    if (ScorePanelController* panel = Instance()) panel->UpdateComboText(value);
}

void ScorePanelController::ResetCombo() {
    comboCounter = 0;
    if (ScorePanelController* panel = Instance()) panel->HideComboText();
}

void ScorePanelController::Init() {
    SingletonMono<ScorePanelController>::Init();
    // Fills the labels at set-up, before any score change has triggered a refresh.
    UpdateScores();
}

void ScorePanelController::UpdateScores() {
    // The labels show the stored values, so a panel never disagrees with what a restart sees;
    // the best is that of the kind of game in progress (a daily game's: the day's best).
    if (eng::Text* t = text_curScore.get()) t->text = std::to_string(ShownScore());
    if (eng::Text* t = text_bestScore.get())
        t->text = std::to_string(DataSaveManager::GetRunningBestScore());
}

void ScorePanelController::UpdateComboText(int comboCount) {
    if (!useComboText) return;
    CanvasGroupFadeEffect* fade = comboFadeEffect.get();
    if (comboCount >= 2) {
        if (eng::Text* t = text_combo.get()) t->text = std::to_string(comboCount);
        // Only an inactive label is faded in. When the count goes from 2 to 3 the object is
        // already active, so the text changes and the fade-in does not restart.
        if (fade && !fade->gameObject()->activeSelf()) fade->FadeIn();
    } else if (fade && fade->gameObject()->activeSelf()) {
        fade->FadeOut();
    }
}

void ScorePanelController::HideComboText() {
    if (!useComboText) return;
    // Unlike the drop below 2 in `UpdateComboText`, this does not check the active flag first.
    if (CanvasGroupFadeEffect* fade = comboFadeEffect.get()) fade->Hide();
}

void ScorePanelController::OnPauseButtonClick() {
    // A scene without a pause panel (a panel tried alone) has nothing to open.
    if (GamePausePanel* pause = GamePausePanel::Instance()) pause->Show();
}

BB_REGISTER_TYPES(RegisterScorePanelTypes) {
    eng::Registry::Component<ScorePanelController>("ScorePanelController")
        .Field("text_curScore", &ScorePanelController::text_curScore)
        .Field("text_bestScore", &ScorePanelController::text_bestScore)
        .Field("useComboText", &ScorePanelController::useComboText)
        .Field("comboFadeEffect", &ScorePanelController::comboFadeEffect)
        .Field("text_combo", &ScorePanelController::text_combo)
        .Method("UpdateScores", &ScorePanelController::UpdateScores)
        .Method("OnPauseButtonClick", &ScorePanelController::OnPauseButtonClick);
}
