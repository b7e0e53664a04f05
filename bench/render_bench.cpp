// Off-screen rendering cost of a full board with 500 balls and their trails, next to drawing
// 500 plain circles in one batch with the same renderer; and the time from start to the first
// drawn frame of the game scene.
//
// The board is the real game scene with six full rows of bricks that never break and a real
// shot of 500 balls kept in flight (the bottom is retagged "Wall"). Only drawing is timed: the
// frame is ticked outside the timed region. The engine's software rasteriser draws into a
// 540 x 960 picture, the size of the default window; it keeps the 64 x 64 pixel tiles whose
// content did not change since the previous frame. The reference circles move a few pixels
// every frame, as balls do, so every frame draws them anew (the picture counter
// `tiles_drawn` shows it). BB_RENDER_BENCH_STILL=1 stops ticking between draws (for profiling
// the drawing alone); run with --benchmark_repetitions and read the "min" rows on a shared
// machine. The board benchmark's argument picks what is drawn
// of the balls: 1 sprites and trails, 0 sprites only, 2 nothing (the full board alone), 3
// sprites and trails with every tile of the picture drawn anew each frame (no retained tiles).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "bench/support/balls_in_flight.h"
#include "bench/support/temp_settings.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "core/scene_extension.h"
#include "engine/assets/data.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/backend/sdl/soft_raster.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/services/prefs.h"
#include "ui/data_save_manager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The machine may be shared: with --benchmark_repetitions, "min" is the figure least disturbed
// by other work.
double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
constexpr int kBalls = 500;

eng::Engine::Options Portrait() {
    eng::Engine::Options o;
    o.screenWidth = 540;
    o.screenHeight = 960;
    return o;
}

void BM_RenderBoardWith500BallsAndTrails(benchmark::State& state) {
    benchsupport::TempSettings settings("render_bench");
    auto sink = eng::Debug::SetSink({});
    {
        eng::Engine engine(Portrait());
        benchsupport::BallsInFlight(engine, kBalls, kFrame);
        if (state.range(0) == 0)
            for (eng::Renderer* rr : eng::Renderer::All())
                if (auto* t = dynamic_cast<eng::TrailRenderer*>(rr)) t->SetEnabled(false);
        if (state.range(0) == 2)
            for (eng::Renderer* rr : eng::Renderer::All())
                if (rr->CompareTag("Ball")) rr->SetEnabled(false);
        eng::sdl::OffscreenRenderer r(540, 960);
        if (state.range(0) == 3) r.SetRetainTiles(false);
        const bool still = getenv("BB_RENDER_BENCH_STILL") != nullptr;  // for profiling
        r.Render();
        // BB_RENDER_BENCH_SHOT=dir saves the measured picture for a look.
        if (const char* shot = getenv("BB_RENDER_BENCH_SHOT"))
            r.SavePng(std::string(shot) + "/board_" + std::to_string(state.range(0)) + ".png");
        long long allocs = 0, frames = 0, tiles = 0;
        for (auto _ : state) {
            if (!still) {
                state.PauseTiming();
                engine.Tick(kFrame);
                state.ResumeTiming();
            }
            long long before = bench::Allocations();
            r.Render();
            allocs += bench::Allocations() - before;
            tiles += r.lastDrawnTiles();
            ++frames;
        }
        state.counters["tiles_drawn"] =
            frames ? static_cast<double>(tiles) / static_cast<double>(frames) : 0;
        state.counters["allocs_per_draw"] =
            frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
        state.counters["balls"] = static_cast<double>(BrickManager::Instance()->BallList().size());
    }
    eng::Debug::SetSink(std::move(sink));
}
BENCHMARK(BM_RenderBoardWith500BallsAndTrails)
    ->Arg(1)
    ->Arg(3)
    ->Arg(0)
    ->Arg(2)
    ->ComputeStatistics("min", Min)
    ->Unit(benchmark::kMillisecond);

