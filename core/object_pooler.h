// ObjectPooler: a list of object pools, each a growing set of inactive copies of one template.
//
// When created (Awake) the pooler builds one pool per `itemsToPool` entry, in order, each with
// `amountToPool` copies of the entry's template. Every copy is instantiated, deactivated at
// once and parented under the pooler's transform (keeping its world pose). A copy is free while
// it is not active in the hierarchy: a caller activates the copy it takes and deactivates it to
// give it back. The pooler never activates or deactivates a copy after making it, never
// destroys one, and never removes a pool; copies go when the pooler's object goes.
//
// `GetPooledObject` searches the pool round-robin from the copy after the one it handed out
// last and skips that last one, so a fresh pool of three hands out copies 1, 2, 0, 1, ... when
// each is taken and given back in turn. A copy destroyed by its user counts as taken for good.
//
// Pools are addressed by index (the entry's position in `itemsToPool`); an index without a
// pool throws std::out_of_range. Pool lists returned by reference stay valid, and keep
// reflecting growth, for the pooler's lifetime (pools are stored in a deque).
#pragma once

#include <deque>
#include <vector>

#include "core/combat_defines.h"
#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"

class ObjectPooler : public eng::Behaviour {
  public:
    using Pool = std::vector<eng::Ref<eng::GameObject>>;

    /// The pooler created last, or nullptr once it is destroyed. A second pooler replaces the
    /// first here; neither is a singleton.
    static ObjectPooler* SharedInstance();

    /// Designer list: one entry per pool.
    std::vector<ObjectPoolItem> itemsToPool;

    void Awake() override;

    /// A free (inactive) copy of pool `index`; else, when the entry may grow, a new copy added
    /// to the pool; else nullptr. The copy is returned inactive.
    eng::GameObject* GetPooledObject(int index);
    /// Every copy of pool `index`, free or not, in creation order.
    const Pool& GetAllPooledObjects(int index) const;
    /// Adds an entry (its amount raised to at least 2), builds its pool and returns its index.
    /// Before the pooler's Awake (an inactive object) only the entry is added; Awake builds it
    /// with the others.
    int AddObject(eng::TemplateRef objectToPool, int amount, bool expand);

    /// The copies of every pool; element i belongs to `itemsToPool` entry i.
    const std::deque<Pool>& pooledObjectsList() const { return pooledObjectsList_; }
    /// The pool built last, or nullptr before any pool is built.
    const Pool* pooledObjects() const { return pooledObjects_; }
    /// Per pool, the index of the copy handed out last (0 for a new pool).
    const std::vector<int>& positions() const { return positions_; }

  private:
    void ObjectPoolItemToPooledObject(int index);
    /// A new inactive copy under the pooler; nullptr (with an error logged) without a template.
    eng::GameObject* MakeCopy(eng::TemplateRef objectToPool, int index);
    void CheckIndex(int index, const char* op) const;

    std::deque<Pool> pooledObjectsList_;
    Pool* pooledObjects_ = nullptr;
    std::vector<int> positions_;
    bool built_ = false;
};
