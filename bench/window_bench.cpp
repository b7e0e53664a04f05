// The game's window loop with N balls in flight, read against bare_sdl drawing N circles in the
// same window setting (bench/window_1000.sh runs both).
//
//   window_bench [--balls N] [--seconds S] [--warmup W] [--draw 0|1|2] [--sound]
//
// The scene is the real game scene with six full rows of bricks that never break and a real shot
// of N balls kept in flight (the bottom is retagged "Wall"), brought to that state headless with
// fixed frame steps; then `sdl::RunWindow`, the loop the game runs, takes over on the draw path it
// picks (BB_WINDOW_RENDERER=gl|soft forces one: SDL's GL renderer at vsync, or the engine's
// rasteriser into the window surface paced to the display; the result line names it). After
// W seconds of warm-up (default 1: the GL driver compiles its shaders during the first frames),
// S seconds (default 5) are measured: CPU of the whole process per frame (every thread: the
// program, SDL, the GL driver), frame-time percentiles (the loop's own interval from one
// frame's start, where it reads the clock and the input, to the next one's: one turn of the
// loop, the time step the frame is given), the same from one frame's updates to the next one's
// (these also move with the fixed physics steps that come before the updates: 50 a second, so
// one display frame in six at 60 Hz has none), the frame's operator-new calls (the program's own
// C++ code), and its calls to the C heap on the loop's thread and on every thread (SDL, X11 and
// the GL driver included). Before the window opens, 180 frames of the same scene are ticked
// headless at 60 frames a second: their CPU per frame is what the game and its physics cost
// without any drawing. --draw picks what is drawn of the balls, as in render_bench: 1 (the
// default) sprites and trails, 0 sprites only, 2 nothing; the balls fly in every case.
// --sound switches the sound effects on, as every player has them (the benchmark otherwise
// runs with them off): every hit then starts its sound, mixed by a device thread, SDL's
// "dummy" driver unless SDL_AUDIODRIVER names another, which pulls the mix at real time as a
// sound card does; the clips a shot can start are read before the window opens.
// The result's last line tells whether the fixed physics steps show in the drawn motion: for 64
// of the balls, while they fly straight, each frame's drawn step over its speed times the
// frame's game time (1 is even motion), as drawn (between the last two fixed steps) and at the
// step's poses (where a frame with no step stands still and the others move 1.2 times).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "audio/music_player.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/balls_in_flight.h"
#include "bench/support/temp_settings.h"
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "core/scene_extension.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/backend/sdl/drawn_poses.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render.h"
#include "ui/data_save_manager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(
        std::min<double>(static_cast<double>(v.size() - 1), std::floor(p * (v.size() - 1))));
    return v[i];
}

// Stamps every frame of the window loop from inside it and ends the loop when the measured
// time is over. Its own bookkeeping allocates nothing while measuring (the buffer is reserved).
class FrameProbe : public eng::Behaviour {
  public:
    double warmup = 1, seconds = 5;
    std::vector<double> frameMs, updateMs;
    /// Drawn and step-pose motion of the sampled balls (see the header comment).
    std::vector<double> drawnSteps, poseSteps;
    struct Sample {
        eng::Ref<eng::Rigidbody2D> body;
        eng::Ref<eng::SpriteRenderer> sprite;
        eng::Vector3 drawn{}, pose{};
        eng::Vector2 dir[3]{};  // the velocity's direction one, two and three frames ago
        int seen = 0;
    };
    std::vector<Sample> samples;
    long long frames = 0, allocs = 0, maxAllocs = 0, threadHeapCalls = 0, heapCalls = 0;
    double cpu = 0, wall = 0;

