// The engine's one seedable random generator (main thread only).
//
// `Range(int, int)` is uniform in [min, max) (min when max <= min); `Range(float, float)` is
// uniform in [min, max] inclusive. Tests and seeded game runs call `InitState` so that runs
// are reproducible; the engine seeds it when created.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace eng::Random {
void InitState(uint32_t seed);
int Range(int minInclusive, int maxExclusive);
float Range(float minInclusive, float maxInclusive);
/// Uniform in [0, 1].
float value();
/// Uniform point inside (or on) the unit sphere.
Vector3 insideUnitSphere();
Vector2 insideUnitCircle();
/// Raw 32 random bits.
uint32_t NextUInt();
}  // namespace eng::Random
