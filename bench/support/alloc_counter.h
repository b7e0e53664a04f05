// Heap call counter shared by the benchmarks (see alloc_counter.cc): every malloc, calloc,
// realloc, aligned allocation and operator new of the process, shared libraries included.
#pragma once

#include <atomic>

namespace bench {
extern std::atomic<long long> g_allocations;
extern thread_local long long t_allocations;
/// While true, every heap call raises SIGTRAP first, so a debugger stops at each one with its
/// call stack (board_bench sets it during its measured frames when BB_ALLOC_TRAP is set).
extern bool g_trap;
/// Heap calls made so far by every thread of the process.
inline long long Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
/// Heap calls made so far by the calling thread.
inline long long ThreadAllocations() {
    return t_allocations;
}
}  // namespace bench
