// The settings panel: every choice of the player, each stored at once and shown at once.
//
// `SettingsPanel` is the scene's one settings panel (a component singleton), opened by the gear
// buttons of the pause and the game-over panel (their `onClick` names its `Show`) and laid over
// them; it starts hidden (its `Init` deactivates its object). `Show` has every row show the
// stored choice, hides a row whose choice the device cannot have (vibration without a
// vibrator, `Haptics::Available`) and shows the panel; Back (`OnBackButtonClick`) hides it,
// commits the store at once (`PlayerPrefs::Save`) and has an open pause panel show the stored
// choices again on its own switches (its aim-guide toggle names the same setting). Opening the
// panel writes nothing.
//
// Its rows are data (scenes/game.json), each a component on a row object below the panel:
//   SettingVolume  a volume of 0 to 100 (`setting`: Music or Effects) with a button that lowers
//                  it by `step` (its `onClick` names `Lower`), its value as a number, and a
//                  button that raises it (`Raise`); a button that can go no further is not
//                  interactable. The music's change reaches the
//                  playing clip at once (`MusicPlayer::ApplyVolume`); the effects' the next
//                  sound. The music and sound switches of the pause panel still mute.
//   SettingChoice  one of two options (`setting`: AimGuide Classic / Bounce, AimMode Drag / Tap,
//                  AutoHurry, ReducedMotion, ColourSafe and Vibration Off / On, Language English
//                  / Simplified Chinese), one button each in that order (`options`, whose
//                  `onClick` names `OnFirstOption` and `OnSecondOption`). The chosen
//                  option's button takes `chosenColor`, the other `otherColor`, and each option
//                  may have a mark (`marks`, in the same order) shown only while it is chosen,
//                  so the choice reads without its colour too. A press stores the option and
//                  applies it at once: the board shows a changed palette or motion choice on
//                  what it holds (`BoardControl::ApplyChoices`), a language choice relabels
//                  every label (`MultiLanguageManager::SetCurLang`); the others are read where
//                  they act (the aim, the shot, the next break).
// A row file that lists other than two options, or marks of another count, is refused at load
// with the file and the field named. Main thread only.
#pragma once

#include <vector>

#include "core/singleton.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

/// What a two-option row of the panel chooses.
enum class SettingChoiceKind : int {
    AimGuide = 0,
    AimMode = 1,
    AutoHurry = 2,
    ReducedMotion = 3,
    ColourSafe = 4,
    Vibration = 5,
    Language = 6,
};

/// Which volume a volume row sets.
enum class SettingVolumeKind : int { Music = 0, Effects = 1 };

class SettingChoice : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    SettingChoiceKind setting = SettingChoiceKind::AutoHurry;
    /// The two options' buttons, in the kind's order (Classic, Bounce; Drag, Tap; Off, On;
    /// English, Simplified Chinese).
    std::vector<eng::Ref<eng::Button>> options;
    /// Optional: per option, what shows only while it is chosen.
    std::vector<eng::Ref<eng::GameObject>> marks;
    eng::Color chosenColor = eng::Color(0.298f, 0.431f, 0.961f, 1);
    eng::Color otherColor = eng::Color(0.165f, 0.192f, 0.278f, 1);

    /// The option chosen now (0 or 1), as stored (the language: the one shown).
    int Chosen() const;
    /// Stores option `index` (0 or 1), applies it and shows it.
    void Choose(int index);
    /// Shows the chosen option on the buttons and marks.
    void Refresh();
    /// False where the device cannot have the choice (vibration without a vibrator).
    bool Applies() const;
    /// The options' buttons: `Choose(0)` and `Choose(1)`.
    void OnFirstOption() { Choose(0); }
    void OnSecondOption() { Choose(1); }

    void OnEnable() override { Refresh(); }
};

class SettingVolume : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    SettingVolumeKind setting = SettingVolumeKind::Music;
    eng::Ref<eng::Button> downButton;
    eng::Ref<eng::Button> upButton;
    eng::Ref<eng::Text> valueText;
    /// How far a press moves the volume, 1 to 100.
    int step = 10;

    /// The stored volume, 0 to 100.
    int Value() const;
    /// Stores `volume` (brought into 0 to 100), applies it and shows it.
    void Set(int volume);
    void Lower() { Set(Value() - step); }
    void Raise() { Set(Value() + step); }
    /// Shows the stored volume and which buttons can act.
    void Refresh();

    void OnEnable() override { Refresh(); }
};

class SettingsPanel : public SingletonMono<SettingsPanel> {
  public:
    /// Runs the base set-up, then hides the panel.
    void Init() override;
    /// Shows the panel with every row showing the stored choice (see the header comment).
    void Show();
    /// Hides the panel, commits the store and refreshes an open pause panel's switches.
    void OnBackButtonClick();
    /// Has every row (shown or not) show the stored choice.
    void RefreshRows();

  private:
    bool activating_ = false;
};

// Data names of the row kinds.
namespace eng {
template <>
struct EnumNames<SettingChoiceKind> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<SettingVolumeKind> {
    static const std::vector<std::pair<const char*, int>>& names();
};
}  // namespace eng
