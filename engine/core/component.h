// Components and behaviours.
//
// A `Component` belongs to exactly one `GameObject`, which owns it; it lives until it or its
// object is destroyed. `Behaviour` adds an enabled switch, the lifecycle callbacks and timed
// sequences. Callbacks never run on a disabled behaviour or on an inactive object.
//
// Lifecycle of a behaviour: Awake runs once, when the behaviour is created on an active object
// (after every designer field of the object tree being built has been set), or at the first
// activation of its object. OnEnable follows Awake and every later enable. Start runs once,
// before the behaviour's first Update. OnDisable runs on disable, deactivation and before
// OnDestroy; disabling stops every timed sequence of the behaviour. OnDestroy runs once, when the
// behaviour is destroyed, if Awake ran.
//
// An exception that escapes a callback is recorded and raised from the frame's `Engine::Tick`
// once the frame is over (engine/core/callback_error.h); the engine's bookkeeping around the
// callback (started, awakened, enabled) stands as if the callback had returned.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/core/coroutine.h"
#include "engine/core/object.h"

namespace eng {

class GameObject;
class Transform;
class Collider2D;
struct Collision2D;

/// The data name of a component type, or an empty name for a type it does not know. The type
/// registry (engine/assets/registry.h) installs it, so that components name themselves as data
/// names them without this module knowing the registry.
using ComponentTypeNameLookup = std::string_view (*)(const std::type_info& type);
/// Installs the look-up that `Component::TypeName` asks first (nullptr removes it).
void SetComponentTypeNameLookup(ComponentTypeNameLookup lookup);

class Component : public Object {
  public:
    ~Component() override;
    GameObject* gameObject() const { return gameObject_; }
    /// The object's transform (an object keeps its transform for life, so it is kept here).
    Transform* transform() const { return transform_; }
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    /// The component's type name as registered (or a demangled fallback when no look-up is
    /// installed or the type is not registered).
    virtual std::string_view TypeName() const;
    /// This component as a behaviour, or nullptr when it is none: the same answer as a
    /// dynamic_cast, read from a flag the behaviour sets when it is constructed.
    Behaviour* AsBehaviour();

  protected:
    Component() = default;

  private:
    friend class GameObject;
    friend class Scene;
    friend class Behaviour;
    GameObject* gameObject_ = nullptr;
    Transform* transform_ = nullptr;  // gameObject_'s transform
    bool isBehaviour_ = false;
};

class Behaviour : public Component {
  public:
    Behaviour() { isBehaviour_ = true; }
    ~Behaviour() override;
    bool enabled() const { return enabled_; }
    /// Enabling runs OnEnable (and Awake first, if it never ran) when the object is active;
    /// disabling runs OnDisable and stops every sequence of the behaviour.
    void SetEnabled(bool value);
    /// Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    /// Starts a timed sequence on this behaviour; runs its body at once up to the first wait.
    /// Returns an empty handle (and logs a warning) when the behaviour is not active and enabled.
    SequenceHandle StartCoroutine(Coroutine co);
    void StopCoroutine(SequenceHandle h);
    void StopAllCoroutines();

    // Callbacks. Defaults do nothing.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The defaults mark the behaviour as having nothing to do in their phase: the dynamic type
    // of a behaviour never changes, so the scene's walks skip it from then on (a call of the
    // default would do nothing anyway).
    virtual void Update() { idlePhases_ |= kIdleUpdate; }
    virtual void FixedUpdate() { idlePhases_ |= kIdleFixedUpdate; }
    virtual void LateUpdate() { idlePhases_ |= kIdleLateUpdate; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {
        idlePhases_ |= kIdleCollisionEnter;
    }
    virtual void OnTriggerEnter2D(Collider2D* /*other*/) { idlePhases_ |= kIdleTriggerEnter; }
    virtual void OnParticleSystemStopped() {}

    // Bits of `idlePhases`: the callback was found to be the default, which does nothing.
    static constexpr uint8_t kIdleUpdate = 1;
    static constexpr uint8_t kIdleFixedUpdate = 2;
    static constexpr uint8_t kIdleLateUpdate = 4;
    static constexpr uint8_t kIdleCollisionEnter = 8;
    static constexpr uint8_t kIdleTriggerEnter = 16;
    /// The callbacks known to be the default ones (each bit is set by the default's first call
    /// and never cleared: a behaviour's type never changes), which callers may skip.
    uint8_t idlePhases() const { return idlePhases_; }

    bool awakened() const { return awakened_; }
    bool started() const { return started_; }

    /// Has the FixedUpdate walk pass over this behaviour, without touching it, in the fixed
    /// steps before `step` (a value of `Time::fixedStepCount()`, which the walk of step N reads
    /// as N); from that step on it is called again. For a behaviour whose FixedUpdate knows it
    /// has nothing to do until then (a flying ball waits for its flight limit). Any call
    /// replaces the last; a step already reached wakes it at once.
    void SkipFixedUpdatesUntil(long long step);

  private:
    friend class GameObject;
    friend class Scene;
    friend class Scheduler;
    bool enabled_ = true;
    bool awakened_ = false;
    bool started_ = false;
    bool enableNotified_ = false;  // OnEnable ran without a matching OnDisable
    uint8_t idlePhases_ = 0;       // phases whose callback is the default (does nothing)
    uint32_t updateIndex_ = 0xFFFFFFFFu;
    long long fixedWake_ = 0;  // SkipFixedUpdatesUntil
    Coroutine::promise_type* seqHead_ = nullptr;
};

inline Behaviour* Component::AsBehaviour() {
    return isBehaviour_ ? static_cast<Behaviour*>(this) : nullptr;
}

/// Alias kept for readability in game code: game components are behaviours.
using MonoBehaviour = Behaviour;

}  // namespace eng
