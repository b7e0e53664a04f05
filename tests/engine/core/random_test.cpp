// Golden draws: every standard library and every build must give these exact values, since the
// generator's raw output is fixed by the C++ standard and every value is made from it by the
// engine's own code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/random.h"

namespace {

using eng::RandomStream;
using eng::Random::Stream;

TEST(RandomStream, RawOutputIsTheStandardsMersenneTwister) {
    RandomStream standard;  // the default seed, 5489
    uint32_t v = 0;
    // Only the last draw is kept: the C++ standard fixes the 10000th output of a default-seeded
    // mt19937, so this one number checks the whole run.
    for (int i = 0; i < 10000; ++i) v = standard.NextUInt();
    EXPECT_EQ(v, 4123659995u);
}

TEST(RandomStream, TheFirstDrawsOfASeedAreTheGoldenOnes) {
    // Every draw below comes from this one stream, so the order of the loops is part of the golden
    // data. Adding, dropping or moving a draw shifts all the values after it.
    RandomStream s(3);
    std::vector<uint32_t> raw;
    for (int i = 0; i < 4; ++i) raw.push_back(s.NextUInt());
    EXPECT_EQ(raw, (std::vector<uint32_t>{2365658986u, 303761048u, 3041471737u, 3607553667u}));
    std::vector<int> small, large;
    for (int i = 0; i < 8; ++i) small.push_back(s.Range(0, 7));
    for (int i = 0; i < 4; ++i) large.push_back(s.Range(-5, 1000000));
    EXPECT_EQ(small, (std::vector<int>{0, 6, 2, 4, 5, 0, 6, 6}));
    EXPECT_EQ(large, (std::vector<int>{382125, 506814, 96931, 666824}));
    std::vector<float> jitter, unit;
    for (int i = 0; i < 4; ++i) jitter.push_back(s.Range(-0.3f, 0.3f));
    for (int i = 0; i < 4; ++i) unit.push_back(s.value());
    // Hexadecimal literals state the floats exactly, which lets the comparison be for equality
    // instead of within a tolerance.
    EXPECT_EQ(jitter, (std::vector<float>{-0x1.13941ep-2f, -0x1.f371aap-3f, -0x1.22ee8p-5f,
                                          0x1.decc7p-4f}));
    EXPECT_EQ(unit,
              (std::vector<float>{0x1.e97dcp-6f, 0x1.29b7dp-3f, 0x1.d3cc14p-2f, 0x1.d00c64p-2f}));
    eng::Vector3 p = s.insideUnitSphere();
    EXPECT_EQ(p.x, 0x1.317268p-2f);
    EXPECT_EQ(p.y, -0x1.233fc8p-1f);
    EXPECT_EQ(p.z, -0x1.c5a878p-2f);
}

TEST(RandomStream, RangesStayInsideTheirBounds) {
    RandomStream s(11);
    const float lo = 1.0f, hi = std::nextafter(1.0f, 2.0f);  // one float wide: always lo
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(s.Range(lo, hi), lo);
        const float u = s.value();
        EXPECT_TRUE(u >= 0.0f && u < 1.0f) << u;
        const int k = s.Range(-2, 3);
        EXPECT_TRUE(k >= -2 && k < 3) << k;
    }
    // An empty or reversed range gives back its first argument: 4 for (4, 4) and also for (4, -1).
    EXPECT_EQ(s.Range(4, 4), 4);
    EXPECT_EQ(s.Range(4, -1), 4);
    EXPECT_EQ(s.Range(2.5f, 2.5f), 2.5f);
}

TEST(RandomStreams, EachSeedGivesEveryStreamItsOwnGoldenSeed) {
    // The game stream uses the given seed unchanged, so its first draw after InitState(3) is the
    // same 2365658986 that RandomStream(3) gives above.
    EXPECT_EQ(eng::Random::StreamSeed(3, Stream::Game), 3u);
    EXPECT_EQ(eng::Random::StreamSeed(3, Stream::Audio), 3410555266u);
    EXPECT_EQ(eng::Random::StreamSeed(3, Stream::Effects), 2881401565u);
    EXPECT_EQ(eng::Random::StreamSeed(3, Stream::Interface), 1964279160u);
    // Draws from the other streams never move the game's.
    eng::Random::InitState(3);
    const uint32_t first = eng::Random::NextUInt();
    eng::Random::InitState(3);
    // Five draws from each other stream come between the reset and the game's next draw; if they
    // shared any state, that draw would differ from first.
    for (Stream other : {Stream::Audio, Stream::Effects, Stream::Interface})
        for (int i = 0; i < 5; ++i) eng::Random::Of(other).NextUInt();
    EXPECT_EQ(eng::Random::NextUInt(), first);
    EXPECT_EQ(first, 2365658986u);
}

}  // namespace
