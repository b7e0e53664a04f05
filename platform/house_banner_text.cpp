/*
 * Chooses the house banner's line by language and gives the ads service a callback that fetches
 * it.
 */
#include "platform/house_banner_text.h"

#include "engine/services/ads.h"
#include "localization/multi_language_manager.h"

std::string_view HouseBannerText(LanguageType lang) {
    switch (lang) {
        case LanguageType::SC:
            return "连击得分，解救额外小球，刷新你的最高纪录！";
        case LanguageType::EN:
            break;
    }
    return "Chain combos, free extra balls, beat your best score!";
}

namespace {
// The comma expression exists for its side effect: initialising this constant installs the
// callback.
[[maybe_unused]] const bool kHouseTextInstalled =
    (eng::Ads::SetHouseTextSource([] { return HouseBannerText(MultiLanguageManager::CurLang()); }),
     true);
}  // namespace
