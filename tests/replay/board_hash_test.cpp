// The board's checksum: FNV-1a 64 over each value's little-endian bytes, the exact bits of
// floats, order-sensitive, the same at compile time as at run time.
#include "replay/board_hash.h"

#include <gtest/gtest.h>

namespace {

using replay::BoardHash;

TEST(BoardHash, IsFnv1a64OverLittleEndianBytes) {
    EXPECT_EQ(BoardHash().Value(), 0xcbf29ce484222325ull);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : {0x61, 0, 0, 0, 0, 0, 0, 0}) h = (h ^ b) * 0x100000001b3ull;
    EXPECT_EQ(BoardHash().Int('a').Value(), h);
    static_assert(BoardHash().Uint(0x61).Value() == BoardHash().Int(0x61).Value());
    // A float is its 4 bytes of bits; a boolean one byte.
    h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : {0x00, 0x00, 0x80, 0x3f, 0x01}) h = (h ^ b) * 0x100000001b3ull;
    EXPECT_EQ(BoardHash().Float(1.0f).Bool(true).Value(), h);
}

TEST(BoardHash, TellsApartWhatABoardCanDifferIn) {
    const std::uint64_t values[] = {
        BoardHash().Floats(1.0f, 2.0f).Value(),
        BoardHash().Floats(2.0f, 1.0f).Value(),
        BoardHash().Float(0.0f).Value(),
        BoardHash().Float(-0.0f).Value(),
        BoardHash().Int(3).Int(4).Value(),
        BoardHash().Int(4).Int(3).Value(),
        BoardHash().Int(-1).Value(),
        BoardHash().Uint(1).Value(),
        BoardHash().Float(1.0f).Value(),
        BoardHash().Float(1.00000012f).Value(),
    };
    for (std::size_t i = 0; i < std::size(values); ++i)
        for (std::size_t j = i + 1; j < std::size(values); ++j) EXPECT_NE(values[i], values[j]);
    // Run time and compile time agree.
    constexpr std::uint64_t atCompile = BoardHash().Int(7).Float(0.5f).Bool(true).Value();
    volatile float half = 0.5f;
    EXPECT_EQ(BoardHash().Int(7).Float(half).Bool(true).Value(), atCompile);
}

}  // namespace
