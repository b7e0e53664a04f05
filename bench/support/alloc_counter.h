// Heap call counter shared by the benchmarks (see alloc_counter.cc): every malloc, calloc,
// realloc, aligned allocation and operator new of the process, shared libraries included, and
// the calls to the global operator new apart, so a window benchmark can tell the program's own
// C++ allocations from the C heap calls that SDL, X11 and the GL driver make inside it.
#pragma once

#include <atomic>

namespace bench {
extern std::atomic<long long> g_allocations;
extern std::atomic<long long> g_newCalls;
extern thread_local long long t_allocations;
/// While true, every heap call raises SIGTRAP first, so a debugger stops at each one with its
/// call stack (board_bench sets it during its measured frames when BB_ALLOC_TRAP is set).
extern bool g_trap;
/// Heap calls made so far by every thread of the process.
inline long long Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
/// Calls to the global operator new so far (the program's own C++ code: the C libraries it
/// loads allocate with malloc); each also counts once in Allocations().
inline long long NewCalls() {
    return g_newCalls.load(std::memory_order_relaxed);
}
/// Heap calls made so far by the calling thread.
inline long long ThreadAllocations() {
    return t_allocations;
}
}  // namespace bench