    void Update() override {
        const auto now = std::chrono::steady_clock::now();
        if (measuring_) Motion();
        if (!started_) {
            started_ = true;
            begin_ = now;
            return;
        }
        const double sinceBegin = std::chrono::duration<double>(now - begin_).count();
        if (!measuring_) {
            if (sinceBegin < warmup) return;
            measuring_ = true;
            frameMs.reserve(static_cast<size_t>(seconds * 1000) + 64);
            updateMs.reserve(static_cast<size_t>(seconds * 1000) + 64);
            drawnSteps.reserve(samples.size() * static_cast<size_t>(seconds * 200 + 64));
            poseSteps.reserve(drawnSteps.capacity());
            measureStart_ = last_ = now;
            cpu0_ = CpuSeconds();
            allocs0_ = lastAllocs_ = bench::NewCalls();
            threadHeap0_ = bench::ThreadAllocations();
            heap0_ = bench::Allocations();
            return;
        }
        const long long a = bench::NewCalls();
        maxAllocs = std::max(maxAllocs, a - lastAllocs_);
        lastAllocs_ = a;
        frameMs.push_back(1000.0 * eng::Time::unscaledDeltaTime());
        updateMs.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
        ++frames;
        wall = std::chrono::duration<double>(now - measureStart_).count();
        if (wall >= seconds) {
            cpu = CpuSeconds() - cpu0_;
            allocs = a - allocs0_;
            threadHeapCalls = bench::ThreadAllocations() - threadHeap0_;
            heapCalls = bench::Allocations() - heap0_;
            eng::Application::Quit();
        }
    }

  private:
    // This frame's fixed steps have run, so the drawn positions are those the frame draws.
    void Motion() {
        eng::sdl::DrawnPoses* poses = eng::sdl::DrawnPoses::GetOrCreate();
        const float dt = eng::Time::deltaTime();
        for (Sample& m : samples) {
            eng::Rigidbody2D* body = m.body.get();
            eng::SpriteRenderer* sprite = m.sprite.get();
            if (!body || !sprite || !poses || !(dt > 0)) continue;
            const eng::Vector3 pose = sprite->transform()->position();
            const eng::Vector3 drawn = poses->DrawnPosition(sprite, pose);
            const eng::Vector2 v = body->velocity();
            const float speed = v.magnitude();
            const eng::Vector2 dir = speed > 0 ? v * (1 / speed) : eng::Vector2{};
            // Straight flight over the last steps of both frames' drawings: a bounce within a
            // drawn step cuts its corner. Frames have a step but one in six, so the step before
            // the last one ended at most three frames ago.
            const bool straight = m.seen >= 3 && speed > 0 && Dot(dir, m.dir[0]) > 0.9999f &&
                                  Dot(dir, m.dir[1]) > 0.9999f && Dot(dir, m.dir[2]) > 0.9999f;
            if (straight && drawnSteps.size() < drawnSteps.capacity()) {
                drawnSteps.push_back(Distance(drawn, m.drawn) / (speed * dt));
                poseSteps.push_back(Distance(pose, m.pose) / (speed * dt));
            }
            m.dir[2] = m.dir[1];
            m.dir[1] = m.dir[0];
            m.dir[0] = dir;
            m.drawn = drawn;
            m.pose = pose;
            ++m.seen;
        }
    }
    static float Dot(eng::Vector2 a, eng::Vector2 b) { return a.x * b.x + a.y * b.y; }
    static double Distance(eng::Vector3 a, eng::Vector3 b) {
        return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
    }

