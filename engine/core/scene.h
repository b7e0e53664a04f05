// The scene: owner of every GameObject, and the per-frame walk over behaviours.
//
// Structural guarantees:
// - `Destroy` is deferred: the target stays alive (its refs test true) until the end of the
//   current frame; `DestroyImmediate` destroys at once. Destroying an object destroys its
//   children and components; OnDisable (when enabled and active) and OnDestroy (when awakened)
//   run on every behaviour first, children after parents.
// - Objects created while behaviours are being walked are not stepped in that walk; they get
//   Start before their first Update in the next frame.
// - Objects marked with `DontDestroyOnLoad` (scene roots only, like their children) survive
//   `Engine::LoadScene`.
// - While a build is open (`BeginBuild`/`EndBuild`, used by the loader and instantiation),
//   Awake/OnEnable of new components wait until the outermost build ends, then run in creation
//   order, so every designer field and reference is set when they run.
// - A callback that throws never cuts a walk short: the walk goes on with the next behaviour and
//   the error is raised once the frame is over (engine/core/callback_error.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace eng {

class Scene {
  public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene* current();

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }

    /// Creates an active object under `parent` (nullptr: a scene root). With `rect`, its
    /// transform is a RectTransform.
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr, bool rect = false);

    /// Requests destruction of an object or component at the end of the frame (or after
    /// `delay` seconds of game time).
    void Destroy(Object* o, float delay = 0);
    void DestroyImmediate(Object* o);
    void DontDestroyOnLoad(GameObject* go);

    std::vector<GameObject*> roots() const;
    /// Finds an active object by name, or by a "a/b/c" path from a root.
    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (GameObject* r : roots())
            if (T* p = r->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    int objectCount() const { return static_cast<int>(objects_.size()); }

    void BeginBuild();
    void EndBuild();
    bool building() const { return buildDepth_ > 0; }

    // Frame phases, called by the engine in frame order.
    void RunStarts();
    void RunUpdates();
    void RunFixedUpdates();
    /// The LateUpdate walk, then every pass of `AddLatePass` over this scene, in the order added.
    void RunLateUpdates();
    /// A process-wide pass that each LateUpdate phase runs after the walk: a module's batch of
    /// what would otherwise be one LateUpdate per behaviour (the trails of engine/render). A
    /// pass added twice runs once.
    using LatePass = void (*)(Scene&);
    static void AddLatePass(LatePass pass);
    /// Carries out deferred destructions that are due.
    void FlushDestroys();
    /// Destroys every object not marked DontDestroyOnLoad (scene load).
    void UnloadNonPersistent();
    /// Destroys everything.
    void Clear();

    // Used by GameObject/Behaviour.
    void OnComponentAdded(Component* c);
    void RegisterBehaviour(Behaviour* b);
    void Awaken(Behaviour* b);
    /// Copies the behaviour's SkipFixedUpdatesUntil step beside its entry of the walk.
    void SetFixedWake(Behaviour* b);

  private:
    void DestroyObjectNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void NotifyDestroy(GameObject* go);
    void FreeObject(GameObject* go);
    void Compact();
    /// Calls `call` on every started, active and enabled behaviour whose callback of the phase
    /// (`idleBit`) is not known to be the default, in registration order.
    template <class Call>
    void WalkStarted(uint8_t idleBit, const char* callback, Call call);

    std::string name_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;
    // Beside each entry of behaviours_: kWalkStarted once it has had Start, and the idle bits
    // of Behaviour::idlePhases() the walks have seen.
    std::vector<uint8_t> walkFlags_;
    // The behaviours whose FixedUpdate sleeps (kWalkAsleep), by the step they wake at, the
    // earliest on top; an entry whose behaviour went or asked for another step is passed over.
    struct Sleeper {
        long long step;
        Ref<Behaviour> behaviour;
        bool operator<(const Sleeper& o) const { return step > o.step; }
    };
    std::vector<Sleeper> sleepers_;  // a heap
    void WakeSleepers(long long step);
    static constexpr uint8_t kWalkStarted = 0x80;
    static constexpr uint8_t kWalkAsleep = 0x40;  // FixedUpdate passed over until its step
    static constexpr uint8_t kWalkIdleMask =
        Behaviour::kIdleUpdate | Behaviour::kIdleFixedUpdate | Behaviour::kIdleLateUpdate;
    std::vector<Behaviour*> pendingAwake_;
    struct PendingDestroy {
        Ref<Object> target;
        double at;
    };
    std::vector<PendingDestroy> pendingDestroy_;
    std::vector<PendingDestroy> destroyScratch_;
    int buildDepth_ = 0;
    int draining_ = 0;                 // nested drains of pendingAwake_ in progress
    std::vector<size_t> buildStarts_;  // pendingAwake_ size when each open build began
    int walking_ = 0;
    int unstarted_ = 0;  // registered behaviours that have not had Start yet
    bool behavioursDirty_ = false;
    Scene* previous_ = nullptr;
};

/// Shorthands on the current scene.
GameObject* CreateGameObject(std::string name, Transform* parent = nullptr, bool rect = false);
void Destroy(Object* o, float delay = 0);
void DestroyImmediate(Object* o);
void DontDestroyOnLoad(GameObject* go);

}  // namespace eng
