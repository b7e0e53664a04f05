/*
 * Forwards to the engine's registry, which does the actual registering.
 */
#include "game/registry.h"

#include "engine/assets/data.h"

namespace game {
void RegisterAllTypes() {
    eng::Registry::EnsureRegistered();
}
}  // namespace game
