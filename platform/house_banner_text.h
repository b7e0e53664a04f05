// What the house banner says: one line promoting the game's own features, per language.
//
// This file installs, when the program starts, the house banner's text source of the ads
// service (engine/services/ads.h): the line of the language manager's current language, so a banner
// follows a language change in the same frame.
#pragma once

#include <string_view>

#include "localization/localization_ids.h"

/// The line for `lang`; English for a language without a line of its own.
std::string_view HouseBannerText(LanguageType lang);
