// Registers the localization types and the names of their enumerations for the data loader.
#include "engine/assets/data.h"
#include "localization/localization_ids.h"
#include "localization/localized_components.h"
#include "localization/multi_language_manager.h"

namespace eng {

const std::vector<std::pair<const char*, int>>& EnumNames<LanguageType>::names() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid. The numbers are written out by hand and must equal the
    // enumerators: "SC" is 1, which also selects the second entry of multiLanguages.
    static const std::vector<std::pair<const char*, int>> n = {{"EN", 0}, {"SC", 1}};
    return n;
}

const std::vector<std::pair<const char*, int>>& EnumNames<Enum_Localization>::names() {
    // One row per enumerator, 37 rows for ids 0 to 36. Appending an id takes an enumerator, a row
    // here and a higher kLocalizationCount; the compiler does not check that the three agree.
    static const std::vector<std::pair<const char*, int>> n = {
        {"quit_0", 0},
        {"restart_1", 1},
        {"game_over_2", 2},
        {"record_3", 3},
        {"score_4", 4},
        {"new_record_5", 5},
        {"combo_6", 6},
        {"pause_7", 7},
        {"bgm_8", 8},
        {"sfx_9", 9},
        {"resume_10", 10},
        {"tutorial_11", 11},
        {"aim_guide_12", 12},
        {"aim_classic_13", 13},
        {"aim_bounce_14", 14},
        {"daily_15", 15},
        {"hint_16", 16},
        {"watch_17", 17},
        {"skip_18", 18},
        {"best_game_19", 19},
        {"replay_20", 20},
        {"settings_21", 21},
        {"music_volume_22", 22},
        {"effects_volume_23", 23},
        {"aiming_24", 24},
        {"aim_drag_25", 25},
        {"aim_tap_26", 26},
        {"auto_hurry_27", 27},
        {"reduced_motion_28", 28},
        {"colour_safe_29", 29},
        {"vibration_30", 30},
        {"language_31", 31},
        {"off_32", 32},
        {"on_33", 33},
        {"back_34", 34},
        {"fire_35", 35},
        {"tutorial_tap_36", 36},
    };
    return n;
}

const std::vector<std::pair<const char*, int>>& EnumNames<Enum_Story>::names() {
    static const std::vector<std::pair<const char*, int>> n = {
        {"Mira_monologue_s1_01_0", 0},   {"Tao_speech_s1_02_1", 1},
        {"Mira_speech_s1_03_2", 2},      {"Tao_speech_s1_04_3", 3},
        {"Mira_speech_s1_05_4", 4},      {"Tao_speech_s1_06_5", 5},
        {"Pip_speech_s1_07_6", 6},       {"Mira_speech_s1_08_7", 7},
        {"Pip_monologue_s1_09_8", 8},    {"Tao_speech_s2_01_9", 9},
        {"Mira_speech_s2_02_10", 10},    {"Pip_speech_s2_03_11", 11},
        {"Tao_speech_s2_04_12", 12},     {"Mira_monologue_s2_05_13", 13},
        {"Pip_speech_s2_06_14", 14},     {"Mira_speech_s2_07_15", 15},
        {"Tao_speech_s2_08_16", 16},     {"Pip_speech_s2_09_17", 17},
        {"Mira_speech_s2_10_18", 18},    {"Pip_speech_s2_11_19", 19},
        {"Mira_monologue_s3_01_20", 20}, {"Tao_speech_s3_02_21", 21},
        {"Mira_speech_s3_03_22", 22},    {"Tao_speech_s3_04_23", 23},
        {"Pip_speech_s3_05_24", 24},     {"Mira_monologue_s3_06_25", 25},
        {"Pip_speech_s3_07_26", 26},     {"Mira_speech_s3_08_27", 27},
        {"Tao_speech_s3_09_28", 28},     {"Mira_speech_s4_01_29", 29},
        {"Tao_speech_s4_02_30", 30},     {"Mira_monologue_s4_03_31", 31},
        {"Pip_speech_s4_04_32", 32},     {"Tao_speech_s4_05_33", 33},
        {"Mira_speech_s4_06_34", 34},    {"Pip_speech_s4_07_35", 35},
        {"Tao_monologue_s4_08_36", 36},  {"Epilogue_37", 37},
    };
    return n;
}

}  // namespace eng

BB_REGISTER_TYPES(RegisterLocalizationTypes) {
    // The string is the type name that data files carry, so its spelling has to stay in step with
    // them. Both lists are looked up by position, which makes the order of their entries part of
    // the data.
    eng::Registry::Asset<LanuageText>("LanuageText")
        .Field("texts", &LanuageText::texts)
        .Field("storyStrings", &LanuageText::storyStrings);
    // Only the designer fields are registered; langText, the event and started_ are run-time
    // state. Table order matters: English at 0, Simplified Chinese at 1. Each table entry is read
    // through the FieldCodec for Ref<LanuageText>, which turns an asset name into a weak handle.
    eng::Registry::Component<MultiLanguageManager>("MultiLanguageManager")
        .Field("curLang", &MultiLanguageManager::curLang)
        .Field("multiLanguages", &MultiLanguageManager::multiLanguages);
    eng::Registry::Component<LocalizationText>("LocalizationText")
        .Field("textId", &LocalizationText::textId)
        .Field("fallbackText", &LocalizationText::fallbackText);
    // m_Label is left out because it is found at creation, not read from data.
    eng::Registry::Component<LocalizationRichText>("LocalizationRichText")
        .Field("textId", &LocalizationRichText::textId)
        .Field("fallbackText", &LocalizationRichText::fallbackText);
    // The field names match the two components above, but textId here is an Enum_Story: 25 means
    // Mira_monologue_s3_06_25, whereas in LocalizationText it means aim_drag_25.
    eng::Registry::Component<LocalizationStoryRichText>("LocalizationStoryRichText")
        .Field("textId", &LocalizationStoryRichText::textId)
        .Field("fallbackText", &LocalizationStoryRichText::fallbackText);
    // Pictures are listed in LanguageType order, so the second name is the one for SC.
    eng::Registry::Component<LocalizationUiSprite>("LocalizationUiSprite")
        .Field("localizationSprites", &LocalizationUiSprite::localizationSprites);
}
