/*
 * Picks one language table and serves interface labels and story lines from it. The first Init of
 * a manager settles its starting language; every Init then points langText at the matching table
 * and raises LocalizationUpdate, and SetCurLang stores a choice and runs Init again. Look-ups read
 * only the static langText, so they need no live manager, and they return nothing while it is
 * unset. The override and the default are merely kept until a manager starts.
 */
#include "localization/multi_language_manager.h"

#include <array>
#include <string>

#include "engine/core/log.h"

namespace {

// Entry `id` of `list`, the id reduced modulo the list's length; none for an empty list.
std::optional<std::string> Wrapped(const std::vector<std::string>& list, int id) {
    if (list.empty()) return std::nullopt;
    const int n = static_cast<int>(list.size());
    // C++'s % keeps the sign of the left operand, so n is added before the second %: with 10
    // entries, id -1 gives -1 + 10 = 9 and id 37 gives 7.
    return list[static_cast<size_t>(((id % n) + n) % n)];
}

}  // namespace

std::optional<LanguageType> LanguageFromName(std::string_view name) {
    struct Name {
        std::string_view text;  // lower case
        LanguageType lang;
    };
    static constexpr std::array<Name, 6> kNames = {{{"en", LanguageType::EN},
                                                    {"sc", LanguageType::SC},
                                                    {"zh", LanguageType::SC},
                                                    {"zh-cn", LanguageType::SC},
                                                    {"zh_cn", LanguageType::SC},
                                                    {"zh-hans", LanguageType::SC}}};
    for (const Name& n : kNames) {
        // Equal lengths keep n.text[i] in range below; no entry is empty, so an empty name matches
        // none.
        if (n.text.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            // ASCII folding only: a byte of a multi-byte character never matches a letter.
            char c = name[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == n.text[i];
        }
        if (same) return n.lang;
    }
    return std::nullopt;
}

LanguageType MultiLanguageManager::CurLang() {
    MultiLanguageManager* m = Instance();
    return m ? m->curLang : LanguageType::EN;
}

void MultiLanguageManager::SetCurLang(LanguageType lang) {
    MultiLanguageManager* m = Instance();
    if (!m) return;
    // Stored first, because Init reads the language back through CurLang().
    m->curLang = lang;
    m->Init();
}

std::optional<std::string> MultiLanguageManager::GetText(Enum_Localization strId) {
    LanuageText* table = langText.get();
    if (!table) return std::nullopt;
    return Wrapped(table->texts, static_cast<int>(strId));
}

std::optional<std::string> MultiLanguageManager::GetStoryText(Enum_Story strId) {
    LanuageText* table = langText.get();
    if (!table) return std::nullopt;
    return Wrapped(table->storyStrings, static_cast<int>(strId));
}

void MultiLanguageManager::Init() {
    eng::Debug::Log("MultiLanguageManager Init()");
    SingletonMono<MultiLanguageManager>::Init();
    if (!started_) {
        started_ = true;
        if (s_languageOverride) {
            curLang = *s_languageOverride;
        } else if (storedLanguage_) {
            // Asked only when there is no override; if it returns nothing, the default still
            // applies, just as it does when no query is installed.
            if (std::optional<LanguageType> stored = storedLanguage_())
                curLang = *stored;
            else if (s_languageDefault)
                curLang = *s_languageDefault;
        } else if (s_languageDefault) {
            curLang = *s_languageDefault;
        }
    }
    const int lang = static_cast<int>(CurLang());
    // curLang may hold a number outside the list, and a slot inside the list may be unset; both
    // count as having no table.
    if (lang >= 0 && lang < static_cast<int>(multiLanguages.size()) && multiLanguages[lang]) {
        langText = multiLanguages[static_cast<size_t>(lang)];
    } else {
        // A scene without a table for its language: show fallbacks rather than stale texts of
        // another language.
        langText = nullptr;
        eng::Debug::LogError("MultiLanguageManager: no language table for language " +
                             std::to_string(lang));
    }
    // Raised only once langText is settled: handlers run synchronously and would otherwise look
    // their texts up in the previous table.
    LocalizationUpdate.Invoke();
}

void MultiLanguageManager::OnEnable() {
    eng::Debug::Log("MultiLanguageManager OnEnable()");
    LocalizationUpdate.Invoke();
}

void MultiLanguageManager::OnDisable() {
    eng::Debug::Log("MultiLanguageManager OnDisable()");
    LocalizationUpdate.Invoke();
}

void MultiLanguageManager::OverrideLanguageAtLoad(std::optional<LanguageType> lang) {
    // Read only by a manager's first Init, so one that has already started keeps its language.
    s_languageOverride = lang;
}

void MultiLanguageManager::DefaultLanguageAtLoad(std::optional<LanguageType> lang) {
    s_languageDefault = lang;
}
