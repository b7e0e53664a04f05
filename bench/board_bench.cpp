// Headless frame cost of a full board with 100 to 10,000 balls in flight, next to raw Box2D and
// a bare solver moving the same balls among the same boxes in this binary, and heap calls per
// steady frame.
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
// the frames are steady, and every one of the N balls is in flight to its end: balls leave one
// `ballDelayDistance` apart at 15 units/s, and a ball lands after 120 s of flight, so from
// 1,001 balls the gap is 1,000 / N units (0.5 at 2,000, 0.1 at 10,000) and every shot is out in
// 67 s; the closing table names a count whose balls were not all in flight. "Board, no trails"
// is the same board with the balls' trail renderers switched off, which leaves out the trail
// simulation of the render module.
//
// "Box2D" is raw Box2D on the same bodies: the walls, brick boxes and triggers as static boxes,
// and the balls as bullet circles at the board's positions and velocities when its measurement
// began, balls not colliding with each other (Box2D's own group filter), stepped on the same
// 0.02 s fixed steps from 1/60 s frames. It pays what reporting hits costs in any game on Box2D:
// a contact listener that records every contact begin with its mid point, normal and relative
// velocity into a reserved list, and a pass over that list after each step; a ball that begins
// touching a trigger leaves the world then, as the game's triggers remove it. It runs none of
// the game's rules (the velocity correction, counters, labels, colours, the store).
//
// "Bare" is the least any solver of this game must do, on the same boxes and balls (radius
// 0.15, the same positions and velocities) and the same steps: bench/support/bare_solver.h, an
// exact swept-circle solver over a uniform grid that records every contact into a reserved list
// and drops a ball that reaches a trigger, single-threaded and without a heap call a step; the
// bench passes over its contacts after each step as over Box2D's. Its self-check
// (bench/support/bare_solver_check.h) runs first, and a failure ends the bench with status 1.
//
// The runs of a ball count (board, Box2D, bare, then the board without trails up to 2,000
// balls) follow one another in rounds (5 by default, `--reps=N` to change; `--balls=N` runs
// that ball count alone, with the plan of the next listed count; `--frames=N` measures N frames
// in every run, for a profile of steady frames), so slow spells of a shared
// machine fall on all of them alike. Box2D and the bare solver first step some frames
// unmeasured from the board's state (240, fewer from 4,000 balls), so their contact lists reach
// their steady sizes. A frame of 1/60 s holds no fixed step of 0.02 s or one (5 steps in 6
// frames); the steps each run really took are counted, and a ball-step is one ball in flight
// moved by one step. Raw
// Box2D takes about 0.3 s a frame with 10,000 balls, and so does the board while it runs on
// Box2D, so the default run measures fewer frames from 4,000 balls (600 of the board and 240
// of Box2D at 4,000, 120 and 60 at 10,000) and, unless `--reps` is given, 3 rounds at 4,000 and
// 2 at 10,000; 1,000 and 2,000 balls measure 1,000 and 600 frames, fewer balls 2,000 (the
// second table says how many frames and rounds each count ran).
//
// The first table gives, per ball count, the balls in flight at the end and the fixed steps
// per frame, the minimum and median over the rounds of the wall time per frame of all three,
// the board's ratios to Box2D and to the bare solver (median to median and minimum to
// minimum), the nanoseconds per ball-step of all three (median over the rounds), and the heap
// calls per measured frame of all three (every thread; see bench/support/alloc_counter.h). The
// second gives the rounds and frames, the contacts per frame (the board's brick hits), the
// measuring thread's CPU time, which leaves out the time a frame spent waiting for the disk
// (the store's commit), and the board without trails. From about 4,000 balls Box2D makes heap
// calls every step, and so does the board while it runs on Box2D: the island arrays for that
// many bodies no longer fit the fixed stack of its stack allocator, which then takes them from
// malloc. Then the board's goals beside its
// figures, each met or MISSED: at most 0.1 of raw Box2D from 1,000 balls, at most 3 times the
// bare solver at every count, a cost per ball-step as flat at 10,000 balls as at 100 (their
// ratio at most 1.25), under 2 ms a frame with 10,000 balls in flight, and no heap call a
// frame. The machine's load averages are printed before and after.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_player.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/balls_in_flight.h"
#include "bench/support/bare_solver.h"
#include "bench/support/bare_solver_check.h"
#include "bench/support/temp_settings.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "core/scene_extension.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/component.h"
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
constexpr int kSteadyFrames = 240;  // frames after the last ball left, before measuring
constexpr int kDefaultRounds = 5;