    bool started_ = false, measuring_ = false;
    std::chrono::steady_clock::time_point begin_, measureStart_, last_;
    double cpu0_ = 0;
    long long allocs0_ = 0, lastAllocs_ = 0, threadHeap0_ = 0, heap0_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int balls = 1000;
    double seconds = 5, warmup = 1;
    int draw = 1;
    bool sound = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 < argc && a == "--balls") {
            balls = std::atoi(argv[++i]);
        } else if (i + 1 < argc && a == "--seconds") {
            seconds = std::atof(argv[++i]);
        } else if (i + 1 < argc && a == "--warmup") {
            warmup = std::atof(argv[++i]);
        } else if (i + 1 < argc && a == "--draw") {
            draw = std::atoi(argv[++i]);
        } else if (a == "--sound") {
            sound = true;
        } else {
            std::fprintf(stderr,
                         "usage: window_bench [--balls N] [--seconds S] [--warmup W] [--draw "
                         "0|1|2] [--sound]\n");
            return 2;
        }
    }
    // A device that pulls the mix on its own thread, as a sound card does, where the machine
    // has none.
    if (sound) setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string why;
    if (!eng::sdl::DisplayAvailable(&why)) {
        std::fprintf(stderr, "window_bench: no display available (%s)\n", why.c_str());
        return 1;
    }
    benchsupport::TempSettings settings("window_bench");
    // The window's line that names its draw path is kept for the result line; the rest is
    // dropped.
    std::string drawPath = "vsync";
    std::string soundNote = sound ? ", sound on" : "";
    auto sink = eng::Debug::SetSink([&](eng::LogLevel, std::string_view line) {
        if (line.find("No audio device") != std::string_view::npos)
            soundNote = sound ? ", sound on but no audio device" : "";
        else if (line.find("engine's rasteriser") != std::string_view::npos)
            drawPath = "rasteriser into the window surface, paced";
        else if (line.find("The window draws with SDL's") != std::string_view::npos)
            drawPath = "SDL renderer, vsync";
    });
    eng::Engine::Options opt;
    opt.headless = false;
    opt.screenWidth = 540;
    opt.screenHeight = 960;
    eng::Engine engine(opt);
    if (!benchsupport::BallsInFlight(engine, balls, kFrame)) {
        eng::Debug::SetSink(std::move(sink));
        std::fprintf(stderr, "window_bench: fewer than %d balls reached flight\n", balls);
        return 1;
    }
    if (sound) {
        DataSaveManager::SetIsSfxOn(true);
        benchsupport::DecodeShotClips();
    }
    for (eng::Renderer* r : eng::Renderer::All()) {
        if (draw == 0 && r->kind() == eng::RenderKind::Trail) r->SetEnabled(false);
        if (draw == 2 && r->CompareTag("Ball")) r->SetEnabled(false);
    }
    // The same frames without a window: what the game and its physics cost before anything is
    // drawn, the part of the window's figure that the drawing does not decide.
    const int headlessFrames = 180;
    const double cpuHeadless0 = CpuSeconds();
    engine.Step(headlessFrames, kFrame);
    const double headlessMs = 1000.0 * (CpuSeconds() - cpuHeadless0) / headlessFrames;
    auto* probe = engine.scene().CreateGameObject("FrameProbe")->AddComponent<FrameProbe>();
    probe->warmup = warmup;
    probe->seconds = seconds;
    const auto& flying = BrickManager::Instance()->BallList();
    const size_t every = std::max<size_t>(1, flying.size() / 64);
    for (size_t i = 0; i < flying.size() && probe->samples.size() < 64; i += every)
        if (BounceBallController* b = flying[i].get())
            probe->samples.push_back(
                {b->rigid2d, b->GetComponent<eng::SpriteRenderer>(), {}, {}, {}, 0});
    eng::sdl::WindowOptions w;
    int rc = eng::sdl::RunWindow(engine, w);
    eng::Debug::SetSink(std::move(sink));
    if (rc != 0 || probe->frames == 0) {
        std::fprintf(stderr, "window_bench: the window loop ended early (%d)\n", rc);
        return 1;
    }
    const double f = static_cast<double>(probe->frames);
    std::printf(
        "game %d balls, %lld frames (%s%s): CPU %.3f ms/frame; frame time p50 %.2f p90 %.2f "
        "p99 %.2f max %.2f ms (updates p99 %.2f max %.2f ms); per frame: %.2f operator-new calls "
        "(most %lld), C heap calls %.1f "
        "on the loop's thread, %.1f in all\n",
        static_cast<int>(BrickManager::Instance()->BallList().size()), probe->frames,
        drawPath.c_str(), soundNote.c_str(), 1000.0 * probe->cpu / f,
        Percentile(probe->frameMs, 0.5), Percentile(probe->frameMs, 0.9),
        Percentile(probe->frameMs, 0.99), Percentile(probe->frameMs, 1.0),
        Percentile(probe->updateMs, 0.99), Percentile(probe->updateMs, 1.0),
        static_cast<double>(probe->allocs) / f, probe->maxAllocs,
        static_cast<double>(probe->threadHeapCalls) / f, static_cast<double>(probe->heapCalls) / f);
    std::printf("game %d balls, the same frames headless (no drawing): CPU %.3f ms/frame\n", balls,
                headlessMs);
    std::printf(
        "game %d balls, drawn step / (speed x frame time) of %zu balls flying straight (%zu "
        "steps): drawn p1 %.3f p50 %.3f p99 %.3f; at the step's poses p1 %.3f p50 %.3f p99 %.3f\n",
        balls, probe->samples.size(), probe->drawnSteps.size(), Percentile(probe->drawnSteps, 0.01),
        Percentile(probe->drawnSteps, 0.5), Percentile(probe->drawnSteps, 0.99),
        Percentile(probe->poseSteps, 0.01), Percentile(probe->poseSteps, 0.5),
        Percentile(probe->poseSteps, 0.99));
    return 0;
}
