/*
 * Shapes a stream's raw 32-bit draws into ranges, unit floats and points, and holds the engine's
 * streams behind the free functions, whose draws all go to the Game stream. StreamSeed derives the
 * seeds from one number, both for the default state and in InitState. The number of raw draws a
 * call uses matters as much as its result, since it decides what the next call on that stream
 * gets.
 */
#include "engine/core/random.h"

#include <array>
#include <cmath>

namespace eng {

int RandomStream::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // Taken in 64 bits because hi - lo can exceed an int. For Range(0, 6), 2^32 mod 6 is 4, so the
    // limit is 4294967292 and the four highest draws are rejected.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Rejection keeps every value at the same count of accepted raw draws.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r = 0;
    do {
        r = NextUInt();
    } while (r >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

float RandomStream::value() {
    return static_cast<float>(NextUInt() >> 8) * 0x1p-24f;
}

float RandomStream::Range(float lo, float hi) {
    // Written as a negation so that a NaN bound also returns lo; no draw is used then.
    if (!(hi > lo)) return lo;
    const float r = lo + (hi - lo) * value();
    return r < hi ? r : std::nextafter(hi, lo);
}

Vector3 RandomStream::insideUnitSphere() {
    for (;;) {
        const float x = Range(-1.0f, 1.0f);
        const float y = Range(-1.0f, 1.0f);
        const float z = Range(-1.0f, 1.0f);
        Vector3 p{x, y, z};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector2 RandomStream::insideUnitCircle() {
    for (;;) {
        const float x = Range(-1.0f, 1.0f);
        const float y = Range(-1.0f, 1.0f);
        Vector2 p{x, y};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

namespace Random {
namespace {
std::array<RandomStream, kStreamCount>& Streams() {
    // Seeded on first use, so draws made before any InitState are repeatable too, as from seed
    // 12345.
    static std::array<RandomStream, kStreamCount> streams = [] {
        std::array<RandomStream, kStreamCount> s;
        for (int k = 0; k < kStreamCount; ++k)
            s[static_cast<size_t>(k)].Seed(StreamSeed(12345u, static_cast<Stream>(k)));
        return s;
    }();
    return streams;
}
}  // namespace

uint32_t StreamSeed(uint32_t seed, Stream stream) {
    const auto k = static_cast<uint64_t>(stream);
    if (k == 0) return seed;
    uint64_t z = ((static_cast<uint64_t>(seed) << 32) | k) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

void InitState(uint32_t seed) {
    for (int k = 0; k < kStreamCount; ++k)
        Streams()[static_cast<size_t>(k)].Seed(StreamSeed(seed, static_cast<Stream>(k)));
}

RandomStream& Of(Stream stream) {
    return Streams()[static_cast<size_t>(stream)];
}

int Range(int lo, int hi) {
    return Of(Stream::Game).Range(lo, hi);
}
float Range(float lo, float hi) {
    return Of(Stream::Game).Range(lo, hi);
}
float value() {
    return Of(Stream::Game).value();
}
Vector3 insideUnitSphere() {
    return Of(Stream::Game).insideUnitSphere();
}
Vector2 insideUnitCircle() {
    return Of(Stream::Game).insideUnitCircle();
}
uint32_t NextUInt() {
    return Of(Stream::Game).NextUInt();
}
}  // namespace Random
}  // namespace eng
