/*
 * Both helpers build their line in one shared static buffer and pass a view of it to the log, so
 * the next call overwrites the text.
 */
#include "board/board_log.h"

#include <charconv>
#include <cstring>

#include "engine/core/log.h"

namespace board_log {
namespace {
constexpr size_t kCap = 255;
char g_line[kCap + 1];

size_t Append(size_t at, std::string_view s) {
    // With `at` at 250 and 10 bytes to add, only 5 are copied.
    size_t n = s.size() < kCap - at ? s.size() : kCap - at;
    std::memcpy(g_line + at, s.data(), n);
    return at + n;
}
}  // namespace

void Joined(std::string_view a, std::string_view b) {
    size_t n = Append(Append(0, a), b);
    eng::Debug::Log(std::string_view(g_line, n));
}

void Number(std::string_view a, int n) {
    char digits[16];
    auto res = std::to_chars(digits, digits + sizeof digits, n);
    Joined(a, std::string_view(digits, static_cast<size_t>(res.ptr - digits)));
}
}  // namespace board_log
