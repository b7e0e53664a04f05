// Score panel: counters, stored score, labels, and the combo label fading in from two hits.
#include "effects/canvas_group_fade_effect.h"
#include "engine/core/game_object.h"
#include "engine/services/prefs.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"
#include "ui/data_save_manager.h"
#include "ui/score_panel_controller.h"

namespace {

constexpr float kFrame = 0.125f;  // the combo fade's default 0.5 s takes four frames

class ScorePanelTest : public testsupport::EngineTest {
  protected:
    ScorePanelTest() {
        Step(1, kFrame);
        ScorePanelController::SetComboCounter(0);
    }
    // Builds the panel as the scene does: fields set before the object is activated.
    ScorePanelController* MakePanel() {
        eng::GameObject* root = scene().CreateGameObject("ScorePanel");
        root->SetActive(false);
        auto* panel = root->AddComponent<ScorePanelController>();
        panel->text_curScore =
            scene().CreateGameObject("cur", root->transform())->AddComponent<eng::Text>();
        panel->text_bestScore =
            scene().CreateGameObject("best", root->transform())->AddComponent<eng::Text>();
        eng::GameObject* combo = scene().CreateGameObject("combo", root->transform());
        group = combo->AddComponent<eng::CanvasGroup>();
        panel->text_combo = combo->AddComponent<eng::Text>();
        panel->comboFadeEffect = combo->AddComponent<CanvasGroupFadeEffect>();
        root->SetActive(true);
        return panel;
    }
    bool ComboShown(ScorePanelController* p) const {
        return p->comboFadeEffect->gameObject()->activeSelf();
    }
    eng::CanvasGroup* group = nullptr;
};

TEST_F(ScorePanelTest, ShowsTheStoredScoresFromCreationAndOnEveryScoreChange) {
    eng::PlayerPrefs::SetInt("CurScore", 12);
    eng::PlayerPrefs::SetInt("BestScore", 40);
    ScorePanelController* panel = MakePanel();
    EXPECT_EQ(ScorePanelController::Instance(), panel);
    EXPECT_EQ(panel->text_curScore->text, "12");
    EXPECT_EQ(panel->text_bestScore->text, "40");
    EXPECT_FALSE(ComboShown(panel));

    ScorePanelController::SetCurScore(ScorePanelController::CurScore() + 1234);
    EXPECT_EQ(DataSaveManager::GetCurScore(), ScorePanelController::CurScore());
    EXPECT_EQ(panel->text_curScore->text, std::to_string(ScorePanelController::CurScore()));

    // A raised best shows only at the next refresh (the reset to 0 of the next game).
    DataSaveManager::Instance()->UpdateBestScore(5000);
    EXPECT_EQ(panel->text_bestScore->text, "40");
    ScorePanelController::SetCurScore(0);
    EXPECT_EQ(panel->text_curScore->text, "0");
    EXPECT_EQ(panel->text_bestScore->text, "5000");
}

TEST_F(ScorePanelTest, ComboLabelFadesInFromTwoHitsAndOutAtTheReset) {
    ScorePanelController* panel = MakePanel();
    ScorePanelController::SetComboCounter(1);
    EXPECT_FALSE(ComboShown(panel));

    ScorePanelController::SetComboCounter(2);
    EXPECT_TRUE(ComboShown(panel));
    EXPECT_EQ(panel->text_combo->text, "2");
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    Step(1, kFrame);
    ScorePanelController::SetComboCounter(3);  // only the number changes
    EXPECT_EQ(panel->text_combo->text, "3");
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);

    Step(2, kFrame);
    ScorePanelController::SetComboCounter(0);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(group->alpha, 0.75f);
    // A first hit while the label is still fading out restarts that fade-out.
    ScorePanelController::SetComboCounter(1);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    Step(1, kFrame);
    // A second hit during the fade-out changes the number but does not fade in again.
    ScorePanelController::SetComboCounter(2);
    EXPECT_EQ(panel->text_combo->text, "2");
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    Step(2, kFrame);
    EXPECT_FALSE(ComboShown(panel));
    ScorePanelController::SetComboCounter(3);
    EXPECT_TRUE(ComboShown(panel));
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
}

TEST_F(ScorePanelTest, ComboLabelIsUntouchedWhenSwitchedOff) {
    ScorePanelController* panel = MakePanel();
    panel->useComboText = false;
    panel->text_combo->text = std::string("-");
    ScorePanelController::SetComboCounter(5);
    EXPECT_EQ(ScorePanelController::ComboCounter(), 5);
    EXPECT_EQ(panel->text_combo->text, "-");
    EXPECT_FALSE(ComboShown(panel));
}

TEST_F(ScorePanelTest, CountersWorkWithoutAPanel) {
    ScorePanelController* panel = MakePanel();
    scene().DestroyImmediate(panel->gameObject());
    EXPECT_EQ(ScorePanelController::Instance(), nullptr);
    ScorePanelController::SetCurScore(9);
    EXPECT_EQ(ScorePanelController::CurScore(), 9);
    EXPECT_EQ(DataSaveManager::GetCurScore(), 9);
    ScorePanelController::SetComboCounter(4);
    EXPECT_EQ(ScorePanelController::ComboCounter(), 4);
}

}  // namespace
