/*
 * Moves the player's choices between the stored settings and the rows that show them. A press
 * stores the new value through `DataSaveManager`, tells the board, the language manager or the
 * music player where the change must show at once, and then calls `Refresh`, which reads the value
 * back, so a row keeps no copy that could drift. `SettingsPanel` opens by activating its object
 * and refreshing the rows, and commits the store on Back. The registration at the end gives the
 * scene loader the data names, fields and checks.
 */
#include "ui/settings_panel.h"

#include <string>

#include "audio/music_player.h"
#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/services/prefs.h"
#include "localization/multi_language_manager.h"
#include "ui/board_control.h"
#include "ui/data_save_manager.h"
#include "ui/game_pause_panel.h"
#include "ui/haptics.h"

namespace {

/// The options of each kind, in order, for the load error that names them.
const char* OptionNames(SettingChoiceKind kind) {
    switch (kind) {
        case SettingChoiceKind::AimGuide:
            return "Classic, Bounce";
        case SettingChoiceKind::AimMode:
            return "Drag, Tap";
        case SettingChoiceKind::Language:
            return "English, Simplified Chinese";
        default:
            return "Off, On";
    }
}

// Takes a null object, since a mark's reference may be empty, and calls `SetActive` only on a real
// change, so repeated refreshes cost nothing.
void ShowObject(eng::GameObject* go, bool shown) {
    if (go && go->activeSelf() != shown) go->SetActive(shown);
}

}  // namespace

// ---- a two-option row -------------------------------------------------------------------------

int SettingChoice::Chosen() const {
    switch (setting) {
        case SettingChoiceKind::AimGuide:
            return DataSaveManager::GetAimGuide() == AimGuideStyle::Bounce ? 1 : 0;
        case SettingChoiceKind::AimMode:
            return DataSaveManager::GetAimMode() == AimMode::Tap ? 1 : 0;
        case SettingChoiceKind::AutoHurry:
            return DataSaveManager::IsAutoHurry() ? 1 : 0;
        case SettingChoiceKind::ReducedMotion:
            return DataSaveManager::IsReducedMotion() ? 1 : 0;
        case SettingChoiceKind::ColourSafe:
            return DataSaveManager::IsColourSafe() ? 1 : 0;
        case SettingChoiceKind::Vibration:
            return DataSaveManager::IsVibrationOn() ? 1 : 0;
        // Read from the language manager, not the store, so the row agrees with the labels on
        // screen. Any language other than SC counts as the first option.
        case SettingChoiceKind::Language:
            return MultiLanguageManager::CurLang() == LanguageType::SC ? 1 : 0;
    }
    // Reached only by a value outside the enum, which then reads as the first option.
    return 0;
}

void SettingChoice::Choose(int index) {
    // Any index other than 1 chooses the first option.
    const bool second = index == 1;
    switch (setting) {
        case SettingChoiceKind::AimGuide:
            DataSaveManager::SetAimGuide(second ? AimGuideStyle::Bounce : AimGuideStyle::Classic);
            break;
        case SettingChoiceKind::AimMode:
            DataSaveManager::SetAimMode(second ? AimMode::Tap : AimMode::Drag);
            break;
        case SettingChoiceKind::AutoHurry:
            DataSaveManager::SetAutoHurry(second);
            break;
        case SettingChoiceKind::ReducedMotion:
            DataSaveManager::SetReducedMotion(second);
            // The call carries no value, so the setting has to be stored before it.
            BoardControl::ApplyChoices();
            break;
        case SettingChoiceKind::ColourSafe:
            DataSaveManager::SetColourSafe(second);
            BoardControl::ApplyChoices();
            break;
        case SettingChoiceKind::Vibration:
            DataSaveManager::SetVibrationOn(second);
            break;
        case SettingChoiceKind::Language: {
            const LanguageType lang = second ? LanguageType::SC : LanguageType::EN;
            DataSaveManager::SetLanguage(lang);
            // Every enabled label rewrites itself in this call.
            MultiLanguageManager::SetCurLang(lang);
            break;
        }
    }
    // Goes through `Chosen` again instead of using `index`, so the buttons show what was really
    // kept.
    Refresh();
}

// Colours and marks are set in separate loops because marks are optional and may be empty. With
// option 1 chosen, button 0 takes `otherColor` and button 1 `chosenColor`; mark 0 hides and mark 1
// shows.
void SettingChoice::Refresh() {
    const int chosen = Chosen();
    for (size_t i = 0; i < options.size(); ++i) {
        eng::Button* b = options[i].get();
        if (!b) continue;
        if (eng::Graphic* g = b->targetGraphic.get())
            g->color = static_cast<int>(i) == chosen ? chosenColor : otherColor;
    }
    for (size_t i = 0; i < marks.size(); ++i)
        ShowObject(marks[i].get(), static_cast<int>(i) == chosen);
}

bool SettingChoice::Applies() const {
    return setting != SettingChoiceKind::Vibration || Haptics::Available();
}

// ---- a volume row -----------------------------------------------------------------------------

int SettingVolume::Value() const {
    return setting == SettingVolumeKind::Music ? DataSaveManager::GetMusicVolume()
                                               : DataSaveManager::GetEffectsVolume();
}

// No limit is applied here: `Raise` at 95 with a step of 10 passes 105 to the setter, and
// `Refresh` then shows whatever was stored.
void SettingVolume::Set(int volume) {
    if (setting == SettingVolumeKind::Music) {
        DataSaveManager::SetMusicVolume(volume);
        // A clip already playing has to be told of the change; without a music player the volume
        // is only stored.
        if (MusicPlayer* music = MusicPlayer::Instance()) music->ApplyVolume();
    } else {
        DataSaveManager::SetEffectsVolume(volume);
    }
    Refresh();
}

