#include "engine/core/engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/callback_error.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

namespace eng {

namespace {
Engine* g_engine = nullptr;
// Constant-initialised, so an installation made while other files are initialised is kept.
Engine::SceneReader g_sceneReader = nullptr;
Engine::PersistHook g_persistHook = nullptr;
Engine::StoredHook g_storedHook = nullptr;
}  // namespace

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options options) : options_(std::move(options)), previous_(g_engine) {
    g_engine = this;
    callback_error::Discard();
    Application::Reset();
    if (!options_.dataPath.empty()) Application::SetDataPath(options_.dataPath);
    Application::SetPlatform(options_.headless ? "Headless" : "Linux");
    Screen::SetSize(options_.screenWidth, options_.screenHeight);
    detail::MutableTime() = detail::TimeState{};
    Random::InitState(options_.seed);
    scheduler_ = std::make_unique<Scheduler>();
    input_ = std::make_unique<InputSystem>();
    scene_ = std::make_unique<Scene>();
}

Engine::~Engine() {
    for (EngineModule* m : modules_) m->OnSceneUnload();
    scene_.reset();
    scheduler_.reset();
    input_.reset();
    modules_.clear();
    while (!owned_.empty()) owned_.pop_back();
    // Errors of the teardown's callbacks have been logged; a destructor cannot raise them.
    callback_error::Discard();
    g_engine = previous_;
}

void Engine::SetSceneReader(SceneReader reader) {
    g_sceneReader = reader;
}
Engine::SceneReader Engine::sceneReader() {
    return g_sceneReader;
}

void Engine::SetPersistHook(PersistHook hook) {
    g_persistHook = hook;
}
void Engine::Persist() {
    if (g_persistHook) g_persistHook(false);
}
void Engine::SetStoredHook(StoredHook hook) {
    g_storedHook = hook;
}
void Engine::Stored(const std::string& path) {
    if (g_storedHook) g_storedHook(path);
}

Engine* Engine::current() {
    return g_engine;
}

void Engine::AddModule(EngineModule* m) {
    if (std::find(modules_.begin(), modules_.end(), m) == modules_.end()) modules_.push_back(m);
}
void Engine::RemoveModule(EngineModule* m) {
    modules_.erase(std::remove(modules_.begin(), modules_.end(), m), modules_.end());
}

void Engine::Tick(float realStep) {
    // An error recorded between frames (a direct call from the host) stops the game before the
    // next frame.
    callback_error::RethrowPending();
    // 1. input
    input_->Sample();
    float real = std::clamp(realStep, 0.0f, Time::kMaximumDeltaTime);
    input_->StepAxes(real);
    // 2. to 6.: the world, once or `Time::worldSteps()` times.
    int steps = Time::worldSteps();
    for (int k = 0; k < steps; ++k) {
        if (k > 0) {
            // Further world steps run only while game time runs, while no scene load waits and
            // while no error stops the game. They see the pointer as held or not, never a new
            // press or release: those edges belong to the frame's first step.
            if (Time::timeScale() <= 0 || !pendingScene_.empty() || callback_error::Pending())
                break;
            // The previous world step's destructions, so this one sees the objects gone.
            scene_->FlushDestroys();
            scheduler_->Sweep();
            input_->Sample();
        }
        StepWorld(realStep, real);
    }
    // 7. audio and rendering
    for (EngineModule* m : modules_)
        callback_error::Guard(nullptr, "audio step", [m, real] { m->AdvanceAudio(real); });
    for (EngineModule* m : modules_) callback_error::Guard(nullptr, "render", [m] { m->Render(); });
    // 8. end of frame
    scene_->FlushDestroys();
    scheduler_->Sweep();
    for (EngineModule* m : modules_)
        callback_error::Guard(nullptr, "end of frame", [m] { m->EndFrame(); });
    if (g_persistHook) g_persistHook(true);
    // The frame is complete; its first error stops the game here, before a requested scene load.
    callback_error::RethrowPending();
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        LoadSceneNow(name);
    }
}

void Engine::StepWorld(float realStep, float real) {
    auto& t = detail::MutableTime();
    // 2. time
    t.frame += 1;
    t.realtime += realStep > 0 ? realStep : 0;
    t.unscaledDelta = real;
    t.unscaledTime += real;
    t.delta = real * t.scale;
    double frameStart = t.time;
    t.time += t.delta;
    // 3. fixed steps on game time
    if (t.scale > 0) {
        fixedAccumulator_ += t.delta;
        t.inFixed = true;
        t.fixedTime = frameStart;
        int guard = 0;
        bool held = false;
        while (fixedAccumulator_ >= Time::kFixedDeltaTime - 1e-9 && guard++ < 64) {
            if (t.fixedStepLimit >= 0 && t.fixedSteps >= t.fixedStepLimit) {
                held = true;
                break;
            }
            fixedAccumulator_ -= Time::kFixedDeltaTime;
            t.fixedTime += Time::kFixedDeltaTime;
            ++t.fixedSteps;
            scene_->RunFixedUpdates();
            scheduler_->ResumeFixedStep();
            for (EngineModule* m : modules_)
                callback_error::Guard(nullptr, "physics step",
                                      [m] { m->FixedStep(Time::kFixedDeltaTime); });
            for (EngineModule* m : modules_)
                callback_error::Guard(nullptr, "contact dispatch", [m] { m->AfterFixedStep(); });
        }
        // At most 64 steps a frame (a large time scale); the backlog beyond them is dropped so it
        // cannot grow from frame to frame. A hold (`Time::SetFixedStepLimit`) keeps its backlog
        // for the frames after it, within the same bound.
        const double keep = held ? 64 * Time::kFixedDeltaTime : Time::kFixedDeltaTime;
        if (fixedAccumulator_ > keep) fixedAccumulator_ = keep;
        t.inFixed = false;
        const double f = fixedAccumulator_ / Time::kFixedDeltaTime;
        t.fixedFraction = f > 0 ? (f < 1 ? static_cast<float>(f) : 1.0f) : 0.0f;
    }
    // 4. starts and updates
    scene_->RunStarts();
    scene_->RunUpdates();
    // 5. sequences
    scheduler_->ResumeReady();
    // 6. after-update
    scene_->RunLateUpdates();
}

void Engine::Step(int frames, float step) {
    for (int i = 0; i < frames; ++i) Tick(step);
}

void Engine::RunFor(float seconds, float step) {
    double end = Time::realtimeSinceStartupAsDouble() + seconds - 1e-9;
    while (Time::realtimeSinceStartupAsDouble() < end) Tick(step);
}

void Engine::LoadScene(std::string name) {
    pendingScene_ = std::move(name);
}
void Engine::ReloadScene() {
    pendingScene_ = scene_->name();
}

void Engine::LoadSceneNow(const std::string& name) {
    callback_error::RethrowPending();
    // Parse first, so a broken file leaves the running scene untouched.
    if (!g_sceneReader)
        throw std::logic_error("Engine: no scene reader is installed, so scene \"" + name +
                               "\" cannot be loaded (link the engine's data module)");
    std::function<void(Scene&)> build = g_sceneReader(name);
    for (EngineModule* m : modules_) m->OnSceneUnload();
    scene_->UnloadNonPersistent();
    scene_->SetName(name);
    build(*scene_);
    // A creation callback of the new scene failed: the scene stays as built, the error leaves.
    callback_error::RethrowPending();
}

}  // namespace eng
