// Stored settings: cost of one write, of one frame's worth of writes (50, as when every brick
// hit of a busy frame stores the score), of one read, and of one brick hit's settings traffic
// with its frame's commit, against a plain SQLite transaction of 50 writes measured in the same
// run (the batched-commit anchor).
//
// "Frame" runs each batch of 50 writes after 15 ms of idle time, as a game frame does; it reports
// the mean, median, 99th percentile and worst batch (the worst also catches the machine's own
// disk writeback and other load). "Burst" writes without any pause, a harsher load than a game
// produces, under which the background checkpoint has to hold writes back now and then.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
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
        store.Flush();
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
        store.Flush();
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

// What one brick hit asks of the settings: the score read and raised, the best score read and
// raised (a record run), the sound switch read.
void Hit(eng::PrefsStore& store, int& score) {
    store.SetInt("CurScore", store.GetInt("CurScore", 0) + 1);
    ++score;
    if (store.GetInt("BestScore", 0) < score) store.SetInt("BestScore", score);
    benchmark::DoNotOptimize(store.GetInt("SfxOn", 1));
}

// The anchor: 50 upserts of one key in one explicit transaction, on a file set up as the
// store sets up its own.
struct BatchedAnchor {
    TempStore tmp;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    int value = 0;
    BatchedAnchor() {
        sqlite3_open(tmp.path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) "
                     "STRICT, WITHOUT ROWID",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO prefs(key, value) VALUES('CurScore', ?1) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &upsert, nullptr);
    }
    ~BatchedAnchor() {
        sqlite3_finalize(upsert);
        sqlite3_close(db);
    }
    void Commit50() {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 50; ++i) {
            sqlite3_bind_int(upsert, 1, ++value);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// One iteration is one frame of `hits` brick hits and the frame's commit, then one anchor
// transaction. Reports the cost per hit, the anchor's cost per write and their ratio, and the
// heap calls of a steady frame: in the store alone (the hits) and with SQLite's commit.
void BM_PrefsHitPerFrame(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int hits = static_cast<int>(state.range(0));
    TempStore tmp;
    eng::PrefsStore store(tmp.path);
    BatchedAnchor anchor;
    int score = 0;
    for (int i = 0; i < 10; ++i) {  // the keys exist: later frames are steady
        Hit(store, score);
        store.Flush();
        anchor.Commit50();
    }
    double hitSeconds = 0, anchorSeconds = 0;
    long long storeAllocs = 0, frameAllocs = 0;
    for (auto _ : state) {
        long long before = bench::Allocations();
        auto start = Clock::now();
        for (int i = 0; i < hits; ++i) Hit(store, score);
        long long afterHits = bench::Allocations();
        store.Flush();
        auto mid = Clock::now();
        long long afterFlush = bench::Allocations();
        anchor.Commit50();
        auto end = Clock::now();
        hitSeconds += std::chrono::duration<double>(mid - start).count();
        anchorSeconds += std::chrono::duration<double>(end - mid).count();
        storeAllocs += afterHits - before;
        frameAllocs += afterFlush - before;
    }
    double n = static_cast<double>(state.iterations());
    double hitUs = hitSeconds * 1e6 / (n * hits);
    double anchorUs = anchorSeconds * 1e6 / (n * 50);
    state.counters["hit_us"] = hitUs;
    state.counters["anchor_us_per_write"] = anchorUs;
    state.counters["hit_to_anchor"] = hitUs / anchorUs;
    state.counters["store_allocs/frame"] = static_cast<double>(storeAllocs) / n;
    state.counters["allocs_with_commit/frame"] = static_cast<double>(frameAllocs) / n;
}
BENCHMARK(BM_PrefsHitPerFrame)->Arg(1)->Arg(5)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
