#include "game/registry.h"

#include "core/register.h"

namespace game {
void RegisterAllTypes() {
    RegisterCoreTypes();
}
}  // namespace game
