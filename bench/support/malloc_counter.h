// Heap call counters of the window benchmarks (see malloc_counter.cc). They are kept apart from
// alloc_counter.h so a window benchmark can tell the program's own C++ allocations from the
// C heap calls that SDL, X11 and the GL driver make inside it.
#pragma once

#include <atomic>

namespace bench {
extern std::atomic<long long> g_newCalls;
extern std::atomic<long long> g_heapCalls;
extern thread_local long long t_heapCalls;
/// Calls to the global operator new so far (the program's own C++ code: the C libraries it
/// loads allocate with malloc).
inline long long NewCalls() {
    return g_newCalls.load(std::memory_order_relaxed);
}
/// Calls to malloc, calloc, realloc and the aligned allocations so far, from every library and
/// thread of the process (operator new allocates through malloc, so it counts here too).
inline long long HeapCalls() {
    return g_heapCalls.load(std::memory_order_relaxed);
}
/// The same, made by the calling thread only.
inline long long ThreadHeapCalls() {
    return t_heapCalls;
}
}  // namespace bench
