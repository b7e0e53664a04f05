// Headless frame cost of a full board with 100, 500, 1,000 and 2,000 balls in flight, next to
// raw Box2D stepping the same bodies in this binary, and heap calls per steady frame.
//
// "Board" is the real game scene: 42 bricks in six full rows (with hit counts so high that none
// breaks), the walls, and a real shot of N balls fired by scripted pointer input; the bottom is
// retagged "Wall" so that no ball ever lands and the balls stay in flight. Every contact runs
// the game's handlers: the ball's velocity correction, colour and log line, the brick's hit
// count, label and colour, the score and combo counters with the stored score written at each
// hit to a real file-backed store (committed at the end of a frame at most once per
// eng::kPrefsCommitInterval of real time, as in the game). Sound
// effects are switched off in the stored settings (the sound call still reads the switch on
// every hit), so no temporary sources are made. Measuring starts once every ball has left and
// the frames are steady. "Board, no trails" is the same board with the balls' trail renderers
// switched off, which leaves out the trail simulation of the render module.
//
// "Anchor" is raw Box2D on the same bodies: the walls, brick boxes and triggers as static boxes,
// and the balls as bullet circles at the board's positions and velocities when its measurement
// began, balls not colliding with each other (Box2D's own group filter), stepped on the same
// 0.02 s fixed steps from 1/60 s frames. It pays what reporting hits costs in any game on Box2D:
// a contact listener that records every contact begin with its mid point, normal and relative
// velocity into a reserved list, and a pass over that list after each step; a ball that begins
// touching a trigger leaves the world then, as the game's triggers remove it. It runs none of
// the game's rules (the velocity correction, counters, labels, colours, the store).
//
// The board, its anchor and the board without trails run one after the other for each ball
// count, in rounds (5 by default, `--reps=N` to change; `--balls=N` runs that ball count alone),
// so slow spells of a shared machine fall
// on both sides alike. The closing table gives, per ball count, the minimum and median wall time
// per frame of both, their ratio (median to median and minimum to minimum), the heap calls per
// measured frame (every thread; see bench/support/alloc_counter.h), and the measuring thread's
// CPU time, which leaves out the time a frame spent waiting for the disk (the store's commit).
// From 1,001 balls the shot's balls leave half the usual gap apart (see below).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_player.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/temp_settings.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "core/scene_extension.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics2d_world.h"
#include "engine/render/render.h"
#include "engine/services/prefs.h"
#include "ui/data_save_manager.h"
#include "ui/score_panel_controller.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrames = 2000;       // measured frames per run
constexpr int kSteadyFrames = 240;  // frames after the last ball left, before measuring
const int kBallCounts[] = {100, 500, 1000, 2000};
int g_onlyBalls = 0;  // `--balls=N`: that ball count alone (0: every one)

struct Box {
    float x, y, hx, hy;
    bool sensor;
};
struct BallState {
    float x, y, vx, vy;
};
/// The bodies of a board at the start of its measurement, for the anchor.
struct Snapshot {
    std::vector<Box> boxes;
    std::vector<BallState> balls;
    float radius = 0.15f;
};
std::map<int, Snapshot>& Snapshots() {
    static std::map<int, Snapshot> s;
    return s;
}

enum Kind { kBoard = 0, kBoardNoTrails = 1, kAnchor = 2 };
/// What each run measured, per kind and ball count.
struct Runs {
    std::vector<double> usPerFrame;
    std::vector<double> cpuUsPerFrame;  // of the measuring thread
    long long heapCalls = 0;
    long long frames = 0;
    double ballsInFlight = 0;
};
std::map<std::pair<int, int>, Runs>& Results() {
    static std::map<std::pair<int, int>, Runs> r;
    return r;
}

/// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Record(Kind kind, int n, double seconds, double cpuSeconds, long long heapCalls,
            long long frames, double balls) {
    Runs& r = Results()[{kind, n}];
    r.usPerFrame.push_back(seconds * 1e6 / static_cast<double>(frames));
    r.cpuUsPerFrame.push_back(cpuSeconds * 1e6 / static_cast<double>(frames));
    r.heapCalls += heapCalls;
    r.frames += frames;
    r.ballsInFlight = balls;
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

/// Box2D's broad phase lists the proxies that moved in a step in a buffer that doubles when a
/// step moves more of them than any step before, which with 1,000 balls and more happens now and
/// then long after the shot is out (a new peak of balls leaving their margins at once). Touching
/// every proxy once lists them all, so the buffer takes its largest size here; the step after
/// this passes them through the broad phase once (finding only pairs it already has).
void TouchEveryProxy() {
    eng::PhysicsWorld2D* physics = eng::PhysicsWorld2D::Find();
    if (!physics) return;
    // The contact manager is the world's own (non-const) member, handed out as const.
    auto& broadPhase = const_cast<b2BroadPhase&>(physics->world().GetContactManager().m_broadPhase);
    struct Collect {
        std::vector<int32>* ids;
        bool QueryCallback(int32 id) {
            ids->push_back(id);
            return true;
        }
    };
    std::vector<int32> ids;
    Collect collect{&ids};
    b2AABB everything;
    everything.lowerBound.Set(-1e9f, -1e9f);
    everything.upperBound.Set(1e9f, 1e9f);
    broadPhase.Query(&collect, everything);
    for (int32 id : ids) broadPhase.TouchProxy(id);
}

void BM_BoardFrame(benchmark::State& state, bool trails) {
    const int n = static_cast<int>(state.range(0));
    benchsupport::TempSettings settings("board_bench");
    auto previousSink = eng::Debug::SetSink({});
    {
        eng::Engine engine;
        engine.LoadSceneNow("game");
        DataSaveManager::SetIsSfxOn(false);
        // Every clip the shot can start is read before measuring, so no first play of one (the
        // next music track above all, whose samples are read when it starts) falls on the
        // measured frames: the music, and the sounds of a hit, a break and a bonus, which stay
        // silent here but are read all the same.
        if (MusicPlayer* music = MusicPlayer::Instance())
            for (eng::AudioClip* clip : music->clips)
                if (clip) clip->Decode();
        for (const char* name :
             {"wall_hit", "brick_hit", "brick_break", "bonus_pickup", "extra_ball", "game_over"})
            if (eng::AudioClip* clip = eng::AudioClip::Load(name)) clip->Decode();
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
        // Balls leave one `ballDelayDistance` apart at their speed (15 units/s from 50 balls
        // on), so 2,000 would take 133 s of game time to leave, longer than a ball's 120 s flight
        // limit; half the gap lets every ball out in 67 s.
        if (n > 1000) board.ballDelayDistance = 0.5f;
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
        if (!trails)
            for (auto& r : board.BallList())
                if (eng::TrailRenderer* t = r->trailRenderer.get()) t->SetEnabled(false);
        // Trails and contact buffers reach their steady size. The store commits after every one
        // of these frames, and then often enough for its background checkpoint to run (from 256
        // pages of log, one or two a commit), so its statements and its checkpoint have run at
        // their steady sizes before measuring, as they have some seconds into a game: SQLite's
        // memory then comes from the store's cache of freed blocks, not the C library.
        for (int i = 0; i < kSteadyFrames; ++i) {
            engine.Tick(kFrame);
            eng::PlayerPrefs::Save();
            if (i == kSteadyFrames / 2) TouchEveryProxy();
        }
        for (int i = 0; i < 300; ++i) {
            eng::PlayerPrefs::SetInt("BenchWarmUp", i);
            eng::PlayerPrefs::Save();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the checkpoint ends
        engine.Tick(kFrame);

        Snapshot snap;
        for (eng::GameObject* root : engine.scene().roots())
            if (root->name() == "Walls" || root->name() == "Bricks") CollectBox(root, snap);
        for (auto& r : board.BallList()) {
            eng::Vector3 p = r->transform()->position();
            eng::Vector2 v = r->rigid2d->velocity();
            snap.balls.push_back({p.x, p.y, v.x, v.y});
        }
        if (trails) Snapshots()[n] = snap;

        long long allocs = 0, frames = 0;
        int scoreBefore = ScorePanelController::CurScore();
        double cpuStart = ThreadCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        bench::g_trap = std::getenv("BB_ALLOC_TRAP") != nullptr;
        for (auto _ : state) {
            long long before = bench::Allocations();
            engine.Tick(kFrame);
            allocs += bench::Allocations() - before;
            ++frames;
        }
        bench::g_trap = false;
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double balls = static_cast<double>(board.BallList().size());
        Record(trails ? kBoard : kBoardNoTrails, n, seconds, ThreadCpuSeconds() - cpuStart, allocs,
               frames, balls);
        state.counters["balls_in_flight"] = balls;
        state.counters["heap_calls_per_frame"] =
            static_cast<double>(allocs) / static_cast<double>(frames);
        state.counters["brick_hits_per_frame"] =
            static_cast<double>(ScorePanelController::CurScore() - scoreBefore) /
            static_cast<double>(frames);
    }
    eng::Debug::SetSink(std::move(previousSink));
}

/// Records contact begins as a game reporting hits must: the world is locked during the step,
/// so the contact's mid point, normal and relative velocity are kept for after it.
class RecordingListener final : public b2ContactListener {
  public:
    struct Begin {
        b2Fixture* a;
        b2Fixture* b;
        b2Vec2 point, normal, velocityAB;
        bool trigger;
    };
    std::vector<Begin> begins;

    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        Begin e{fa, fb, b2Vec2(0, 0), b2Vec2(0, 0), b2Vec2(0, 0), fa->IsSensor() || fb->IsSensor()};
        if (!e.trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            int k = contact->GetManifold()->pointCount;
            for (int i = 0; i < k; ++i) e.point += wm.points[i];
            if (k > 0) e.point *= 1.0f / static_cast<float>(k);
            e.normal = wm.normal;
            e.velocityAB = fa->GetBody()->GetLinearVelocityFromWorldPoint(e.point) -
                           fb->GetBody()->GetLinearVelocityFromWorldPoint(e.point);
        }
        begins.push_back(e);
    }
};

void BM_Anchor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto it = Snapshots().find(n);
    if (it == Snapshots().end()) {
        state.SkipWithError("run the board with the same ball count first");
        return;
    }
    const Snapshot& s = it->second;
    b2World world(b2Vec2(0, -9.81f));
    RecordingListener listener;
    listener.begins.reserve(1024);
    world.SetContactListener(&listener);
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
    long long contacts = 0;
    auto frame = [&] {
        accumulator += kFrame;
        while (accumulator >= eng::Time::kFixedDeltaTime - 1e-9) {
            accumulator -= eng::Time::kFixedDeltaTime;
            listener.begins.clear();
            world.Step(eng::Time::kFixedDeltaTime, 8, 3);
            for (const RecordingListener::Begin& e : listener.begins) {
                ++contacts;
                if (!e.trigger) continue;
                b2Fixture* ball = e.a->IsSensor() ? e.b : e.a;
                if (ball->GetBody()->GetType() == b2_dynamicBody)
                    ball->GetBody()->SetEnabled(false);
            }
        }
    };
    for (int i = 0; i < kSteadyFrames; ++i) frame();
    long long allocs = 0, frames = 0;
    contacts = 0;
    double cpuStart = ThreadCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        long long before = bench::Allocations();
        frame();
        allocs += bench::Allocations() - before;
        ++frames;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int live = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody && b->IsEnabled()) ++live;
    Record(kAnchor, n, seconds, ThreadCpuSeconds() - cpuStart, allocs, frames, live);
    state.counters["balls_in_flight"] = live;
    state.counters["heap_calls_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["contacts_per_frame"] =
        static_cast<double>(contacts) / static_cast<double>(frames);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}