void SettingVolume::Refresh() {
    const int v = Value();
    if (eng::Text* t = valueText.get()) {
        std::string text = std::to_string(v);
        if (t->text != text) t->text = std::move(text);
    }
    // At 0 only the up button takes a press, at `kMaxVolume` only the down button; between them
    // both do.
    if (eng::Button* b = downButton.get()) b->interactable = v > 0;
    if (eng::Button* b = upButton.get()) b->interactable = v < DataSaveManager::kMaxVolume;
}

// ---- the panel --------------------------------------------------------------------------------

void SettingsPanel::Init() {
    SingletonMono<SettingsPanel>::Init();
    // `Init` can run inside the `SetActive(true)` of `Show`, when the object has been inactive
    // until then. `activating_` marks that case, so the panel being opened does not hide itself
    // again.
    if (!activating_) gameObject()->SetActive(false);
}

void SettingsPanel::RefreshRows() {
    std::vector<SettingChoice*> choices;
    // The `true` includes inactive rows. Without it a vibration row hidden once would not be found
    // again, and could not come back after a device is installed.
    gameObject()->GetComponentsInChildren<SettingChoice>(choices, true);
    for (SettingChoice* row : choices) {
        ShowObject(row->gameObject(), row->Applies());
        row->Refresh();
    }
    std::vector<SettingVolume*> volumes;
    gameObject()->GetComponentsInChildren<SettingVolume>(volumes, true);
    for (SettingVolume* row : volumes) row->Refresh();
}

void SettingsPanel::Show() {
    activating_ = true;
    gameObject()->SetActive(true);
    activating_ = false;
    // Comes after the activation because a row's own `OnEnable` refreshes what it shows but does
    // not decide whether the row applies.
    RefreshRows();
}

void SettingsPanel::OnBackButtonClick() {
    gameObject()->SetActive(false);
    eng::PlayerPrefs::Save();
    // A closed pause panel is left alone; only one lying open under this panel has switches on
    // view that may now be out of date.
    if (GamePausePanel* pause = GamePausePanel::Instance())
        if (pause->gameObject()->activeSelf()) pause->ShowStoredChoices();
}

// ---- data -------------------------------------------------------------------------------------

namespace eng {
// Pairs each name used in scene data with its enumerator's value. The numbers are written out by
// hand, so a new or renumbered kind must be changed here as well as in the enum.
const std::vector<std::pair<const char*, int>>& EnumNames<SettingChoiceKind>::names() {
    static const std::vector<std::pair<const char*, int>> n = {
        {"AimGuide", 0},   {"AimMode", 1},   {"AutoHurry", 2}, {"ReducedMotion", 3},
        {"ColourSafe", 4}, {"Vibration", 5}, {"Language", 6},
    };
    return n;
}
const std::vector<std::pair<const char*, int>>& EnumNames<SettingVolumeKind>::names() {
    static const std::vector<std::pair<const char*, int>> n = {{"Music", 0}, {"Effects", 1}};
    return n;
}
}  // namespace eng

BB_REGISTER_TYPES(RegisterSettingsPanel) {
    eng::Registry::Component<SettingsPanel>("SettingsPanel")
        .Method("Show", &SettingsPanel::Show)
        .Method("OnBackButtonClick", &SettingsPanel::OnBackButtonClick);
    eng::Registry::Component<SettingChoice>("SettingChoice")
        .Field("setting", &SettingChoice::setting)
        .Field("options", &SettingChoice::options)
        .Field("marks", &SettingChoice::marks)
        .Field("chosenColor", &SettingChoice::chosenColor)
        .Field("otherColor", &SettingChoice::otherColor)
        .Method("OnFirstOption", &SettingChoice::OnFirstOption)
        .Method("OnSecondOption", &SettingChoice::OnSecondOption)
        .Check([](const SettingChoice& row, eng::LoadContext& c) {
            // `Refresh` and `Choose` know only the indices 0 and 1: a third button could never be
            // shown as chosen, and with one button the second option could not be pressed.
            if (row.options.size() != 2) {
                eng::LoadContext::Scope s(c, "options");
                c.Fail("lists " + std::to_string(row.options.size()) + " buttons: a choice has " +
                       "two options, one button each (" + OptionNames(row.setting) + ")");
            }
            // An empty list passes, as marks are optional. Two options with one mark fail, since
            // one choice would then show no mark.
            if (!row.marks.empty() && row.marks.size() != row.options.size()) {
                eng::LoadContext::Scope s(c, "marks");
                c.Fail("lists " + std::to_string(row.marks.size()) +
                       " marks: one per option of options (2), or none");
            }
        });
    // The lower limit of 1 for `step` matters: 0 would make both buttons do nothing, and a
    // negative step would swap `Lower` and `Raise`.
    eng::Registry::Component<SettingVolume>("SettingVolume")
        .Field("setting", &SettingVolume::setting)
        .Field("downButton", &SettingVolume::downButton)
        .Field("upButton", &SettingVolume::upButton)
        .Field("valueText", &SettingVolume::valueText)
        .Field("step", &SettingVolume::step, eng::InRange(1, 100))
        .Method("Lower", &SettingVolume::Lower)
        .Method("Raise", &SettingVolume::Raise);
}
