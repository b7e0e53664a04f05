// The language manager: one text table per language, the current language, and the refresh
// event that every localized label and picture listens to.
//
// `LanuageText` is a data asset (data/assets/<name>.json, type "LanuageText"), one per
// language: `texts` holds the interface labels indexed by `Enum_Localization`, `storyStrings`
// the story lines indexed by `Enum_Story`.
//
// `MultiLanguageManager` is a component singleton on the scene object that carries the
// language setting (`curLang`) and the tables (`multiLanguages`, indexed by `LanguageType`).
// The language a manager starts in is, first to last: the command line's (`--lang`,
// `OverrideLanguageAtLoad`), the player's stored choice (the query the stored settings install,
// `InstallStoredLanguage`), the system's (`--system-lang`, a browser's languages:
// `DefaultLanguageAtLoad`), the scene's `curLang`. After that it changes only through
// `SetCurLang` (the settings panel's choice, which wins over the command line's). Its `Init`
// (run when the component is created and on every language change) selects the current table
// into the static `langText` and raises the static `LocalizationUpdate`; enabling and disabling
// the manager raise the event too. Handlers run
// synchronously, so one language change rewrites every enabled localized element in the same
// frame.
//
// `langText` and `LocalizationUpdate` are statics: they outlive the manager and stay in force
// across scene changes until the next `Init`. `langText` is a weak handle, so a table that the
// data library has since released reads as "no table" (labels then show their fallback).
//
// Main thread only, except subscription to `LocalizationUpdate`, which is safe from any thread
// (the handler list is replaced by atomic compare-and-swap).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/singleton.h"
#include "engine/assets/data.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "localization/localization_ids.h"

class LanuageText : public eng::DataAsset {
  public:
    /// Interface labels, indexed by `Enum_Localization` value.
    std::vector<std::string> texts;
    /// Story lines, indexed by `Enum_Story` value.
    std::vector<std::string> storyStrings;
};

/// Data: a language table field names the asset ("LanguageText_EN"); the field keeps a weak
/// handle, so a table released by the data library reads as absent instead of dangling.
namespace eng {
template <>
struct FieldCodec<Ref<LanuageText>, void> {
    static void Read(const Json& j, Ref<LanuageText>& v, LoadContext& c) {
        v = detail::IsNull(j)
                ? nullptr
                : static_cast<LanuageText*>(detail::ReadAsset(j, typeid(LanuageText), c));
    }
};
}  // namespace eng

/// The language a person names on a command line: the table codes `EN` and `SC` and the
/// languages' own codes `en` and `zh`, with `zh-CN`, `zh_CN` and `zh-Hans` for Simplified
/// Chinese, in any letter case. Nullopt for anything else (an empty name, a space, another
/// language); `kLanguageNamesAccepted` lists what is accepted, for the error that says so.
std::optional<LanguageType> LanguageFromName(std::string_view name);
inline constexpr const char* kLanguageNamesAccepted =
    "EN or en (English); SC, zh, zh-CN, zh_CN or zh-Hans (Simplified Chinese), in any letter case";

class MultiLanguageManager : public SingletonMono<MultiLanguageManager> {
  public:
    // Designer fields (scene data).
    LanguageType curLang = LanguageType::EN;
    /// One table per language in use, indexed by `LanguageType` value.
    std::vector<eng::Ref<LanuageText>> multiLanguages;

    /// Raised whenever localized texts and pictures must be refreshed.
    static inline eng::MulticastEvent<> LocalizationUpdate;
    /// The table of the current language, shared by every look-up; unset until an `Init`.
    static inline eng::Ref<LanuageText> langText;
    static inline std::optional<LanguageType> s_languageOverride;
    static inline std::optional<LanguageType> s_languageDefault;

    /// The live manager's `curLang`; `EN` when there is no manager (or it was destroyed).
    static LanguageType CurLang();
    /// With a live manager: stores `lang` in its `curLang` and runs its `Init`, which reloads
    /// `langText` and refreshes every subscriber. Without one: does nothing.
    static void SetCurLang(LanguageType lang);
    /// A language that replaces the scene's `curLang` (and the stored one) whenever a manager
    /// starts (the executable's --lang flag, for trying both); nullopt restores the scene's own
    /// value.
    static void OverrideLanguageAtLoad(std::optional<LanguageType> lang);
    /// The system's language (the executable's --system-lang: a browser's languages), which a
    /// starting manager takes where neither an override nor a stored choice is; nullopt: none.
    static void DefaultLanguageAtLoad(std::optional<LanguageType> lang);
    /// The player's stored language, asked when a manager starts (nullopt: none stored); the
    /// stored settings install it once at program start. None installed: nothing is stored.
    static void InstallStoredLanguage(std::optional<LanguageType> (*stored)()) {
        storedLanguage_ = stored;
    }

    /// Interface label `strId` of the current table, the id wrapping around the table's length
    /// (a table of 10 texts shows entry 1 for id 11). None when no table is loaded or the list
    /// is empty.
    static std::optional<std::string> GetText(Enum_Localization strId);
    /// Story line `strId` of the current table, wrapping like `GetText`.
    static std::optional<std::string> GetStoryText(Enum_Story strId);

    /// Logs "MultiLanguageManager Init()", runs the base set-up, selects the table of
    /// `CurLang()` into `langText` and raises `LocalizationUpdate`. A language without a table
    /// leaves `langText` unset (logged as an error): every label then shows its fallback.
    void Init() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    /// Set once the starting language has been chosen: a later `Init` keeps `curLang`.
    bool started_ = false;
    static inline std::optional<LanguageType> (*storedLanguage_)() = nullptr;
};
