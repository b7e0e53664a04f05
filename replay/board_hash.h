// The board's checksum: a 64-bit hash of the board's state after a shot, which a replay stores
// per shot and a player of the replay compares, so the first shot whose board differs is found.
//
// The algorithm is FNV-1a 64 (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over the
// little-endian bytes of each value added, in the order added: integers as 8 bytes (two's
// complement), floats as the 4 bytes of their exact IEEE-754 bits (so 0.0 and -0.0 differ, and
// every NaN hashes as its bits), booleans as 1 byte. It makes no heap call and no library call,
// so it costs the same in every build and gives the same value on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace replay {

class BoardHash {
  public:
    static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;

    constexpr BoardHash& Int(std::int64_t v) { return Bytes(static_cast<std::uint64_t>(v), 8); }
    constexpr BoardHash& Uint(std::uint64_t v) { return Bytes(v, 8); }
    // The compilers' builtin: the browser build's C++ library has no std::bit_cast.
    constexpr BoardHash& Float(float v) { return Bytes(__builtin_bit_cast(std::uint32_t, v), 4); }
    constexpr BoardHash& Bool(bool v) { return Bytes(v ? 1u : 0u, 1); }
    /// A point or a vector: x, then y.
    constexpr BoardHash& Floats(float x, float y) { return Float(x).Float(y); }

    /// Raw bytes, in order (the data fingerprint hashes files with it).
    constexpr BoardHash& Raw(const unsigned char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= bytes[i];
            h_ *= kPrime;
        }
        return *this;
    }

    constexpr std::uint64_t Value() const { return h_; }

  private:
    constexpr BoardHash& Bytes(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            h_ ^= (v >> (8 * i)) & 0xFFu;
            h_ *= kPrime;
        }
        return *this;
    }
    std::uint64_t h_ = kOffsetBasis;
};

}  // namespace replay
