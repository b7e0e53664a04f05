// Axis flags: the choice of one world or local axis, as a set of bits.
//
// None = 0, X = 1, Y = 2, Z = 4. Values combine as bits, so data may hold any integer, but the
// components that turn about "the" chosen axis act only on the single values 1, 2 and 4 and
// treat every other value (none, several axes, stray bits) as "no axis". In data an axis is
// written by name ("None", "X", "Y", "Z") or by number.
#pragma once

#include <utility>
#include <vector>

#include "engine/assets/data.h"

namespace eng {

enum class Axis : int { None = 0, X = 1, Y = 2, Z = 4 };

constexpr Axis operator|(Axis a, Axis b) {
    return static_cast<Axis>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasAxis(Axis set, Axis one) {
    return (static_cast<int>(set) & static_cast<int>(one)) != 0;
}

template <>
struct EnumNames<Axis> {
    static const std::vector<std::pair<const char*, int>>& names() {
        static const std::vector<std::pair<const char*, int>> n = {
            {"None", 0}, {"X", 1}, {"Y", 2}, {"Z", 4}};
        return n;
    }
};

}  // namespace eng
