// The language names a person types: the table codes and the languages' own codes, in any
// letter case; anything else is no language.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "localization/multi_language_manager.h"

namespace {

TEST(LanguageFromName, AcceptsTheCodesInAnyCaseAndNothingElse) {
    const struct {
        std::string name;
        std::optional<LanguageType> lang;
    } cases[] = {
        {"EN", LanguageType::EN},      {"en", LanguageType::EN},
        {"En", LanguageType::EN},      {"SC", LanguageType::SC},
        {"sc", LanguageType::SC},      {"Sc", LanguageType::SC},
        {"zh", LanguageType::SC},      {"ZH", LanguageType::SC},
        {"zh-CN", LanguageType::SC},   {"zh_cn", LanguageType::SC},
        {"ZH_CN", LanguageType::SC},   {"zh-Hans", LanguageType::SC},
        {"zh-hans", LanguageType::SC}, {"", std::nullopt},
        {" en", std::nullopt},         {"en ", std::nullopt},
        {"eng", std::nullopt},         {"e", std::nullopt},
        {"fr", std::nullopt},          {"zh-TW", std::nullopt},
        {"zh-Hant", std::nullopt},     {"zh-", std::nullopt},
        {"zh cn", std::nullopt},       {"en-US", std::nullopt},
        {"\xc3\xa9n", std::nullopt},   {std::string("en\0", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        EXPECT_EQ(LanguageFromName(c.name), c.lang);
    }
    // The error's list names every accepted form.
    for (const char* name : {"EN", "en", "SC", "zh", "zh-CN", "zh_CN", "zh-Hans"})
        EXPECT_NE(std::string(kLanguageNamesAccepted).find(name), std::string::npos) << name;
}

}  // namespace
