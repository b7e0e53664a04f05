#include "game/registry.h"

#include "engine/data.h"

namespace game {
void RegisterAllTypes() {
    eng::Registry::EnsureRegistered();
}
}  // namespace game
