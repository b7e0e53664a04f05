// Identifiers of the localization tables: the languages, the interface labels and the story
// lines.
//
// A label id's value is its index into a language table's `texts`, a story id's value its index
// into `storyStrings`; each name ends with its own value so that data and code can be checked
// against each other at a glance. The numbering is part of the data format: never renumber an
// existing id, only append. Data files may name ids by name or by number.
#pragma once

#include <utility>
#include <vector>

#include "engine/assets/data.h"

/// The languages of the tables; the value indexes `MultiLanguageManager::multiLanguages`.
enum class LanguageType : int {
    EN = 0,  // English
    SC = 1,  // Simplified Chinese
};

/// The interface labels of the game.
enum class Enum_Localization : int {
    quit_0 = 0,
    restart_1 = 1,
    game_over_2 = 2,
    record_3 = 3,  // best score
    score_4 = 4,
    new_record_5 = 5,
    combo_6 = 6,
    pause_7 = 7,
    bgm_8 = 8,  // background music switch
    sfx_9 = 9,  // sound effects switch
    resume_10 = 10,
    tutorial_11 = 11,        // the aiming hint
    aim_guide_12 = 12,       // the aim-guide option
    aim_classic_13 = 13,     // its straight fixed-length line
    aim_bounce_14 = 14,      // its path to the first contact and the bounce
    daily_15 = 15,           // today's daily board: its button, and the word before its date
    hint_16 = 16,            // the button that shows the aim hint
    watch_17 = 17,           // the game-over panel's button that plays the game again
    skip_18 = 18,            // the button that runs a replay to its end
    best_game_19 = 19,       // the pause panel's button that plays the best game
    replay_20 = 20,          // the panels' label while a replay plays
    settings_21 = 21,        // the settings panel: its title
    music_volume_22 = 22,    // its music volume row
    effects_volume_23 = 23,  // its sound effects volume row
    aiming_24 = 24,          // its way-of-aiming row
    aim_drag_25 = 25,        // aiming by holding and dragging a press
    aim_tap_26 = 26,         // aiming by taps and the Fire button
    auto_hurry_27 = 27,      // long shots speed up by themselves
    reduced_motion_28 = 28,  // no shake, flash or pulse
    colour_safe_29 = 29,     // the colour-blind-safe brick palette
    vibration_30 = 30,       // a short vibration on each break
    language_31 = 31,        // the interface language
    off_32 = 32,             // a choice switched off
    on_33 = 33,              // a choice switched on
    back_34 = 34,            // closes the settings panel
    fire_35 = 35,            // tap aiming's button that fires along the tapped aim
    tutorial_tap_36 = 36,    // the aiming hint with tap aiming
};
inline constexpr int kLocalizationCount = 37;

/// The story lines of the dialogue box: speaker, kind of line, stage, line number in the stage,
/// value. Stage 1: the wall arrives; 2: learning to throw; 3: the wall at the line; 4: dawn.
enum class Enum_Story : int {
    Mira_monologue_s1_01_0 = 0,
    Tao_speech_s1_02_1 = 1,
    Mira_speech_s1_03_2 = 2,
    Tao_speech_s1_04_3 = 3,
    Mira_speech_s1_05_4 = 4,
    Tao_speech_s1_06_5 = 5,
    Pip_speech_s1_07_6 = 6,
    Mira_speech_s1_08_7 = 7,
    Pip_monologue_s1_09_8 = 8,
    Tao_speech_s2_01_9 = 9,
    Mira_speech_s2_02_10 = 10,
    Pip_speech_s2_03_11 = 11,
    Tao_speech_s2_04_12 = 12,
    Mira_monologue_s2_05_13 = 13,
    Pip_speech_s2_06_14 = 14,
    Mira_speech_s2_07_15 = 15,
    Tao_speech_s2_08_16 = 16,
    Pip_speech_s2_09_17 = 17,
    Mira_speech_s2_10_18 = 18,
    Pip_speech_s2_11_19 = 19,
    Mira_monologue_s3_01_20 = 20,
    Tao_speech_s3_02_21 = 21,
    Mira_speech_s3_03_22 = 22,
    Tao_speech_s3_04_23 = 23,
    Pip_speech_s3_05_24 = 24,
    Mira_monologue_s3_06_25 = 25,
    Pip_speech_s3_07_26 = 26,
    Mira_speech_s3_08_27 = 27,
    Tao_speech_s3_09_28 = 28,
    Mira_speech_s4_01_29 = 29,
    Tao_speech_s4_02_30 = 30,
    Mira_monologue_s4_03_31 = 31,
    Pip_speech_s4_04_32 = 32,
    Tao_speech_s4_05_33 = 33,
    Mira_speech_s4_06_34 = 34,
    Pip_speech_s4_07_35 = 35,
    Tao_monologue_s4_08_36 = 36,
    Epilogue_37 = 37,
};
inline constexpr int kStoryCount = 38;

// Names for the data loader.
namespace eng {
template <>
struct EnumNames<LanguageType> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<Enum_Localization> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<Enum_Story> {
    static const std::vector<std::pair<const char*, int>>& names();
};
}  // namespace eng
