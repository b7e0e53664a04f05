// The log file: cost of one info line through the engine log into the log file (kept, flushed,
// not shown on the terminal), of the same line with the files rotating every 64 KiB, and of a
// plain fwrite + fflush of the same bytes to a file (the anchor: one write call per line), with
// the heap calls per line.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/alloc_counter.h"
#include "engine/core/log.h"
#include "engine/logfile/log_file.h"

namespace fs = std::filesystem;

namespace {

const std::string kLine = "GenerateNewBricksInRow brickNumber: 5";

struct TempFolder {
    fs::path dir;
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "log_bench_XXXXXX").string();
        if (mkdtemp(tmpl.data())) dir = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void RunLogFile(benchmark::State& state, std::size_t maxFileBytes) {
    TempFolder tmp;
    eng::LogFile::Options o;
    o.folder = tmp.dir.string();
    o.maxFileBytes = maxFileBytes;
    o.terminal = [](eng::LogLevel, std::string_view) {};
    eng::LogFile log(std::move(o));
    if (!log.writing()) state.SkipWithError("the log file cannot be opened");
    const long long allocs = bench::Allocations();
    for (auto _ : state) eng::Debug::Log(kLine);
    state.counters["allocs/op"] = benchmark::Counter(
        static_cast<double>(bench::Allocations() - allocs), benchmark::Counter::kAvgIterations);
}

void BM_LogFileInfoLine(benchmark::State& state) {
    RunLogFile(state, 1024 * 1024 * 1024);
}
BENCHMARK(BM_LogFileInfoLine);

void BM_LogFileInfoLineRotating(benchmark::State& state) {
    RunLogFile(state, 64 * 1024);
}
BENCHMARK(BM_LogFileInfoLineRotating);

void BM_PlainFileWriteFlush(benchmark::State& state) {
    TempFolder tmp;
    std::FILE* f = std::fopen((tmp.dir / "plain.log").c_str(), "ab");
    if (!f) state.SkipWithError("cannot open the file");
    const std::string line = "[2026-01-01 00:00:00.000] [12345] [info] " + kLine + "\n";
    for (auto _ : state) {
        if (!f) break;
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
    }
    if (f) std::fclose(f);
}
BENCHMARK(BM_PlainFileWriteFlush);

}  // namespace

BENCHMARK_MAIN();
