/*
 * Draws every random value from one shared Mersenne Twister, so each draw shifts the results of
 * all later ones. A run repeats only with the same seed and the same sequence of calls.
 */
#include "engine/core/random.h"

#include <random>

namespace eng::Random {
namespace {
std::mt19937& Gen() {
    static std::mt19937 g(12345u);
    return g;
}
}  // namespace

void InitState(uint32_t seed) {
    Gen().seed(seed);
}
uint32_t NextUInt() {
    return static_cast<uint32_t>(Gen()());
}

int Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // The 64-bit difference holds spans beyond the int range, such as 4000000000 for -2000000000
    // to 2000000000.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Rejection sampling keeps the draw exactly uniform.
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    // With a span of 10 the limit is 4294967290, so the top six draws are rejected.
    uint64_t r;
    do {
        r = NextUInt();
    } while (r >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

float value() {
    return static_cast<float>(NextUInt() / 4294967295.0);
}

float Range(float lo, float hi) {
    return lo + (hi - lo) * value();
}

Vector3 insideUnitSphere() {
    for (;;) {
        // Braces evaluate their items left to right, which fixes the order of the three draws.
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector2 insideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}
}  // namespace eng::Random
