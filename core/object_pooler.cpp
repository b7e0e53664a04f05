/*
 * Keeps pools of ready-made object copies for callers to reuse. Awake and AddObject build pools
 * through one helper, which extends the pool list and the position list together, so one index
 * serves both lists and itemsToPool. GetPooledObject searches on from the stored position and
 * makes a new copy only when it finds none free and the entry allows growth.
 */
#include "core/object_pooler.h"

#include <stdexcept>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace {
eng::Ref<ObjectPooler>& Shared() {
    static eng::Ref<ObjectPooler> shared;
    return shared;
}
}  // namespace

ObjectPooler* ObjectPooler::SharedInstance() {
    return Shared().get();
}

void ObjectPooler::Awake() {
    Shared() = this;
    // Emptied so that index i matches entry i again if Awake runs twice.
    pooledObjectsList_.clear();
    pooledObjects_ = nullptr;
    positions_.clear();
    built_ = true;
    for (size_t i = 0; i < itemsToPool.size(); ++i)
        ObjectPoolItemToPooledObject(static_cast<int>(i));
}

void ObjectPooler::ObjectPoolItemToPooledObject(int index) {
    // Copied, so it stays valid even if itemsToPool grows and moves its storage during the loop.
    const ObjectPoolItem item = itemsToPool[static_cast<size_t>(index)];
    Pool& pool = pooledObjectsList_.emplace_back();
    pooledObjects_ = &pool;
    positions_.push_back(0);
    for (int i = 0; i < item.amountToPool; ++i) {
        eng::GameObject* copy = MakeCopy(item.objectToPool, index);
        if (!copy) break;  // no template: the error is logged once for the pool
        pool.push_back(copy);
    }
}

eng::GameObject* ObjectPooler::MakeCopy(eng::TemplateRef objectToPool, int index) {
    eng::GameObject* copy = objectToPool ? eng::Instantiate(objectToPool) : nullptr;
    if (!copy) {
        eng::Debug::LogError("ObjectPooler: pool " + std::to_string(index) +
                             " has no template to copy");
        return nullptr;
    }
    copy->SetActive(false);
    copy->transform()->SetParent(transform());
    return copy;
}

void ObjectPooler::CheckIndex(int index, const char* op) const {
    // itemsToPool is public and may differ in length from the built pools, so both are checked.
    if (index < 0 || static_cast<size_t>(index) >= pooledObjectsList_.size() ||
        static_cast<size_t>(index) >= itemsToPool.size())
        throw std::out_of_range(std::string("ObjectPooler.") + op + ": no pool with index " +
                                std::to_string(index) + " (" +
                                std::to_string(pooledObjectsList_.size()) + " pools)");
}

eng::GameObject* ObjectPooler::GetPooledObject(int index) {
    CheckIndex(index, "GetPooledObject");
    Pool& pool = pooledObjectsList_[static_cast<size_t>(index)];
    const int n = static_cast<int>(pool.size());
    int& position = positions_[static_cast<size_t>(index)];
    const int p = position;
    // Tries the n - 1 other slots with wrap-around: n = 4 and p = 2 gives 3, 0, 1. A pool of none
    // or one skips the loop.
    for (int i = p + 1; i < p + n; ++i) {
        const int j = i % n;
        eng::GameObject* copy = pool[static_cast<size_t>(j)].get();
        if (copy && !copy->activeInHierarchy()) {
            position = j;
            return copy;
        }
    }
    const ObjectPoolItem& item = itemsToPool[static_cast<size_t>(index)];
    if (!item.shouldExpand) return nullptr;
    eng::GameObject* copy = MakeCopy(item.objectToPool, index);
    // The stored position stays put, so a later call can hand out this copy again if the caller
    // leaves it inactive.
    if (copy) pool.push_back(copy);
    return copy;
}

const ObjectPooler::Pool& ObjectPooler::GetAllPooledObjects(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= pooledObjectsList_.size())
        throw std::out_of_range("ObjectPooler.GetAllPooledObjects: no pool with index " +
                                std::to_string(index) + " (" +
                                std::to_string(pooledObjectsList_.size()) + " pools)");
    return pooledObjectsList_[static_cast<size_t>(index)];
}

int ObjectPooler::AddObject(eng::TemplateRef objectToPool, int amount, bool expand) {
    // The size before the append is the new entry's index.
    const int index = static_cast<int>(itemsToPool.size());
    itemsToPool.emplace_back(objectToPool, amount, expand);
    if (built_) ObjectPoolItemToPooledObject(index);
    return index;
}

BB_REGISTER_TYPES(RegisterObjectPooler) {
    eng::Registry::Component<ObjectPooler>("ObjectPooler")
        .Field("itemsToPool", &ObjectPooler::itemsToPool);
}