double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double PerFrame(long long count, long long frames) {
    return frames > 0 ? static_cast<double>(count) / static_cast<double>(frames) : 0;
}

void PrintTable() {
    std::printf(
        "\nPer frame over the rounds: wall time in us (min / median), the ratio to the anchor "
        "(median to median / min to min), heap calls per frame (every thread), and the CPU time "
        "of the measuring thread (median, and its ratio to the anchor's), which leaves out the "
        "time the frame waited for the disk:\n");
    std::printf("%5s | %-19s | %-19s | %-13s | %-15s | %-15s | %s\n", "balls", "board", "anchor",
                "ratio", "heap board/anch", "board CPU, ratio",
                "board without trails: us, ratio, heap, CPU ratio");
    for (int n : kBallCounts) {
        auto b = Results().find({kBoard, n});
        auto a = Results().find({kAnchor, n});
        auto q = Results().find({kBoardNoTrails, n});
        if (b == Results().end() || a == Results().end()) continue;
        const Runs& rb = b->second;
        const Runs& ra = a->second;
        double bm = Median(rb.usPerFrame), am = Median(ra.usPerFrame);
        double bn = Min(rb.usPerFrame), an = Min(ra.usPerFrame);
        double bc = Median(rb.cpuUsPerFrame), ac = Median(ra.cpuUsPerFrame);
        char board[64], anchor[64], ratio[64], heap[64], cpu[64], bare[128] = "-";
        std::snprintf(board, sizeof board, "%8.1f / %8.1f", bn, bm);
        std::snprintf(anchor, sizeof anchor, "%8.1f / %8.1f", an, am);
        std::snprintf(ratio, sizeof ratio, "%5.3f / %5.3f", bm / am, bn / an);
        std::snprintf(heap, sizeof heap, "%.4f / %.4f", PerFrame(rb.heapCalls, rb.frames),
                      PerFrame(ra.heapCalls, ra.frames));
        std::snprintf(cpu, sizeof cpu, "%8.1f, %5.3f", bc, bc / ac);
        if (q != Results().end()) {
            const Runs& rq = q->second;
            double qm = Median(rq.usPerFrame), qc = Median(rq.cpuUsPerFrame);
            std::snprintf(bare, sizeof bare, "%8.1f, %5.3f, %.4f, %5.3f", qm, qm / am,
                          PerFrame(rq.heapCalls, rq.frames), qc / ac);
        }
        std::printf("%5d | %-19s | %-19s | %-13s | %-15s | %-15s | %s\n", n, board, anchor, ratio,
                    heap, cpu, bare);
        if (rb.ballsInFlight != ra.ballsInFlight)
            std::printf("      (balls in flight at the end: board %.0f, anchor %.0f)\n",
                        rb.ballsInFlight, ra.ballsInFlight);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // `--reps=N` (default 5): rounds of all runs, so every board run sits next to its anchor.
    int reps = 5;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--reps=", 7) == 0)
            reps = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--balls=", 8) == 0)
            g_onlyBalls = std::atoi(argv[i] + 8);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    for (int rep = 0; rep < reps; ++rep)
        for (int n : kBallCounts) {
            if (g_onlyBalls != 0 && n != g_onlyBalls) continue;
            benchmark::RegisterBenchmark("BM_BoardFrame", BM_BoardFrame, true)
                ->Arg(n)
                ->Iterations(kFrames)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("BM_Anchor", BM_Anchor)
                ->Arg(n)
                ->Iterations(kFrames)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("BM_BoardFrameNoTrails", BM_BoardFrame, false)
                ->Arg(n)
                ->Iterations(kFrames)
                ->Unit(benchmark::kMicrosecond);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