/// What a run of the bench measures per ball count: frames per run of the board (and of the
/// bare solver, which measures the same frames), frames per run of raw Box2D and the frames it
/// and the bare solver step before they measure, rounds at most (0: all that `--reps` asks; an
/// explicit `--reps` lifts the cap), and whether the board without trails runs. Raw Box2D's
/// frame grows faster than its ball count, to about 0.3 s at 10,000 (its broad phase pairs
/// every ball with the crowd round it before its filter drops the pair, and its time-of-impact
/// pass for bullets goes over all its contacts once for each impact it resolves).
struct Plan {
    int balls;
    int frames;
    int box2dFrames;
    int box2dPreroll;
    int maxRounds;
    bool noTrails;
};
constexpr Plan kPlans[] = {{100, 2000, 2000, 240, 0, true},  {500, 2000, 2000, 240, 0, true},
                           {1000, 1000, 1000, 240, 0, true}, {2000, 600, 600, 240, 0, true},
                           {4000, 600, 240, 120, 3, false},  {10000, 120, 60, 30, 2, false}};
/// The plan of `--balls=N`: that of the first listed count at or above N.
Plan PlanFor(int n) {
    Plan plan = kPlans[std::size(kPlans) - 1];
    for (const Plan& p : kPlans)
        if (n <= p.balls) {
            plan = p;
            break;
        }
    plan.balls = n;
    return plan;
}

// The board's goals, shown beside its figures.
constexpr double kGoalBox2DRatio = 0.1;  // board / raw Box2D, from kGoalBox2DFrom balls
constexpr int kGoalBox2DFrom = 1000;
constexpr double kGoalBareRatio = 3.0;  // board / bare solver, at every count
constexpr double kGoalFlat = 1.25;      // ns per ball-step at the most balls / at the fewest
constexpr double kGoalFrameUs = 2000;   // a frame at kGoalFrameBalls balls
constexpr int kGoalFrameBalls = 10000;

struct Box {
    float x, y, hx, hy;
    bool sensor;
};
struct BallState {
    float x, y, vx, vy;
};
/// The bodies of a board at the start of its measurement, for Box2D and the bare solver.
struct Snapshot {
    std::vector<Box> boxes;
    std::vector<BallState> balls;
    float radius = 0.15f;  // the ball's collider's (0.15 in the ball template)
};
std::map<int, Snapshot>& Snapshots() {
    static std::map<int, Snapshot> s;
    return s;
}

enum Kind { kBoard = 0, kBoardNoTrails = 1, kBox2D = 2, kBare = 3 };
/// What each run measured, per kind and ball count.
struct Runs {
    std::vector<double> usPerFrame;
    std::vector<double> cpuUsPerFrame;  // of the measuring thread
    std::vector<double> nsPerBallStep;
    long long heapCalls = 0;
    long long frames = 0;
    long long steps = 0;
    long long contacts = 0;
    double ballsInFlight = 0;  // at the end of the last run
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

/// The counts of a measured run.
struct Measured {
    double seconds = 0, cpuSeconds = 0;
    long long heapCalls = 0, frames = 0, steps = 0, ballSteps = 0, contacts = 0;
    double balls = 0;
};

void Record(Kind kind, int n, const Measured& m, benchmark::State& state) {
    Runs& r = Results()[{kind, n}];
    const auto frames = static_cast<double>(m.frames);
    r.usPerFrame.push_back(m.seconds * 1e6 / frames);
    r.cpuUsPerFrame.push_back(m.cpuSeconds * 1e6 / frames);
    if (m.ballSteps > 0)
        r.nsPerBallStep.push_back(m.seconds * 1e9 / static_cast<double>(m.ballSteps));
    r.heapCalls += m.heapCalls;
    r.frames += m.frames;
    r.steps += m.steps;
    r.contacts += m.contacts;
    r.ballsInFlight = m.balls;
    state.counters["balls_in_flight"] = m.balls;
    state.counters["heap_calls_per_frame"] = static_cast<double>(m.heapCalls) / frames;
    state.counters["steps_per_frame"] = static_cast<double>(m.steps) / frames;
    state.counters["contacts_per_frame"] = static_cast<double>(m.contacts) / frames;
}

/// The machine's load averages over 1, 5 and 15 minutes, as uptime prints them.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    if (!(in >> a >> b >> c)) return "unknown";
    return a + ", " + b + ", " + c;
}

