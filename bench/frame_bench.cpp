// One engine frame with 10,000 behaviours and 10,000 waiting timed sequences, and the heap
// allocations of a steady frame (the goal is 0).
#include <benchmark/benchmark.h>

#include "bench/support/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace {

class Spinner : public eng::Behaviour {
  public:
    float angle = 0;
    void Update() override { angle += 0.5f; }
    eng::Coroutine Wait() {
        for (;;) co_await eng::WaitForSeconds{1000.0f};
    }
};

void BM_FrameWith10kBehavioursAndSequences(benchmark::State& state) {
    eng::Engine engine;
    for (int i = 0; i < 10000; ++i) {
        auto* s = engine.scene().CreateGameObject("s")->AddComponent<Spinner>();
        s->StartCoroutine(s->Wait());
    }
    engine.Step(3);  // starts run; from here on frames are steady
    long long allocs = 0;
    long long frames = 0;
    for (auto _ : state) {
        long long before = bench::Allocations();
        engine.Tick(1.0f / 60);
        allocs += bench::Allocations() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameWith10kBehavioursAndSequences)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
