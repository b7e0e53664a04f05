// The process-wide state that engine and game code keep in statics, saved when a test starts
// and put back when it ends, so that no test starts from what another one left behind: the
// suite passes in any order, one process for all tests or one for each.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/ball_board.h"
#include "engine/core/time.h"
#include "engine/ui/ui_text_layout.h"
#include "localization/multi_language_manager.h"
#include "ui/daily_board.h"

namespace testsupport {

/// Takes its copy when made; `Restore` puts it back. What it covers: the application's paths,
/// platform and screen settings, the clocks and time scale, the score panel's two counters, the
/// board's list of waiting extra balls and its panel hooks, the language table in force and the
/// language override, the text metric model, and the daily board's state and clock.
class SavedStatics {
  public:
    SavedStatics();
    SavedStatics(const SavedStatics&) = delete;
    SavedStatics& operator=(const SavedStatics&) = delete;

    /// Puts every saved value back. A score that changed is set back through the score panel,
    /// which stores it as every score change does: call this while the test's own settings store
    /// is still open.
    void Restore() const;

  private:
    std::string dataPath_, persistentPath_, platform_;
    int targetFrameRate_ = 0, width_ = 0, height_ = 0, sleepTimeout_ = 0, quality_ = 0;
    float dpi_ = 0;
    eng::detail::TimeState time_;
    int score_ = 0, combo_ = 0;
    decltype(BallBoard::addtiveBallList) extraBalls_;
    std::function<void()> showGameOverPanel_, showTutorialPanel_;
    eng::Ref<LanuageText> langText_;
    std::optional<LanguageType> languageOverride_;
    std::optional<LanguageType> languageDefault_;
    eng::FontMetrics metrics_;
    std::uint32_t metricsVersion_ = 0;
    DailyBoard::State daily_;
};

}  // namespace testsupport
