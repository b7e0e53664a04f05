// Stop hooks for particle effects: components that act when their object's particle system has
// finished (emission over and every particle gone).
//
// Each hook, once before its first frame, sets the stop action of the particle system on its
// own object to `Callback`, so that the engine calls its `OnParticleSystemStopped`; an object
// without a particle system is logged as a warning and the hook never fires. A hook that is
// disabled, or whose object is inactive, when the system stops is not told (the engine skips it).
//
// `ParticleSystemController`: removes, deactivates or returns to the object pool `psRoot` (its
//   own object when not set). The brick break effects use it to remove themselves.
// `ParticleSystemCallbackController`: invokes its designer-bound event.
// `ParticleSystemLoopController`: one life of a pooled looping effect. The spawner ends the
//   effect with `SetParticlSystemLoopStatus(root, false)`; when the particles have died the hook,
//   on a child of `root`, re-arms looping and returns `root` to the pool.
// `ParticleSystemStopped`: returns to the pool or deactivates its own object or its parent.
//
// "The pool" is the engine's object pool service (engine/services/object_pool.h). A hook that must
// act on a parent but has none logs an error and does nothing.
#pragma once

#include <utility>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"

enum class CallbackType : int { Despawn = 0, Disable = 1, Destroy = 2 };
enum class PsCallbackType : int {
    DespawnParent = 0,
    DespawnSelf = 1,
    DisableParent = 2,
    DisableSelf = 3
};

class ParticleSystemController : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    CallbackType psCallbackType = CallbackType::Destroy;
    /// The object to act on; filled in with the component's own object at start when unset.
    eng::Ref<eng::GameObject> psRoot;

    void Start() override;
    void OnParticleSystemStopped() override;
};

class ParticleSystemCallbackController : public eng::Behaviour {
  public:
    // Designer field (scene data): may be empty.
    eng::UnityEvent<> callback;

    void Start() override;
    void OnParticleSystemStopped() override;
};

class ParticleSystemLoopController : public eng::Behaviour {
  public:
    void Start() override;
    /// Logs a line, re-arms looping on the parent's systems and returns the parent to the pool.
    void OnParticleSystemStopped() override;

    /// Sets looping on every particle system on `root` and below it (inactive ones included);
    /// when `isLoop` is false each system is also stopped, with its children, letting its live
    /// particles finish. Does nothing for a null root.
    static void SetParticlSystemLoopStatus(eng::GameObject* root, bool isLoop);
    /// Sets whether every particle system on `root` and below it (inactive ones included)
    /// starts playing when its object becomes active. Does nothing for a null root.
    static void SetParticleSystemPlayOnAwake(eng::GameObject* root, bool playOnAwake);
};

class ParticleSystemStopped : public eng::Behaviour {
  public:
    // Designer field (scene data).
    PsCallbackType psCallbackType = PsCallbackType::DespawnParent;

    void Start() override;
    void OnParticleSystemStopped() override;
};

namespace eng {
template <>
struct EnumNames<CallbackType> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<PsCallbackType> {
    static const std::vector<std::pair<const char*, int>>& names();
};
}  // namespace eng
