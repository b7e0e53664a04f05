// Heap allocation counter shared by the benchmarks (see alloc_counter.cc).
#pragma once

#include <atomic>

namespace bench {
extern std::atomic<long long> g_allocations;
inline long long Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
}  // namespace bench
