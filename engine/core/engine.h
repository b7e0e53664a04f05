// The engine: owner of the scene, the scheduler, input and the frame loop.
//
// One Engine exists at a time (it installs itself as `Engine::current()`). `Tick(realStep)`
// runs one frame in this order:
//   1. input is sampled;
//   2. time: real step clamped to 1/3 s, game step = real step x time scale;
//   3. fixed 0.02 s physics steps of game time from an accumulator (none at time scale 0), each
//      followed by the modules' event dispatch (contacts and triggers);
//   4. Start of behaviours not yet started, then Update of every enabled behaviour;
//   5. timed sequences resume;
//   6. LateUpdate ("after all updates of the frame");
//   7. audio advances by the real step; rendering;
//   8. end of frame: deferred destructions; a requested scene load.
// With `Time::SetWorldSteps(n)` steps 2 to 6 run n times a frame (one world step each, see
// engine/core/time.h), each later step after the destructions of the one before; input, audio,
// rendering and the modules' end of frame stay once a frame. Further world steps stop at time scale
// 0, at a requested scene load and after an error. Modules (physics, audio, renderer) plug into the
// steps through `EngineModule`. The headless host drives Tick with a virtual clock; the SDL host
// with the measured frame time.
//
// What escapes (the contract with hosts, engine/core/callback_error.h): an exception raised inside
// a creation, per-frame or destruction callback, a timed sequence, a contact or trigger handler or
// a module step is not swallowed. The frame runs to its end with every list fully walked, and
// then the first such error leaves `Tick` (so `Step`, `RunFor` and `sdl::RunWindow`) as the
// original exception: a broken template used during play surfaces as the `DataError` naming the
// template's file and field. The engine stays consistent and may be ticked again or destroyed.
// Hosts catch it, print `what()` and end with a non-zero status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"

namespace eng {

class EngineModule {
  public:
    virtual ~EngineModule() = default;
    virtual void FixedStep(float /*dt*/) {}
    virtual void AfterFixedStep() {}
    virtual void AdvanceAudio(float /*realDt*/) {}
    virtual void Render() {}
    virtual void EndFrame() {}
    /// Called before the objects of a scene are unloaded.
    virtual void OnSceneUnload() {}
};

class Engine {
  public:
    /// Reads scene `name` for a scene load: parses and checks `data/scenes/<name>.json` and
    /// returns what builds its objects into a scene, throwing (a `DataError` naming the file and
    /// the field) before any scene is touched when the file is missing or malformed. The data
    /// module (engine/assets/scene_builder.h) installs it; the engine knows no file format.
    using SceneReader = std::function<void(Scene&)> (*)(const std::string& name);
    /// Installs the reader that every scene load of every engine uses (nullptr removes it).
    static void SetSceneReader(SceneReader reader);
    /// The installed reader (nullptr when none is).
    static SceneReader sceneReader();
    /// Writes out what must outlive the process (the stored settings): runs at the end of every
    /// frame of every engine (`endOfFrame` true: the store may leave the changes to a later frame,
    /// within the bound it documents) and from `Persist` (false: everything now). The settings
    /// store installs it; core knows no file. nullptr removes it.
    using PersistHook = void (*)(bool endOfFrame);
    static void SetPersistHook(PersistHook hook);
    /// Runs the installed hook now, asking for everything to be written (the host calls it when
    /// the window closes or loses focus).
    static void Persist();
    /// Announces that the file at `path` was just written whole and consistent (a commit of the
    /// stored settings, in the same call as the commit; a kept replay) or removed: a host whose
    /// files are a copy of storage kept elsewhere, as a browser page's are, copies the file
    /// there (or removes its copy of a file no longer there) before anything that follows the
    /// write shows what it holds. The host installs it; nullptr removes it.
    using StoredHook = void (*)(const std::string& path);
    static void SetStoredHook(StoredHook hook);
    /// Runs the installed stored hook, if any.
    static void Stored(const std::string& path);

    struct Options {
        bool headless = true;
        int screenWidth = 1080;
        int screenHeight = 1920;
        uint32_t seed = 1;
        /// Data folder; empty keeps the application's current one.
        std::string dataPath;
    };
    Engine();
    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* current();

    Scene& scene() { return *scene_; }
    Scheduler& scheduler() { return *scheduler_; }
    InputSystem& input() { return *input_; }
    const Options& options() const { return options_; }
    bool headless() const { return options_.headless; }

    /// Runs one frame of `realStep` seconds. Throws the first error that escaped game code during
    /// the frame (or between frames), after the frame is complete; see the header comment.
    void Tick(float realStep);
    /// Runs `frames` frames of `step` seconds each.
    void Step(int frames, float step = 1.0f / 60.0f);
    /// Runs frames of `step` until `seconds` of real time have passed.
    void RunFor(float seconds, float step = 1.0f / 60.0f);

    /// Loads `data/scenes/<name>.json` at the end of the current frame.
    void LoadScene(std::string name);
    /// Unloads the current scene (except DontDestroyOnLoad objects) and loads `name` now.
    /// Throws DataError for a missing or malformed file (the running scene stays untouched), and
    /// the first error raised by a creation callback of the new scene (which stays loaded).
    void LoadSceneNow(const std::string& name);
    /// Reloads the current scene at the end of the frame.
    void ReloadScene();

    /// Modules are not owned; they must outlive their registration.
    void AddModule(EngineModule* m);
    void RemoveModule(EngineModule* m);
    template <class M>
    M* GetModule() const {
        for (EngineModule* m : modules_)
            if (auto* p = dynamic_cast<M*>(m)) return p;
        return nullptr;
    }
    /// Owned modules, destroyed with the engine (after the scene).
    template <class M, class... A>
    M* CreateModule(A&&... args) {
        auto m = std::make_unique<M>(std::forward<A>(args)...);
        M* raw = m.get();
        owned_.push_back(std::move(m));
        AddModule(raw);
        return raw;
    }

  private:
    /// Steps 2 to 6 of one world step.
    void StepWorld(float realStep, float real);

    Options options_;
    std::vector<std::unique_ptr<EngineModule>> owned_;
    std::vector<EngineModule*> modules_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<InputSystem> input_;
    std::unique_ptr<Scene> scene_;
    double fixedAccumulator_ = 0;
    std::string pendingScene_;
    Engine* previous_ = nullptr;
};

}  // namespace eng
