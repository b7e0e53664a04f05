// Seedable random numbers that every build draws alike (main thread only).
//
// `RandomStream` is one stream: the raw 32-bit outputs of `std::mt19937`, whose algorithm,
// seeding (`seed(uint32_t)`) and output the C++ standard fixes ([rand.eng.mers],
// [rand.predef]: the 10000th output for the default seed is 4123659995), so libstdc++, libc++
// and the web's library give the same bits. Every value is made from those bits by this file's
// own code, never by `std::uniform_*_distribution`, whose results the standard leaves to each
// library:
//   Range(int lo, int hi)      uniform in [lo, hi) (lo when hi <= lo): a raw draw r is rejected
//                              while r >= 2^32 - (2^32 mod n), n = hi - lo, and lo + r mod n
//                              is returned, so each value has the same count of raw draws;
//   value()                    uniform in [0, 1): the top 24 bits of one draw times 2^-24, a
//                              float that is exact;
//   Range(float lo, float hi)  lo + (hi - lo) * value(), in [lo, hi) (a result that rounds to
//                              hi is the float below it; lo when hi <= lo);
//   insideUnitSphere/Circle    points of the cube (square) [-1, 1) drawn axis by axis, x first,
//                              until one lies inside or on the unit sphere (circle).
// Only IEEE basic arithmetic is used, which gives the same bits everywhere.
//
// The game keeps several streams (`eng::Random::Of`), so a draw for a sound or an effect never
// moves the draws that decide the board; docs/architecture.md lists who draws from which.
#pragma once

#include <cstdint>
#include <random>

#include "engine/core/math.h"

namespace eng {

class RandomStream {
  public:
    explicit RandomStream(uint32_t seed = 5489u) : gen_(seed) {}
    void Seed(uint32_t seed) { gen_.seed(seed); }
    uint32_t NextUInt() { return static_cast<uint32_t>(gen_()); }
    int Range(int minInclusive, int maxExclusive);
    float Range(float minInclusive, float maxExclusive);
    float value();
    Vector3 insideUnitSphere();
    Vector2 insideUnitCircle();

  private:
    std::mt19937 gen_;
};

namespace Random {
/// The streams of the engine, each seeded by `InitState`.
///   Game       everything that decides play: the board's rows, numbers, colours, circles
///              (and the toolkit helpers of core/ that draw, when game code calls them);
///   Audio      which clip a sound or the music plays;
///   Effects    visual effects: shakes without a seed of their own, break-effect choice;
///   Interface  panels, touch effects and anything else only shown.
enum class Stream : uint8_t { Game, Audio, Effects, Interface };
inline constexpr int kStreamCount = 4;

/// Seeds every stream from `seed`: Game with `seed` itself, stream k > 0 with the low 32 bits
/// of SplitMix64 (Steele, Lea, Flood 2014) at state `seed` * 2^32 + k, so the streams of one
/// seed are unrelated and each seed's Game stream is that of `std::mt19937(seed)`.
void InitState(uint32_t seed);
/// The seed `InitState(seed)` gives `stream`.
uint32_t StreamSeed(uint32_t seed, Stream stream);
RandomStream& Of(Stream stream);

// The Game stream's draws (see RandomStream).
int Range(int minInclusive, int maxExclusive);
float Range(float minInclusive, float maxExclusive);
float value();
Vector3 insideUnitSphere();
Vector2 insideUnitCircle();
uint32_t NextUInt();
}  // namespace Random
}  // namespace eng
