// Composition root of the type registry.
//
// Every library registers its component and asset types with BB_REGISTER_TYPES next to the
// types themselves; the registry runs those functions before its first use. The executable,
// the tests and the benchmarks link the libraries whole so that no registration is dropped.
#pragma once

namespace game {
/// Runs every pending registration now (optional: look-ups do it on demand).
void RegisterAllTypes();
}  // namespace game
