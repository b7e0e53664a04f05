// The object pool service: reusable copies of templates.
//
// `Get(template, ...)` hands out a copy of the template: one given back earlier with `Return`
// (moved, re-parented and activated again, so its OnEnable runs as on a fresh copy) or, when
// none is free, a new instance. `Return(object)` deactivates the object at once and keeps it
// for the next `Get` of the same template; its parent, components and field values are left
// as they are, so whoever reuses it resets what it changed. An object the pool did not hand
// out can be returned too: it is deactivated and kept aside (it cannot be handed out again,
// as its template is unknown) until its scene ends; a warning names it.
//
// The pool holds weak handles only: an object destroyed while it is free (for instance with
// its parent, or when its scene is unloaded) is simply skipped, and its bookkeeping is dropped
// later. One pool per engine (an engine module, created on first use). Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class ObjectPool : public EngineModule {
  public:
    ObjectPool() = default;
    ~ObjectPool() override = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    /// The current engine's pool, or nullptr when none has been created yet.
    static ObjectPool* current();
    /// The current engine's pool, created when missing; nullptr when there is no engine.
    static ObjectPool* GetOrCreate();

    /// A copy of `t` placed at the world `position` and `rotation` under `parent` (nullptr: a
    /// scene root), active. Logs an error and returns nullptr for a null template.
    GameObject* Get(const Template* t, Vector3 position, Quaternion rotation,
                    Transform* parent = nullptr);
    /// Deactivates `go` and keeps it for reuse. Harmless for nullptr, a destroyed object or an
    /// object that is already back in the pool.
    void Return(GameObject* go);

    /// Free copies of `t` that a `Get` can reuse now.
    int FreeCount(const Template* t) const;
    /// True while `go` is back in the pool (returned and not handed out again).
    bool IsInPool(const GameObject* go) const;

  private:
    struct Entry {
        const Template* origin = nullptr;  // nullptr: returned without being handed out
        bool free = false;
    };
    void PruneDead();

    std::unordered_map<uint64_t, Entry> entries_;  // by instance id
    std::unordered_map<const Template*, std::vector<Ref<GameObject>>> free_;
    size_t pruneAt_ = 256;
};

}  // namespace eng
