/*
 * Hands out instances of templates and takes them back for reuse, so that a copy is built only
 * when none is free. Two tables work together: one maps an instance id to its template and free
 * flag, the other keeps a stack of weak handles per template. Return sets the flag and pushes a
 * handle; Get pops handles until one passes its checks, and otherwise instantiates. Handles may go
 * stale in the stacks, so readers check them again, and dead records are swept out once the id
 * table reaches a threshold.
 */
#include "engine/services/object_pool.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace eng {

ObjectPool* ObjectPool::current() {
    Engine* e = Engine::current();
    return e ? e->GetModule<ObjectPool>() : nullptr;
}

ObjectPool* ObjectPool::GetOrCreate() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (auto* p = e->GetModule<ObjectPool>()) return p;
    return e->CreateModule<ObjectPool>();
}

GameObject* ObjectPool::Get(const Template* t, Vector3 position, Quaternion rotation,
                            Transform* parent) {
    if (!t) {
        Debug::LogError("ObjectPool.Get: no template given");
        return nullptr;
    }
    auto it = free_.find(t);
    if (it != free_.end()) {
        auto& list = it->second;
        // The newest return is tried first. Each handle is popped before its checks, so a rejected
        // one is not met again.
        while (!list.empty()) {
            GameObject* go = list.back().get();
            list.pop_back();
            if (!go || go->IsDestroyRequested()) continue;
            auto e = entries_.find(go->GetInstanceID());
            if (e == entries_.end() || !e->second.free) continue;
            e->second.free = false;
            // Someone re-activated it by hand while it was free: it is in use, not ours to give.
            if (go->activeSelf()) continue;
            // The parent is set first because position and rotation are in world space; activation
            // comes last, so OnEnable sees the final placement.
            go->transform()->SetParent(parent, false);
            go->transform()->SetPosition(position);
            go->transform()->SetRotation(rotation);
            go->SetActive(true);
            return go;
        }
    }
    GameObject* go = Instantiate(t, position, rotation, parent);
    if (!go) return nullptr;
    if (entries_.size() >= pruneAt_) PruneDead();
    entries_[go->GetInstanceID()] = Entry{t, false};
    return go;
}

void ObjectPool::Return(GameObject* go) {
    if (!IsAlive(go) || go->IsDestroyRequested()) return;
    auto it = entries_.find(go->GetInstanceID());
    if (it == entries_.end()) {
        Debug::LogWarning("ObjectPool.Return: \"" + go->name() +
                          "\" was not handed out by the pool; it is deactivated and kept aside");
        if (entries_.size() >= pruneAt_) PruneDead();
        // With a null origin the object counts as in the pool but enters no free list, so Get
        // cannot find it.
        it = entries_.emplace(go->GetInstanceID(), Entry{nullptr, false}).first;
    }
    // A repeated return stops here; a second handle would make FreeCount count the object twice.
    if (it->second.free) return;
    it->second.free = true;
    // Recorded before deactivating: OnDisable handlers may look at the pool.
    if (it->second.origin) free_[it->second.origin].emplace_back(go);
    go->SetActive(false);
}

int ObjectPool::FreeCount(const Template* t) const {
    auto it = free_.find(t);
    if (it == free_.end()) return 0;
    int n = 0;
    for (const Ref<GameObject>& r : it->second) {
        GameObject* go = r.get();
        if (go && !go->IsDestroyRequested() && !go->activeSelf() && IsInPool(go)) ++n;
    }
    return n;
}

bool ObjectPool::IsInPool(const GameObject* go) const {
    if (!IsAlive(go)) return false;
    auto it = entries_.find(go->GetInstanceID());
    return it != entries_.end() && it->second.free;
}

void ObjectPool::PruneDead() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // The instance id packs slot and generation, so a live object resolves to itself only.
        const uint32_t slot = static_cast<uint32_t>(it->first & 0xFFFFFFFFu);
        const uint32_t gen = static_cast<uint32_t>(it->first >> 32);
        if (!detail::ResolveSlot(slot, gen))
            it = entries_.erase(it);
        else
            ++it;
    }
    for (auto& [t, list] : free_)
        list.erase(
            std::remove_if(list.begin(), list.end(), [](const Ref<GameObject>& r) { return !r; }),
            list.end());
    // Doubling spreads the cost of sweeps over many insertions: 300 survivors set the next at 600,
    // 100 leave it at 256.
    pruneAt_ = std::max<size_t>(256, entries_.size() * 2);
}

}  // namespace eng
