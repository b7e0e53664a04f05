// The "Daily yyyy-mm-dd" label of the pause and game-over panels.
//
// `DailyLabel` sits on an object that stays active inside its panel. After every frame's
// updates (and when enabled) it shows its `content` object exactly while a daily game runs
// (`DailyBoard::Active`) and writes the daily game's date, "yyyy-mm-dd", into `dateText`. The
// word before the date is a label of the language tables beside it (a LocalizationText), so
// the label reads in the current language; the date reads the same in every language.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class DailyLabel : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    eng::Ref<eng::GameObject> content;
    eng::Ref<eng::Text> dateText;

    /// Shows or hides `content` and writes the date (see the header comment).
    void Refresh();

    void OnEnable() override;
    void LateUpdate() override;
};
