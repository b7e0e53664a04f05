/*
 * Runs the base class's Init, then turns off screen sleep.
 */
#include "core/global_manager.h"

#include "engine/core/application.h"

void GlobalManager::Init() {
    SingletonMono<GlobalManager>::Init();
    eng::Screen::SetSleepTimeout(eng::SleepTimeout::NeverSleep);
}
