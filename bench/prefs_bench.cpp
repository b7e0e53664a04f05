// Stored settings: cost of one committed write, of one frame's worth of writes (50, as when every
// brick hit of a busy frame stores the score), and of one read.
//
// "Frame" runs each batch of 50 writes after 15 ms of idle time, as a game frame does; it reports
// the mean, median, 99th percentile and worst batch (the worst also catches the machine's own
// disk writeback and other load). "Burst" writes without any pause, a harsher load than a game
// produces, under which the background checkpoint has to hold writes back now and then.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "engine/services/prefs.h"

namespace fs = std::filesystem;

namespace {

// A fresh settings file in its own temporary folder, removed afterwards.
struct TempStore {
    fs::path dir;
    std::string path;
    TempStore() {
        std::string tmpl = (fs::temp_directory_path() / "prefs_bench_XXXXXX").string();
        if (mkdtemp(tmpl.data())) dir = tmpl;
        path = (dir / "settings.db").string();
    }
    ~TempStore() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    double WalKb() const {
        std::error_code ec;
        auto size = fs::file_size(path + "-wal", ec);
        return ec ? 0.0 : static_cast<double>(size) / 1024.0;
    }
};

void BM_PrefsSetInt(benchmark::State& state) {
    TempStore tmp;
    eng::PrefsStore store(tmp.path);
    int value = 0;
    long long allocs = bench::Allocations();
    for (auto _ : state) store.SetInt("CurScore", ++value);
    state.counters["allocs/op"] = benchmark::Counter(
        static_cast<double>(bench::Allocations() - allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PrefsSetInt);

void BM_PrefsSetInt50Burst(benchmark::State& state) {
    TempStore tmp;
    eng::PrefsStore store(tmp.path);
    int value = 0;
    double maxWal = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) store.SetInt("CurScore", ++value);
        state.PauseTiming();
        maxWal = std::max(maxWal, tmp.WalKb());
        state.ResumeTiming();
    }
    state.counters["max_wal_kb"] = maxWal;
}
BENCHMARK(BM_PrefsSetInt50Burst);

void BM_PrefsSetInt50Frame(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    TempStore tmp;
    eng::PrefsStore store(tmp.path);
    int value = 0;
    double maxWal = 0;
    long long allocs = 0;
    std::vector<double> frameUs;
    frameUs.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        long long before = bench::Allocations();
        auto start = Clock::now();
        for (int i = 0; i < 50; ++i) store.SetInt("CurScore", ++value);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        allocs += bench::Allocations() - before;
        state.SetIterationTime(seconds);
        frameUs.push_back(seconds * 1e6);
        maxWal = std::max(maxWal, tmp.WalKb());
    }
    std::sort(frameUs.begin(), frameUs.end());
    auto at = [&](double q) { return frameUs[static_cast<size_t>(q * (frameUs.size() - 1))]; };
    state.counters["p50_frame_us"] = at(0.5);
    state.counters["p99_frame_us"] = at(0.99);
    state.counters["worst_frame_us"] = frameUs.back();
    state.counters["max_wal_kb"] = maxWal;
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PrefsSetInt50Frame)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_PrefsGetInt(benchmark::State& state) {
    TempStore tmp;
    eng::PrefsStore store(tmp.path);
    store.SetInt("MusicOn", 1);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("MusicOn", 1));
}
BENCHMARK(BM_PrefsGetInt);

}  // namespace

BENCHMARK_MAIN();
