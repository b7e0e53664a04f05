/*
 * Copies process-wide engine and game state member by member in the constructor and writes it back
 * in `Restore`. `Restore` goes roughly backwards through the copy, from the daily board to the
 * application paths, and leaves the copy unchanged, so it can run more than once. The text metrics
 * and the two score counters are compared first and set only on a difference; the rest is assigned
 * outright.
 */
#include "support/saved_statics.h"

#include "engine/core/application.h"
#include "ui/board_panel_hooks.h"
#include "ui/score_panel_controller.h"

namespace testsupport {

SavedStatics::SavedStatics()
    : dataPath_(eng::Application::dataPath()),
      persistentPath_(eng::Application::persistentDataPath()),
      platform_(eng::Application::platform()),
      targetFrameRate_(eng::Application::targetFrameRate()),
      width_(eng::Screen::width()),
      height_(eng::Screen::height()),
      sleepTimeout_(eng::Screen::sleepTimeout()),
      quality_(eng::QualitySettings::GetQualityLevel()),
      dpi_(eng::Screen::dpi()),
      time_(eng::detail::MutableTime()),
      score_(ScorePanelController::CurScore()),
      combo_(ScorePanelController::ComboCounter()),
      extraBalls_(BallBoard::addtiveBallList),
      showGameOverPanel_(BoardPanelHooks::showGameOverPanel),
      showTutorialPanel_(BoardPanelHooks::showTutorialPanel),
      langText_(MultiLanguageManager::langText),
      languageOverride_(MultiLanguageManager::s_languageOverride),
      languageDefault_(MultiLanguageManager::s_languageDefault),
      metrics_(eng::TextMetrics::Current()),
      metricsVersion_(eng::TextMetrics::version()),
      daily_(DailyBoard::SaveState()) {}

void SavedStatics::Restore() const {
    DailyBoard::RestoreState(daily_);
    // The version stands in for comparing the metrics themselves: a test that never replaced the
    // text model causes no new set here.
    if (eng::TextMetrics::version() != metricsVersion_) eng::TextMetrics::SetFontMetrics(metrics_);
    MultiLanguageManager::s_languageOverride = languageOverride_;
    MultiLanguageManager::s_languageDefault = languageDefault_;
    MultiLanguageManager::langText = langText_;
    BoardPanelHooks::showTutorialPanel = showTutorialPanel_;
    BoardPanelHooks::showGameOverPanel = showGameOverPanel_;
    BallBoard::addtiveBallList = extraBalls_;
    // Setting a counter goes through the score panel and its side effects, so a test that left the
    // combo alone skips them; the score below follows the same rule.
    if (ScorePanelController::ComboCounter() != combo_)
        ScorePanelController::SetComboCounter(combo_);
    if (ScorePanelController::CurScore() != score_) ScorePanelController::SetCurScore(score_);
    eng::detail::MutableTime() = time_;
    eng::Screen::SetDpi(dpi_);
    eng::QualitySettings::SetQualityLevel(quality_);
    eng::Screen::SetSleepTimeout(sleepTimeout_);
    eng::Screen::SetSize(width_, height_);
    eng::Application::SetTargetFrameRate(targetFrameRate_);
    eng::Application::SetPlatform(platform_);
    eng::Application::SetPersistentDataPath(persistentPath_);
    eng::Application::SetDataPath(dataPath_);
}

}  // namespace testsupport
