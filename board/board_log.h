// Diagnostic log lines of the board built without touching the heap.
//
// Contact handlers write a line on every contact, hundreds of times a frame with a full board;
// these helpers join the pieces in a fixed buffer (long names are cut at 255 bytes) and hand
// the line to the engine log as a view, so a steady frame allocates nothing.
#pragma once

#include <string_view>

namespace board_log {
/// Logs `a` followed by `b`.
void Joined(std::string_view a, std::string_view b);
/// Logs `a` followed by `n` in plain decimal.
void Number(std::string_view a, int n);
}  // namespace board_log
