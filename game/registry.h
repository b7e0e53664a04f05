// Composition root: registers every component and data-asset type with the engine's registry.
//
// Call once before loading a scene (the executable and the test fixtures do). Registration is
// idempotent: calling it again re-registers the same types.
#pragma once

namespace game {
void RegisterAllTypes();
}