void BM_Render500PlainCirclesInOneBatch(benchmark::State& state) {
    eng::Engine engine(Portrait());
    eng::sdl::OffscreenRenderer r(540, 960);
    for (auto _ : state) r.RenderCircles(kBalls);
    state.counters["tiles_drawn"] = r.lastDrawnTiles();
    if (const char* shot = getenv("BB_RENDER_BENCH_SHOT"))
        r.SavePng(std::string(shot) + "/circles.png");
}
BENCHMARK(BM_Render500PlainCirclesInOneBatch)
    ->ComputeStatistics("min", Min)
    ->Unit(benchmark::kMillisecond);

void BM_StartToFirstFrame(benchmark::State& state) {
    benchsupport::TempSettings settings("render_bench");
    auto sink = eng::Debug::SetSink({});
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        eng::DataLibrary::Clear();
        eng::Engine engine(Portrait());
        engine.LoadSceneNow("game");
        engine.Tick(kFrame);
        eng::sdl::OffscreenRenderer r(540, 960);
        r.Render();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
    }
    eng::Debug::SetSink(std::move(sink));
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {
// The board's own picture without balls in flight: what the ball drawing is added to.
void BM_RenderBoardWithoutBalls(benchmark::State& state) {
    benchsupport::TempSettings settings("render_bench");
    auto sink = eng::Debug::SetSink({});
    {
        eng::Engine engine(Portrait());
        engine.LoadSceneNow("game");
        engine.Step(30, kFrame);
        eng::sdl::OffscreenRenderer r(540, 960);
        for (auto _ : state) r.Render();
    }
    eng::Debug::SetSink(std::move(sink));
}
BENCHMARK(BM_RenderBoardWithoutBalls)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();

namespace {
// The rasteriser alone: 500 ball-sized discs and 500 trail ribbons (tapered, fading quads like
// the drawer's), every tile drawn every frame. Separates raster cost from scene walking.
void BM_RasterDiscsAndRibbons(benchmark::State& state) {
    const bool ribbons = state.range(0) != 0;
    std::vector<uint32_t> px(540 * 960);
    eng::sdl::SoftRaster r(px.data(), 540, 960, 540 * 4);
    r.SetRetainTiles(false);
    std::vector<uint32_t> tex(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
            float a = std::clamp(15.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            tex[static_cast<size_t>(y) * 32 + x] =
                (static_cast<uint32_t>(a * 255) << 24) | 0x00FFFFFFu;
        }
    eng::sdl::SoftTexture disc(32, 32, tex.data(), 32 * 4);
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    for (int i = 0; i < kBalls; ++i) {
        float x = static_cast<float>((i * 37) % 500) + 20,
              y = static_cast<float>((i * 91) % 900) + 30;
        SDL_Color c{255, 200, 100, 255};
        int b = static_cast<int>(v.size());
        if (ribbons) {
            SDL_Color c0{255, 200, 100, 140}, c1{255, 200, 100, 0};
            float dx = 0.5f, dy = 0.86f;  // flying up and to the right; the tail points back
            float nx = -dy, ny = dx, len = 54, w0 = 7;
            v.push_back({{x + nx * w0, y + ny * w0}, c0, {0.5f, 0.5f}});
            v.push_back({{x - dx * len, y + dy * len}, c1, {0.5f, 0.5f}});
            v.push_back({{x - dx * len + 0.01f, y + dy * len}, c1, {0.5f, 0.5f}});
            v.push_back({{x - nx * w0, y - ny * w0}, c0, {0.5f, 0.5f}});
        } else {
            v.push_back({{x - 9, y - 9}, c, {0, 0}});
            v.push_back({{x + 9, y - 9}, c, {1, 0}});
            v.push_back({{x + 9, y + 9}, c, {1, 1}});
            v.push_back({{x - 9, y + 9}, c, {0, 1}});
        }
        for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(b + k);
    }
    for (auto _ : state) {
        r.BeginFrame(SDL_Color{10, 12, 20, 255});
        r.Submit(ribbons ? nullptr : &disc, v.data(), static_cast<int>(v.size()), idx.data(),
                 static_cast<int>(idx.size()));
        r.EndFrame();
    }
}
BENCHMARK(BM_RasterDiscsAndRibbons)
    ->Arg(0)
    ->Arg(1)
    ->ComputeStatistics("min", Min)
    ->Unit(benchmark::kMillisecond);
}  // namespace
