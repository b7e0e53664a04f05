// Headless frame cost of a full board with 100, 500 and 1,000 balls in flight, next to raw
// Box2D stepping the same bodies in this binary, and heap allocations per steady frame.
//
// "Board" is the real game scene: 42 bricks in six full rows (with hit counts so high that none
// breaks), the walls, and a real shot of N balls fired by scripted pointer input; the bottom is
// retagged "Wall" so that no ball ever lands and the balls stay in flight. Every contact runs
// the game's handlers: the ball's velocity correction, colour and log line, the brick's hit
// count, label and colour, the score and combo counters with the stored score written at each
// hit. Sound effects are switched off in the stored settings (the sound call still reads the
// switch on every hit), so no temporary sources are made. Measuring starts once every ball has
// left and the frames are steady.
//
// "RawBox2D" builds the same bodies (walls, brick boxes, triggers, and the balls at the board's
// positions and velocities when its measurement began) in a plain b2World, balls not colliding
// with each other, and steps it on the same 0.02 s fixed steps from 1/60 s frames, with no
// contact listener.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "bench/support/temp_settings.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "core/scene_extension.h"
#include "engine/assets/data.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics2d.h"
#include "engine/services/prefs.h"
#include "ui/data_save_manager.h"
#include "ui/score_panel_controller.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Box {
    float x, y, hx, hy;
    bool sensor;
};
struct BallState {
    float x, y, vx, vy;
};
/// The bodies of a board at the start of its measurement, for the raw run.
struct Snapshot {
    std::vector<Box> boxes;
    std::vector<BallState> balls;
    float radius = 0.15f;
};
std::map<int, Snapshot>& Snapshots() {
    static std::map<int, Snapshot> s;
    return s;
}

void CollectBox(eng::GameObject* go, Snapshot& s) {
    if (auto* c = go->GetComponent<eng::BoxCollider2D>()) {
        eng::Vector3 p = go->transform()->position();
        eng::Vector3 k = go->transform()->lossyScale();
        s.boxes.push_back({p.x + c->offset.x, p.y + c->offset.y, c->size.x * std::fabs(k.x) / 2,
                           c->size.y * std::fabs(k.y) / 2, c->isTrigger});
    }
    for (eng::Transform* ch : go->transform()->children()) CollectBox(ch->gameObject(), s);
}

void BM_BoardFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    benchsupport::TempSettings settings("board_bench");
    auto previousSink = eng::Debug::SetSink({});
    {
        eng::Engine engine;
        engine.LoadSceneNow("game");
        DataSaveManager::SetIsSfxOn(false);
        BrickManager& board = *BrickManager::Instance();
        engine.scene().Find("Bottom")->SetTag("Wall");
        SceneExtension::ClearChildren(board.brickParent.get());
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < BrickManager::MapColumn; ++col) {
                auto* go =
                    eng::Instantiate(board.brickTemplate, eng::Vector3(col - 3.0f, 4.0f - row, 0),
                                     eng::Quaternion::identity(), board.brickParent.get());
                go->GetComponent<BrickController>()->Init(100000000, 0);
            }
        board.SetCurBallNumber(n);
        engine.Step(30, kFrame);
        // A real shot up and to the right, by pointer input.
        eng::Camera* cam = eng::Camera::main();
        eng::Vector3 launch = BrickManager::FakeBall()->transform()->position();
        eng::Vector3 aim = cam->WorldToScreenPoint(launch + eng::Vector3(1, 3, 0));
        engine.input().PointerDown({aim.x, aim.y});
        engine.Tick(kFrame);
        engine.input().PointerUp({aim.x, aim.y});
        engine.Tick(kFrame);
        while (static_cast<int>(board.BallList().size()) < n &&
               eng::Time::realtimeSinceStartup() < 600)
            engine.Tick(kFrame);
        engine.Step(240, kFrame);  // trails and contact buffers reach their steady size

        Snapshot snap;
        for (eng::GameObject* root : engine.scene().roots())
            if (root->name() == "Walls" || root->name() == "Bricks") CollectBox(root, snap);
        for (auto& r : board.BallList()) {
            eng::Vector3 p = r->transform()->position();
            eng::Vector2 v = r->rigid2d->velocity();
            snap.balls.push_back({p.x, p.y, v.x, v.y});
        }
        Snapshots()[n] = snap;

        long long allocs = 0, frames = 0;
        int scoreBefore = ScorePanelController::CurScore();
        for (auto _ : state) {
            long long before = bench::Allocations();
            engine.Tick(kFrame);
            allocs += bench::Allocations() - before;
            ++frames;
        }
        state.counters["balls_in_flight"] = static_cast<double>(board.BallList().size());
        state.counters["allocs_per_frame"] =
            static_cast<double>(allocs) / static_cast<double>(frames);
        state.counters["brick_hits_per_frame"] =
            static_cast<double>(ScorePanelController::CurScore() - scoreBefore) /
            static_cast<double>(frames);
    }
    eng::Debug::SetSink(std::move(previousSink));
}

void BM_RawBox2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto it = Snapshots().find(n);
    if (it == Snapshots().end()) {
        state.SkipWithError("run BM_BoardFrame with the same ball count first");
        return;
    }
    const Snapshot& s = it->second;
    b2World world(b2Vec2(0, -9.81f));
    for (const Box& b : s.boxes) {
        b2BodyDef bd;
        bd.position.Set(b.x, b.y);
        b2Body* body = world.CreateBody(&bd);
        b2PolygonShape shape;
        shape.SetAsBox(b.hx, b.hy);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.isSensor = b.sensor;
        fd.friction = 0;
        fd.restitution = 1;
        fd.restitutionThreshold = 0;
        body->CreateFixture(&fd);
    }
    for (const BallState& b : s.balls) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(b.x, b.y);
        bd.linearVelocity.Set(b.vx, b.vy);
        bd.gravityScale = 0;
        bd.bullet = true;
        bd.fixedRotation = true;
        b2Body* body = world.CreateBody(&bd);
        b2CircleShape shape;
        shape.m_radius = s.radius;
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 1;
        fd.friction = 0;
        fd.restitution = 1;
        fd.restitutionThreshold = 0;
        fd.filter.groupIndex = -1;  // balls pass through each other
        body->CreateFixture(&fd);
    }
    double accumulator = 0;
    auto frame = [&] {
        accumulator += kFrame;
        while (accumulator >= eng::Time::kFixedDeltaTime - 1e-9) {
            accumulator -= eng::Time::kFixedDeltaTime;
            world.Step(eng::Time::kFixedDeltaTime, 8, 3);
        }
    };
    for (int i = 0; i < 240; ++i) frame();
    long long allocs = 0, frames = 0;
    for (auto _ : state) {
        long long before = bench::Allocations();
        frame();
        allocs += bench::Allocations() - before;
        ++frames;
    }
    state.counters["balls_in_flight"] = static_cast<double>(s.balls.size());
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
}

}  // namespace

BENCHMARK(BM_BoardFrame)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBox2D)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