/// Counts the board's fixed steps and the balls in flight at each, from the game's own
/// fixed-update pass (one virtual call a step).
class StepCounter final : public eng::Behaviour {
  public:
    long long steps = 0, ballSteps = 0;
    void FixedUpdate() override {
        ++steps;
        if (BrickManager* board = BrickManager::Instance())
            ballSteps += static_cast<long long>(board->BallList().size());
    }
};

/// The fixed steps of 1/60 s frames, counted as the engine counts them: 0.02 s steps of an
/// accumulator that each frame feeds.
struct FixedSteps {
    double accumulator = 0;
    template <typename F>
    int Frame(F&& step) {
        int steps = 0;
        accumulator += kFrame;
        while (accumulator >= eng::Time::kFixedDeltaTime - 1e-9) {
            accumulator -= eng::Time::kFixedDeltaTime;
            step();
            ++steps;
        }
        return steps;
    }
};

/// Measures the benchmark's frames of a world that `fixed` steps with `step`: wall and thread
/// CPU time, fixed steps and heap calls per frame.
template <typename F>
Measured MeasureSteppedFrames(benchmark::State& state, FixedSteps& fixed, F& step) {
    Measured m;
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const long long before = bench::Allocations();
        m.steps += fixed.Frame(step);
        m.heapCalls += bench::Allocations() - before;
        ++m.frames;
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    return m;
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
        benchsupport::DecodeShotClips();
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
        // on), so N balls take N * gap / 15 s of game time to leave, and a ball lands after its
        // 120 s flight limit: from 1,001 balls a gap of 1,000 / N lets every ball out in 67 s,
        // which leaves the steady frames and over 45 s of measured frames before the first
        // ball's limit.
        if (n > 1000) board.ballDelayDistance = 1000.0f / static_cast<float>(n);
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
        auto* counter = engine.scene().CreateGameObject("StepCounter")->AddComponent<StepCounter>();
        engine.Tick(kFrame);

        Snapshot snap;
        for (eng::GameObject* root : engine.scene().roots())
            if (root->name() == "Walls" || root->name() == "Bricks") CollectBox(root, snap);
        for (auto& r : board.BallList()) {
            eng::Vector3 p = r->transform()->position();
            eng::Vector2 v = r->rigid2d->velocity();
            snap.balls.push_back({p.x, p.y, v.x, v.y});
            if (auto* c = r->gameObject()->GetComponent<eng::CircleCollider2D>())
                snap.radius = c->radius * std::fabs(r->transform()->lossyScale().x);
        }
        if (trails) Snapshots()[n] = snap;

        Measured m;
        const int scoreBefore = ScorePanelController::CurScore();
        const long long stepsBefore = counter->steps, ballStepsBefore = counter->ballSteps;
        const double cpuStart = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        bench::g_trap = std::getenv("BB_ALLOC_TRAP") != nullptr;
        for (auto _ : state) {
            const long long before = bench::Allocations();
            engine.Tick(kFrame);
            m.heapCalls += bench::Allocations() - before;
            ++m.frames;
        }
        bench::g_trap = false;
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.cpuSeconds = ThreadCpuSeconds() - cpuStart;
        m.steps = counter->steps - stepsBefore;
        m.ballSteps = counter->ballSteps - ballStepsBefore;
        m.contacts = ScorePanelController::CurScore() - scoreBefore;  // brick hits
        m.balls = static_cast<double>(board.BallList().size());
        Record(trails ? kBoard : kBoardNoTrails, n, m, state);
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

const Snapshot* SnapshotFor(benchmark::State& state, int n) {
    auto it = Snapshots().find(n);
    if (it != Snapshots().end()) return &it->second;
    state.SkipWithError("run the board with the same ball count first");
    return nullptr;
}

void BM_Box2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int preroll = static_cast<int>(state.range(1));
    const Snapshot* snap = SnapshotFor(state, n);
    if (!snap) return;
    const Snapshot& s = *snap;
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
    long long contacts = 0, ballSteps = 0;
    int live = static_cast<int>(s.balls.size());
    FixedSteps fixed;
    auto step = [&] {
        ballSteps += live;
        listener.begins.clear();
        world.Step(eng::Time::kFixedDeltaTime, 8, 3);
        for (const RecordingListener::Begin& e : listener.begins) {
            ++contacts;
            if (!e.trigger) continue;
            b2Fixture* ball = e.a->IsSensor() ? e.b : e.a;
            if (ball->GetBody()->GetType() == b2_dynamicBody && ball->GetBody()->IsEnabled()) {
                ball->GetBody()->SetEnabled(false);
                --live;
            }
        }
    };
    for (int i = 0; i < preroll; ++i) fixed.Frame(step);
    contacts = ballSteps = 0;
    Measured m = MeasureSteppedFrames(state, fixed, step);
    m.ballSteps = ballSteps;
    m.contacts = contacts;
    m.balls = live;
    Record(kBox2D, n, m, state);
}

