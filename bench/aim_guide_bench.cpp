// Headless cost of an aiming frame of the real game scene with each aim guide, and heap
// allocations per steady frame.
//
// The board holds 42 bricks in six full rows; the pointer is held and moves every frame through
// a sweep of aims from flat left to flat right, so every frame draws the guide anew: the
// classic line (Arg 0) or the Bounce guide (Arg 1: two circle casts against the world per
// frame). "DrawOnly" times the guide's draw call alone, outside the frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/support/alloc_counter.h"
#include "bench/support/temp_settings.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/draw_balls_in_line.h"
#include "core/scene_extension.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/prefs.h"
#include "ui/data_save_manager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// The aim of frame `i` of the sweep: 1 to 179 degrees and back.
eng::Vector3 Aim(long long i) {
    int k = static_cast<int>(i % 356);
    float deg = static_cast<float>(k < 178 ? 1 + k : 357 - k);
    float a = deg * 3.14159265f / 180.0f;
    return {std::cos(a), std::sin(a), 0};
}

template <class Body>
void WithAimingBoard(benchmark::State& state, Body body) {
    benchsupport::TempSettings settings("aim_guide_bench");
    auto previousSink = eng::Debug::SetSink({});
    {
        eng::Engine engine;
        engine.LoadSceneNow("game");
        DataSaveManager::SetAimGuide(state.range(0) ? AimGuideStyle::Bounce
                                                    : AimGuideStyle::Classic);
        BrickManager& board = *BrickManager::Instance();
        SceneExtension::ClearChildren(board.brickParent.get());
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < BrickManager::MapColumn; ++col) {
                auto* go =
                    eng::Instantiate(board.brickTemplate, eng::Vector3(col - 3.0f, 4.0f - row, 0),
                                     eng::Quaternion::identity(), board.brickParent.get());
                go->GetComponent<BrickController>()->Init(100, 0);
            }
        engine.Step(240, kFrame);  // past the start delay, the pop-ins and the tutorial hint
        eng::Camera* cam = eng::Camera::main();
        eng::Vector3 launch = BrickManager::FakeBall()->transform()->position();
        auto screen = [&](long long i) {
            eng::Vector3 s = cam->WorldToScreenPoint(launch + Aim(i) * 2.0f);
            return eng::Vector2(s.x, s.y);
        };
        engine.input().PointerDown(screen(0));
        engine.Step(2, kFrame);  // the guide's dots exist from here on
        body(state, engine, board, launch, screen);
    }
    eng::Debug::SetSink(std::move(previousSink));
}

void BM_AimingFrame(benchmark::State& state) {
    WithAimingBoard(state, [](benchmark::State& st, eng::Engine& engine, BrickManager&,
                              eng::Vector3, auto screen) {
        long long allocs = 0, frames = 0;
        for (auto _ : st) {
            engine.input().PointerMove(screen(frames));
            long long before = bench::Allocations();
            engine.Tick(kFrame);
            allocs += bench::Allocations() - before;
            ++frames;
        }
        st.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    });
}

void BM_DrawOnly(benchmark::State& state) {
    WithAimingBoard(state, [](benchmark::State& st, eng::Engine&, BrickManager& board,
                              eng::Vector3 launch, auto) {
        DrawBallsInLine& line = *board.drawBallsInLine;
        long long i = 0, allocs = 0;
        for (auto _ : st) {
            long long before = bench::Allocations();
            line.DrawLine(launch, Aim(i++));
            allocs += bench::Allocations() - before;
        }
        st.counters["allocs_per_draw"] = static_cast<double>(allocs) / static_cast<double>(i);
    });
}

}  // namespace

BENCHMARK(BM_AimingFrame)->Arg(0)->Arg(1)->ArgName("bounce")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawOnly)->Arg(0)->Arg(1)->ArgName("bounce")->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
