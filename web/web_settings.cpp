// What the browser tells the game's settings, linked into the web build only: the system's
// wish for reduced motion (`prefers-reduced-motion`), which the stored settings follow while
// the player has stored no choice of their own, and the vibrator, where the browser has
// `navigator.vibrate` (without it the settings panel hides its vibration row). For the browser
// tests, `bb_settings_state` reads the player's choices as the settings panel shows them,
// without changing anything.
#include <emscripten.h>

#include <cstdio>

#include "engine/services/prefs.h"
#include "ui/data_save_manager.h"
#include "ui/haptics.h"
#include "web/page_json.h"

namespace {

// JavaScript, which clang-format would take for C++ and break.
// clang-format off
EM_JS(int, bb_web_reduced_motion, (), {
    return (typeof matchMedia === 'function' &&
            matchMedia('(prefers-reduced-motion: reduce)').matches) ? 1 : 0;
});
EM_JS(int, bb_web_can_vibrate, (), {
    return (typeof navigator === 'object' && typeof navigator.vibrate === 'function') ? 1 : 0;
});
EM_JS(void, bb_web_vibrate, (int ms), {
    try { navigator.vibrate(ms); } catch (e) { /* refused before the page's first gesture */ }
});
// clang-format on

[[maybe_unused]] const bool kInstalled = [] {
    DataSaveManager::InstallSystemDefaults(
        {.reducedMotion = [] { return bb_web_reduced_motion() != 0; }});
    Haptics::Install({.available = [] { return bb_web_can_vibrate() != 0; },
                      .pulse = [](int ms) { bb_web_vibrate(ms); }});
    return true;
}();

using pagejson::Flag;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* bb_settings_state() {
    static char text[320];
    std::snprintf(text, sizeof text,
                  "{\"musicVolume\":%d,\"effectsVolume\":%d,\"aimGuide\":%d,\"aimMode\":%d,"
                  "\"autoHurry\":%s,\"reducedMotion\":%s,\"reducedMotionStored\":%s,"
                  "\"colourSafe\":%s,\"vibration\":%s,\"canVibrate\":%s,\"language\":\"%s\"}",
                  DataSaveManager::GetMusicVolume(), DataSaveManager::GetEffectsVolume(),
                  static_cast<int>(DataSaveManager::GetAimGuide()),
                  static_cast<int>(DataSaveManager::GetAimMode()),
                  Flag(DataSaveManager::IsAutoHurry()), Flag(DataSaveManager::IsReducedMotion()),
                  Flag(eng::PlayerPrefs::HasKey(DataSaveManager::ReducedMotion)),
                  Flag(DataSaveManager::IsColourSafe()), Flag(DataSaveManager::IsVibrationOn()),
                  Flag(Haptics::Available()), pagejson::Language());
    return text;
}