void BM_Bare(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int preroll = static_cast<int>(state.range(1));
    const Snapshot* snap = SnapshotFor(state, n);
    if (!snap) return;
    const Snapshot& s = *snap;
    std::vector<baresolver::Box> boxes;
    boxes.reserve(s.boxes.size());
    for (const Box& b : s.boxes) boxes.push_back({b.x, b.y, b.hx, b.hy, b.sensor});
    baresolver::World world(boxes, s.radius, static_cast<int>(s.balls.size()));
    for (const BallState& b : s.balls) world.AddBall(b.x, b.y, b.vx, b.vy);
    long long contacts = 0, ballSteps = 0, reached = 0;
    FixedSteps fixed;
    // The pass over a step's contacts that a game's reports make; the triggers' count is kept
    // so that the pass is not optimised away.
    auto step = [&] {
        ballSteps += world.ballsInFlight();
        world.Step(eng::Time::kFixedDeltaTime);
        for (const baresolver::Contact& c : world.contacts()) {
            ++contacts;
            reached += c.trigger ? 1 : 0;
        }
    };
    for (int i = 0; i < preroll; ++i) fixed.Frame(step);
    contacts = ballSteps = 0;
    Measured m = MeasureSteppedFrames(state, fixed, step);
    m.ballSteps = ballSteps;
    m.contacts = contacts;
    m.balls = world.ballsInFlight();
    benchmark::DoNotOptimize(reached);
    Record(kBare, n, m, state);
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

const Runs* Find(Kind kind, int n) {
    auto it = Results().find({kind, n});
    return it == Results().end() ? nullptr : &it->second;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

void PrintTable(const std::vector<Plan>& plans) {
    std::printf(
        "\nPer frame over the rounds: wall time in us (min / median of the rounds), the board's "
        "ratio to raw Box2D and to the bare solver (median to median / min to min), ns per "
        "ball-step (median of the rounds; a ball-step is one ball in flight moved by one "
        "0.02 s step), heap calls per frame (every thread):\n");
    std::printf("%6s %6s %5s | %-21s | %-21s | %-17s | %-13s | %-17s | %-26s | %s\n", "balls",
                "flying", "steps", "board us", "Box2D us", "bare us", "board/Box2D", "board/bare",
                "ns/ball-step board/2D/bare", "heap/frame board/Box2D/bare");
    for (const Plan& p : plans) {
        const int n = p.balls;
        const Runs* b = Find(kBoard, n);
        const Runs* a = Find(kBox2D, n);
        const Runs* z = Find(kBare, n);
        if (!b || !a || !z) continue;
        const double bm = Median(b->usPerFrame), am = Median(a->usPerFrame);
        const double zm = Median(z->usPerFrame);
        const double bn = Min(b->usPerFrame), an = Min(a->usPerFrame), zn = Min(z->usPerFrame);
        std::printf(
            "%6d %6.0f %5.2f | %9.1f / %9.1f | %9.1f / %9.1f | %7.1f / %7.1f | %5.3f / %5.3f | "
            "%7.2f / %7.2f | %8.1f %8.1f %8.1f | %.4f / %.4f / %.4f\n",
            n, b->ballsInFlight, PerFrame(b->steps, b->frames), bn, bm, an, am, zn, zm, bm / am,
            bn / an, bm / zm, bn / zn, Median(b->nsPerBallStep), Median(a->nsPerBallStep),
            Median(z->nsPerBallStep), PerFrame(b->heapCalls, b->frames),
            PerFrame(a->heapCalls, a->frames), PerFrame(z->heapCalls, z->frames));
        if (b->ballsInFlight != n || a->ballsInFlight != n || z->ballsInFlight != n)
            std::printf(
                "       (balls in flight at the end: board %.0f, Box2D %.0f, bare %.0f of %d)\n",
                b->ballsInFlight, a->ballsInFlight, z->ballsInFlight, n);
    }

    std::printf(
        "\nRounds; measured frames per run of the board and the bare solver, and of Box2D "
        "after the unmeasured frames that it and the bare solver step first from the board's "
        "state (+N); contacts per frame (the board's brick hits, Box2D's contact begins, the "
        "bare solver's contacts); the measuring thread's CPU time per frame (median, us) and "
        "the board's ratio to Box2D's; the board without trails (median us, ratio to Box2D, "
        "heap calls per frame):\n");
    std::printf("%6s %6s %15s | %-26s | %-17s | %s\n", "balls", "rounds", "frames b, 2D+N",
                "contacts board/Box2D/bare", "board CPU, ratio", "board without trails");
    for (const Plan& p : plans) {
        const int n = p.balls;
        const Runs* b = Find(kBoard, n);
        const Runs* a = Find(kBox2D, n);
        const Runs* z = Find(kBare, n);
        const Runs* q = Find(kBoardNoTrails, n);
        if (!b || !a || !z) continue;
        const double am = Median(a->usPerFrame), bc = Median(b->cpuUsPerFrame);
        char bare[96] = "not run at this count";
        if (q)
            std::snprintf(bare, sizeof bare, "%8.1f, %5.3f, %.4f", Median(q->usPerFrame),
                          Median(q->usPerFrame) / am, PerFrame(q->heapCalls, q->frames));
        char frames[32];
        std::snprintf(frames, sizeof frames, "%lld, %lld+%d",
                      b->frames / static_cast<long long>(b->usPerFrame.size()),
                      a->frames / static_cast<long long>(a->usPerFrame.size()), p.box2dPreroll);
        std::printf("%6d %6zu %15s | %7.1f / %7.1f / %7.1f | %8.1f, %6.3f | %s\n", n,
                    b->usPerFrame.size(), frames, PerFrame(b->contacts, b->frames),
                    PerFrame(a->contacts, a->frames), PerFrame(z->contacts, z->frames), bc,
                    bc / Median(a->cpuUsPerFrame), bare);
    }

    std::printf("\nThe board's goals:\n");
    std::string box2d, bareRatio;
    bool box2dMet = true, bareMet = true, heapMet = true, anyBox2D = false;
    double worstHeap = 0;
    const Runs* fewest = nullptr;
    const Runs* most = nullptr;
    int fewestN = 0, mostN = 0;
    for (const Plan& p : plans) {
        const Runs* b = Find(kBoard, p.balls);
        const Runs* a = Find(kBox2D, p.balls);
        const Runs* z = Find(kBare, p.balls);
        if (!b || !a || !z) continue;
        char cell[64];
        const double bm = Median(b->usPerFrame);
        if (p.balls >= kGoalBox2DFrom) {
            const double ratio = bm / Median(a->usPerFrame);
            std::snprintf(cell, sizeof cell, " %d: %.3f", p.balls, ratio);
            box2d += cell;
            box2dMet = box2dMet && ratio <= kGoalBox2DRatio;
            anyBox2D = true;
        }
        const double ratio = bm / Median(z->usPerFrame);
        std::snprintf(cell, sizeof cell, " %d: %.2f", p.balls, ratio);
        bareRatio += cell;
        bareMet = bareMet && ratio <= kGoalBareRatio;
        const double heap = PerFrame(b->heapCalls, b->frames);
        worstHeap = std::max(worstHeap, heap);
        heapMet = heapMet && b->heapCalls == 0;
        if (!fewest) fewest = b, fewestN = p.balls;
        most = b, mostN = p.balls;
    }
    if (anyBox2D)
        std::printf("  board / raw Box2D <= %.1f from %d balls (median):%s  %s\n", kGoalBox2DRatio,
                    kGoalBox2DFrom, box2d.c_str(), Verdict(box2dMet));
    if (!bareRatio.empty())
        std::printf("  board / bare solver <= %.0f at every count (median):%s  %s\n",
                    kGoalBareRatio, bareRatio.c_str(), Verdict(bareMet));
    if (fewest && most && mostN > fewestN) {
        auto flat = [&](Kind kind) {
            const Runs* lo = Find(kind, fewestN);
            const Runs* hi = Find(kind, mostN);
            return lo && hi ? Median(hi->nsPerBallStep) / Median(lo->nsPerBallStep) : 0.0;
        };
        const double ratio = flat(kBoard);
        std::printf(
            "  cost per ball flat, ns per ball-step at %d / at %d <= %.2f: board %.2f  %s  "
            "(Box2D %.2f, bare %.2f)\n",
            mostN, fewestN, kGoalFlat, ratio, Verdict(ratio <= kGoalFlat), flat(kBox2D),
            flat(kBare));
    }
    if (const Runs* b = Find(kBoard, kGoalFrameBalls)) {
        const double bm = Median(b->usPerFrame);
        std::printf(
            "  %d balls in flight under %.0f us a frame: board %.1f us (median), %.0f in "
            "flight  %s\n",
            kGoalFrameBalls, kGoalFrameUs, bm, b->ballsInFlight,
            Verdict(bm < kGoalFrameUs && b->ballsInFlight >= kGoalFrameBalls));
    }
    if (fewest)
        std::printf("  0 heap calls a frame: board at most %.4f a frame  %s\n", worstHeap,
                    Verdict(heapMet));
}

}  // namespace

int main(int argc, char** argv) {
    // `--reps=N` (default 5): rounds of all runs, so every board run sits next to its anchors.
    int reps = kDefaultRounds;
    bool repsGiven = false;
    int onlyBalls = 0;  // `--balls=N`: that ball count alone (0: every one)
    int frames = 0;     // `--frames=N`: frames of every run (0: the plan's), for profiling
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--reps=", 7) == 0) {
            reps = std::max(1, std::atoi(argv[i] + 7));
            repsGiven = true;
        } else if (std::strncmp(argv[i], "--balls=", 8) == 0) {
            onlyBalls = std::max(1, std::atoi(argv[i] + 8));
        } else if (std::strncmp(argv[i], "--frames=", 9) == 0) {
            frames = std::max(1, std::atoi(argv[i] + 9));
        } else {
            args.push_back(argv[i]);
        }
    }
    const std::vector<std::string> failures = baresolver::SelfCheck();
    for (const std::string& f : failures)
        std::fprintf(stderr, "bare solver self-check: %s\n", f.c_str());
    if (!failures.empty()) return 1;
    std::printf("bare solver self-check: face, corner, overlap, trigger, 10 units a step: ok\n");
    const std::string loadBefore = LoadAverage();
    std::printf("load average (1, 5, 15 min) before: %s\n", loadBefore.c_str());
    std::fflush(stdout);

    std::vector<Plan> plans;
    if (onlyBalls != 0)
        plans.push_back(PlanFor(onlyBalls));
    else
        plans.assign(std::begin(kPlans), std::end(kPlans));
    if (frames > 0)
        for (Plan& p : plans) p.frames = p.box2dFrames = frames;
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    for (int rep = 0; rep < reps; ++rep)
        for (const Plan& p : plans) {
            if (!repsGiven && p.maxRounds > 0 && rep >= p.maxRounds) continue;
            benchmark::RegisterBenchmark("BM_BoardFrame", BM_BoardFrame, true)
                ->Arg(p.balls)
                ->Iterations(p.frames)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("BM_Box2D", BM_Box2D)
                ->Args({p.balls, p.box2dPreroll})
                ->Iterations(p.box2dFrames)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("BM_Bare", BM_Bare)
                ->Args({p.balls, p.box2dPreroll})
                ->Iterations(p.frames)
                ->Unit(benchmark::kMicrosecond);
            if (p.noTrails)
                benchmark::RegisterBenchmark("BM_BoardFrameNoTrails", BM_BoardFrame, false)
                    ->Arg(p.balls)
                    ->Iterations(p.frames)
                    ->Unit(benchmark::kMicrosecond);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable(plans);
    std::printf("load average (1, 5, 15 min) before: %s, after: %s\n", loadBefore.c_str(),
                LoadAverage().c_str());
    return 0;
}
