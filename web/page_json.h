// The pieces of the JSON texts that the page's probes (web/page_probe.cpp, web/web_settings.cpp)
// write for the page and its tests: a flag, and the labels' language as the page names it.
// Linked into the web build only.
#pragma once

#include "localization/multi_language_manager.h"

namespace pagejson {

inline const char* Flag(bool b) {
    return b ? "true" : "false";
}

/// "SC" or "EN", as ?lang= names them.
inline const char* Language() {
    return MultiLanguageManager::CurLang() == LanguageType::SC ? "SC" : "EN";
}

}  // namespace pagejson
