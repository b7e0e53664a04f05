/*
 * Owns the scene's game objects and takes their behaviours through Awake, OnEnable, Start, the
 * update walks and destruction. Behaviours sit in a flat array with a parallel array of flag
 * bytes, which the walks scan without touching the behaviours themselves. Callbacks may create or
 * destroy objects at any point, so an entry that goes away is only nulled, and Compact closes the
 * gaps once no walk is running. Deferred destructions wait in a queue for FlushDestroys.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/callback_error.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace eng {

namespace {
Scene* g_scene = nullptr;

// `Behaviour::isActiveAndEnabled`, inlined into the walks.
inline bool ActiveAndEnabled(const Behaviour* b) {
    if (!b->enabled()) return false;
    const GameObject* go = b->gameObject();
    return go && go->activeInHierarchy();
}
}  // namespace

// Scenes nest: the new one becomes current and remembers the one before it, so they must be
// destroyed in the reverse order of their creation.
Scene::Scene() : previous_(g_scene) {
    g_scene = this;
    behaviours_.reserve(1024);
    walkFlags_.reserve(1024);
    pendingDestroy_.reserve(256);
    destroyScratch_.reserve(256);
}

Scene::~Scene() {
    // Runs while this scene is still current, so OnDestroy callbacks that use the free functions
    // reach it.
    Clear();
    g_scene = previous_;
}

Scene* Scene::current() {
    return g_scene;
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent, bool rect) {
    std::unique_ptr<GameObject> go(new GameObject(this, std::move(name), rect));
    GameObject* raw = go.get();
    // FreeObject finds the object's place in objects_ by this index, so the two must agree at all
    // times.
    raw->sceneIndex_ = static_cast<uint32_t>(objects_.size());
    objects_.push_back(std::move(go));
    if (parent) {
        raw->transform_->parent_ = parent;
        raw->transform_->RefreshTranslates();
        parent->children_.push_back(raw->transform_);
        raw->activeInHierarchy_ = parent->gameObject()->activeInHierarchy();
    }
    return raw;
}

void Scene::OnComponentAdded(Component* c) {
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) return;
    RegisterBehaviour(b);
    // Inside a build the Awake waits for EndBuild, when the whole hierarchy is in place. Outside
    // one it runs at once, or not here at all if the object is inactive.
    if (buildDepth_ > 0) {
        pendingAwake_.push_back(b);
    } else if (c->gameObject()->activeInHierarchy()) {
        Awaken(b);
    }
}

void Scene::RegisterBehaviour(Behaviour* b) {
    // updateIndex_ is the behaviour's place in both behaviours_ and walkFlags_, which grow, shrink
    // and move entries together. SetFixedWake comes last because it looks the behaviour up through
    // this index.
    b->updateIndex_ = static_cast<uint32_t>(behaviours_.size());
    behaviours_.push_back(b);
    walkFlags_.push_back(
        static_cast<uint8_t>((b->started_ ? kWalkStarted : 0) | (b->idlePhases_ & kWalkIdleMask)));
    ++unstarted_;
    SetFixedWake(b);
}

void Scene::SetFixedWake(Behaviour* b) {
    // Ignores a behaviour that has no entry, either not yet registered or already freed.
    if (!(b->updateIndex_ < behaviours_.size() && behaviours_[b->updateIndex_] == b)) return;
    uint8_t& flags = walkFlags_[b->updateIndex_];
    if (b->fixedWake_ <= Time::fixedStepCount()) {
        flags &= static_cast<uint8_t>(~kWalkAsleep);
        return;
    }
    flags |= kWalkAsleep;
    // Earlier entries of the same behaviour stay in the heap. If it asks for step 30 and then for
    // step 50, both are queued; at 30 WakeSleepers sees that fixedWake_ is 50 and drops the first.
    // The loop there stops at the first later step, so it relies on the earliest one being at the
    // front.
    sleepers_.push_back({b->fixedWake_, Ref<Behaviour>(b)});
    std::push_heap(sleepers_.begin(), sleepers_.end());
}

void Scene::WakeSleepers(long long step) {
    while (!sleepers_.empty() && sleepers_.front().step <= step) {
        std::pop_heap(sleepers_.begin(), sleepers_.end());
        const Sleeper s = sleepers_.back();
        sleepers_.pop_back();
        Behaviour* b = s.behaviour.get();
        if (!b || b->fixedWake_ != s.step) continue;  // gone, or it asked for another step
        if (b->updateIndex_ < behaviours_.size() && behaviours_[b->updateIndex_] == b)
            walkFlags_[b->updateIndex_] &= static_cast<uint8_t>(~kWalkAsleep);
    }
}

// Can be called again for an awakened behaviour, and then only OnEnable is considered. Awake runs
// even on a disabled component, while OnEnable also needs it enabled, active and not marked for
// destruction. Both flags are set before their callbacks, so a nested call cannot run either
// twice.
void Scene::Awaken(Behaviour* b) {
    Ref<Behaviour> r(b);
    if (!b->awakened_) {
        b->awakened_ = true;
        callback_error::Guard(b, "Awake", [b] { b->Awake(); });
        // Awake may have destroyed the behaviour; b must not be read after that.
        if (!r) return;
    }
    if (b->enabled_ && !b->enableNotified_ && b->gameObject()->activeInHierarchy() &&
        !b->IsDestroyRequested()) {
        b->enableNotified_ = true;
        callback_error::Guard(b, "OnEnable", [b] { b->OnEnable(); });
    }
}

void Scene::BeginBuild() {
    ++buildDepth_;
    // Remembers where this build's behaviours begin in pendingAwake_, so that EndBuild leaves
    // alone those queued before it.
    buildStarts_.push_back(pendingAwake_.size());
}

void Scene::EndBuild() {
    if (buildDepth_ == 0) return;
    size_t start = buildStarts_.back();
    buildStarts_.pop_back();
    // A build nested in an open one only drops its start; its behaviours are awakened by the
    // outermost EndBuild.
    if (--buildDepth_ > 0) return;
    // Awake every component of the finished build, in creation order, before the build's
    // caller goes on (an Instantiate made inside an Awake returns awakened objects too).
    // Callbacks may open and close builds of their own; an inner build awakes its own
    // components, and anything else they add joins this walk.
    ++draining_;
    for (size_t i = start; i < pendingAwake_.size(); ++i) {
        Behaviour* b = pendingAwake_[i];
        if (!b) continue;  // destroyed meanwhile (nulled by FreeObject/DestroyComponentNow)
        // Cleared first so that no other walk awakes it again. Say a build queued entries 0 to 2
        // and the Awake of entry 0 runs a build that adds 3 and 4: the inner EndBuild starts at 3,
        // awakes and nulls both, and the outer loop later passes over them.
        pendingAwake_[i] = nullptr;
        if (b->gameObject()->activeInHierarchy()) Awaken(b);
    }
    // Only the outermost walk may empty the list, since the others still hold indices into it.
    if (--draining_ == 0) pendingAwake_.clear();
}

// Without a delay the object is marked at once and queued with time -1, which FlushDestroys treats
// as due whatever the clock says. With a delay it stays unmarked, so it can be queued again;
// whichever entry comes due first destroys it, and the other's Ref then resolves to nullptr.
void Scene::Destroy(Object* o, float delay) {
    if (!o || o->IsDestroyRequested()) return;
    if (delay <= 0) {
        MarkDestroyRequested(o);
        pendingDestroy_.push_back({Ref<Object>(o), -1.0});
    } else {
        pendingDestroy_.push_back({Ref<Object>(o), Time::timeAsDouble() + delay});
    }
}

void Scene::DestroyImmediate(Object* o) {
    if (!o) return;
    // An Object that is neither a GameObject nor a Component is left as it is.
    if (auto* go = dynamic_cast<GameObject*>(o)) {
        DestroyObjectNow(go);
    } else if (auto* c = dynamic_cast<Component*>(o)) {
        DestroyComponentNow(c);
    }
}

void Scene::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // The flag goes on the root because UnloadNonPersistent tests only roots, and children go with
    // their root.
    go->transform()->root()->gameObject()->persistent_ = true;
}

// First phase of destruction: runs the callbacks for the object and then for its children, parents
// first, and frees nothing itself. Any callback may still remove the object, hence the Ref tested
// in the loops, and the sizes are read again on each pass because the lists may change.
void Scene::NotifyDestroy(GameObject* go) {
    Ref<GameObject> self(go);
    MarkDestroyRequested(go);
    for (size_t i = 0; i < go->components_.size() && self; ++i) {
        auto* b = dynamic_cast<Behaviour*>(go->components_[i].get());
        MarkDestroyRequested(go->components_[i].get());
        if (!b) continue;
        if (Scheduler* s = Scheduler::current()) s->StopAll(b);
        if (b->enableNotified_) {
            b->enableNotified_ = false;
            callback_error::Guard(b, "OnDisable", [b] { b->OnDisable(); });
        }
        // OnDestroy goes only to behaviours that were awakened.
        if (b->awakened_ && self) {
            b->awakened_ = false;  // OnDestroy runs once
            callback_error::Guard(b, "OnDestroy", [b] { b->OnDestroy(); });
        }
    }
    for (size_t i = 0; self && i < go->transform_->children().size(); ++i) {
        GameObject* ch = go->transform_->children()[i]->gameObject();
        if (!ch->dying_) {
            // Set before the child's callbacks so that a DestroyImmediate on it from one of them
            // returns without doing anything.
            ch->dying_ = true;
            NotifyDestroy(ch);
        }
    }
}

// Notifies the whole subtree while it is still linked together, then detaches and frees it. The
// dying_ test makes a repeated request from a callback harmless, and the liveness test after the
// callbacks covers an object that went away during them.
void Scene::DestroyObjectNow(GameObject* go) {
    if (!IsAlive(go) || go->dying_) return;
    go->dying_ = true;
    NotifyDestroy(go);
    if (!IsAlive(go)) return;
    // FreeObject does not touch the parent's child list, so the link must be cut here or the
    // parent would keep a dangling pointer.
    if (Transform* p = go->transform_->parent()) {
        p->RemoveChild(go->transform_);
        go->transform_->parent_ = nullptr;
        go->transform_->RefreshTranslates();
    }
    FreeObject(go);
}

void Scene::FreeObject(GameObject* go) {
    // Children first; each child detaches itself from this transform's list as it goes.
    while (!go->transform_->children_.empty()) {
        Transform* ch = go->transform_->children_.back();
        go->transform_->children_.pop_back();
        ch->parent_ = nullptr;
        ch->RefreshTranslates();
        FreeObject(ch->gameObject());
    }
    for (auto& c : go->components_) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
            if (Scheduler* s = Scheduler::current()) s->StopAll(b);
            // Nulled, not erased: a walk may be in progress, and its indices must keep their
            // meaning until Compact. The pendingAwake_ entries below are nulled for the same
            // reason.
            if (b->updateIndex_ < behaviours_.size()) behaviours_[b->updateIndex_] = nullptr;
            if (!b->started_) --unstarted_;
            // An index beyond any real entry, so that later look-ups by index fail their range
            // check.
            b->updateIndex_ = 0xFFFFFFFFu;
            std::replace(pendingAwake_.begin(), pendingAwake_.end(), b,
                         static_cast<Behaviour*>(nullptr));
            behavioursDirty_ = true;
        }
    }
    uint32_t idx = go->sceneIndex_;
    // The last object fills the gap, which keeps removal cheap but changes the order of objects_.
    // With five objects, removing index 1 moves the one at index 4 there and updates its
    // sceneIndex_. The freed object is held aside so that its destructor runs only after the array
    // is consistent again.
    std::unique_ptr<GameObject> owned = std::move(objects_[idx]);
    if (idx + 1 != objects_.size()) {
        objects_[idx] = std::move(objects_.back());
        objects_[idx]->sceneIndex_ = idx;
    }
    objects_.pop_back();
    owned.reset();
}

// Does for one component what the notify and free steps do for an object: callbacks first, then
// its entries in the scene's arrays are cleared, and last the owner removes it.
void Scene::DestroyComponentNow(Component* c) {
    if (!IsAlive(c)) return;
    GameObject* go = c->gameObject();
    if (c == go->transform()) {
        Debug::LogError("Destroying a Transform is not allowed; destroy its GameObject instead");
        return;
    }
    Ref<Component> self(c);
    MarkDestroyRequested(c);
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (Scheduler* s = Scheduler::current()) s->StopAll(b);
        if (b->enableNotified_) {
            b->enableNotified_ = false;
            callback_error::Guard(b, "OnDisable", [b] { b->OnDisable(); });
        }
        if (b->awakened_ && self) {
            b->awakened_ = false;
            callback_error::Guard(b, "OnDestroy", [b] { b->OnDestroy(); });
        }
        // A callback may already have destroyed the component, along with its entries in the
        // arrays.
        if (!self) return;
        if (b->updateIndex_ < behaviours_.size()) behaviours_[b->updateIndex_] = nullptr;
        if (!b->started_) --unstarted_;
        std::replace(pendingAwake_.begin(), pendingAwake_.end(), b,
                     static_cast<Behaviour*>(nullptr));
        behavioursDirty_ = true;
    }
    go->RemoveComponent(c);
}

std::vector<GameObject*> Scene::roots() const {
    std::vector<GameObject*> r;
    for (auto& o : objects_)
        if (!o->transform_->parent()) r.push_back(o.get());
    return r;
}

GameObject* Scene::Find(std::string_view nameOrPath) const {
    // With a slash, the first part must name an active root and the rest is looked up below it:
    // "UI/Panel" searches for "Panel" under each root named "UI" until an active match turns up.
    // Without one, the name may belong to an object at any depth.
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        std::string_view head = nameOrPath.substr(0, slash);
        for (auto& o : objects_) {
            if (!o->transform_->parent() && o->name() == head && o->activeInHierarchy()) {
                Transform* t = o->transform_->Find(nameOrPath.substr(slash + 1));
                if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
            }
        }
        return nullptr;
    }
    for (auto& o : objects_)
        if (o->name() == nameOrPath && o->activeInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->tag() == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

namespace {
/// Whether none of the eight walk flags at `flags` has `started` set and both `idle` and
/// `asleep` clear (each bit a single one): eight entries a walk passes over at once.
inline bool NoneDue(const uint8_t* flags, unsigned startedShift, unsigned idleShift,
                    unsigned asleepShift) {
    // Each shift brings its flag to the lowest bit of every byte, and the mask drops the bits that
    // spill over from neighbouring bytes. A byte 0x80, started and neither idle nor asleep, leaves
    // a 1 and makes the result false. memcpy lets the eight bytes begin at any address.
    uint64_t w;
    std::memcpy(&w, flags, sizeof w);
    return (((w >> startedShift) & ~(w >> idleShift) & ~(w >> asleepShift)) &
            0x0101010101010101ull) == 0;
}
}  // namespace

void Scene::RunStarts() {
    if (unstarted_ <= 0) return;
    ++walking_;
    // Fixed before the loop, so behaviours added by a Start callback wait for the next call.
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        // Eight started entries are passed over at once (Start may add entries, so the flags
        // are read from the array as it is now).
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, walkFlags_.data() + i, sizeof w);
            // The top bit of each byte is kWalkStarted; the skip stops at the first group in which
            // one is clear.
            if ((~w & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        // The skip can end exactly at n, for example with 16 entries that have all started.
        if (i >= n) break;
        if (walkFlags_[i] & kWalkStarted) continue;
        Behaviour* b = behaviours_[i];
        // A behaviour that is inactive, disabled or not yet awakened keeps its flag clear and is
        // tried again on the next call.
        if (b && !b->started_ && b->awakened_ && ActiveAndEnabled(b)) {
            // Settled before the callback: if Start destroys the behaviour, FreeObject sees
            // started_ and does not lower unstarted_ a second time.
            b->started_ = true;
            walkFlags_[i] |= kWalkStarted;
            --unstarted_;
            callback_error::Guard(b, "Start", [b] { b->Start(); });
        }
    }
    --walking_;
    Compact();
}

template <class Call>
void Scene::WalkStarted(uint8_t idleBit, const char* callback, Call call) {
    static_assert(kWalkStarted == 0x80);
    // While this is above zero Compact does nothing, so index i stays valid through nested walks
    // and destructions.
    ++walking_;
    const size_t n = behaviours_.size();
    const unsigned idleShift = static_cast<unsigned>(std::countr_zero(idleBit));
    const bool fixed = idleBit == Behaviour::kIdleFixedUpdate;
    // Only the FixedUpdate walk passes over sleepers (the others test their idle bit twice).
    const uint8_t asleepBit = fixed ? kWalkAsleep : 0;
    const unsigned asleepShift =
        fixed ? static_cast<unsigned>(std::countr_zero(kWalkAsleep)) : idleShift;
    // Behaviours due at this step must lose their asleep flag before the scan, or they would miss
    // it.
    if (fixed) WakeSleepers(Time::fixedStepCount());
    for (size_t i = 0; i < n; ++i) {
        // Read from the scene's own arrays, so behaviours with nothing to do in this phase are
        // passed over without touching them, eight at a time where none of them has (the
        // arrays are read as they are now: a callback may add entries).
        while (i + 8 <= n && NoneDue(walkFlags_.data() + i, 7, idleShift, asleepShift)) i += 8;
        if (i >= n) break;
        // Passes only when started is set and both other bits are clear.
        if ((walkFlags_[i] & (kWalkStarted | idleBit | asleepBit)) != kWalkStarted) continue;
        Behaviour* b = behaviours_[i];
        if (!b || !ActiveAndEnabled(b)) continue;
        callback_error::Guard(b, callback, [b, &call] { call(b); });
        // A behaviour freed by its callback has had its entry cleared (entries never move
        // during a walk), so a matching entry is still the same live behaviour.
        if (behaviours_[i] == b) walkFlags_[i] |= b->idlePhases_ & idleBit;
    }
    --walking_;
    Compact();
}

void Scene::RunUpdates() {
    WalkStarted(Behaviour::kIdleUpdate, "Update", [](Behaviour* b) { b->Update(); });
}

void Scene::RunFixedUpdates() {
    WalkStarted(Behaviour::kIdleFixedUpdate, "FixedUpdate", [](Behaviour* b) { b->FixedUpdate(); });
}

namespace {
std::vector<Scene::LatePass>& LatePasses() {
    // One list for all scenes, created on first use so that passes can be registered during static
    // initialisation.
    static std::vector<Scene::LatePass> passes;
    return passes;
}
}  // namespace

void Scene::AddLatePass(LatePass pass) {
    auto& passes = LatePasses();
    // Adding a pass twice has no effect; passes run in the order they were first added.
    if (std::find(passes.begin(), passes.end(), pass) == passes.end()) passes.push_back(pass);
}

void Scene::RunLateUpdates() {
    WalkStarted(Behaviour::kIdleLateUpdate, "LateUpdate", [](Behaviour* b) { b->LateUpdate(); });
    // These run after the whole LateUpdate walk. A pass must not add another, since growing the
    // vector would invalidate this loop.
    for (LatePass pass : LatePasses())
        callback_error::Guard(nullptr, "LateUpdate", [this, pass] { pass(*this); });
}

void Scene::Compact() {
    // Called at the end of every walk, but only the outermost one gets past this test.
    if (walking_ > 0 || !behavioursDirty_) return;
    size_t w = 0;
    for (size_t i = 0; i < behaviours_.size(); ++i) {
        // Keeps the order of the survivors: A, null, B becomes A, B, with B's index going from 2
        // to 1 and its flag byte moving along.
        if (Behaviour* b = behaviours_[i]) {
            b->updateIndex_ = static_cast<uint32_t>(w);
            walkFlags_[w] = walkFlags_[i];
            behaviours_[w++] = b;
        }
    }
    behaviours_.resize(w);
    walkFlags_.resize(w);
    behavioursDirty_ = false;
}

void Scene::FlushDestroys() {
    // Destructions requested by OnDestroy callbacks join the same flush; the bound stops a
    // pathological chain of callbacks from looping forever.
    for (int round = 0; round < 64 && !pendingDestroy_.empty(); ++round) {
        destroyScratch_.clear();
        // Callbacks may call Destroy during the loop below, so it iterates over the scratch list
        // while new requests go into the emptied queue.
        std::swap(destroyScratch_, pendingDestroy_);
        double now = Time::timeAsDouble();
        bool any = false;
        for (auto& p : destroyScratch_) {
            if (p.at >= 0 && p.at > now) {
                pendingDestroy_.push_back(p);
                continue;
            }
            if (Object* o = p.target.get()) {
                any = true;
                MarkDestroyRequested(o);
                DestroyImmediate(o);
            }
        }
        // Only entries for later times or vanished targets were seen, so further rounds would do
        // nothing.
        if (!any) break;
    }
    Compact();
}

void Scene::UnloadNonPersistent() {
    // The search starts afresh after each victim because destruction reorders objects_ and its
    // callbacks may add or remove others.
    for (;;) {
        GameObject* victim = nullptr;
        for (auto& o : objects_)
            if (!o->transform_->parent() && !o->persistent_) {
                victim = o.get();
                break;
            }
        if (!victim) break;
        DestroyObjectNow(victim);
    }
    // Drops requests whose targets have gone; those for surviving objects keep their times.
    pendingDestroy_.erase(std::remove_if(pendingDestroy_.begin(), pendingDestroy_.end(),
                                         [](const PendingDestroy& p) { return !p.target; }),
                          pendingDestroy_.end());
    Compact();
}

void Scene::Clear() {
    // Persistent objects go too, and so do those that callbacks create meanwhile, as the loop ends
    // only when the list is empty.
    while (!objects_.empty()) {
        GameObject* victim = nullptr;
        for (auto& o : objects_)
            if (!o->transform_->parent()) {
                victim = o.get();
                break;
            }
        if (!victim) victim = objects_.back().get();
        DestroyObjectNow(victim);
    }
    pendingDestroy_.clear();
    pendingAwake_.clear();
    Compact();
}

GameObject* CreateGameObject(std::string name, Transform* parent, bool rect) {
    // Needs a current scene, whereas the three functions below do nothing without one.
    return Scene::current()->CreateGameObject(std::move(name), parent, rect);
}
void Destroy(Object* o, float delay) {
    if (Scene* s = Scene::current()) s->Destroy(o, delay);
}
void DestroyImmediate(Object* o) {
    if (Scene* s = Scene::current()) s->DestroyImmediate(o);
}
void DontDestroyOnLoad(GameObject* go) {
    if (Scene* s = Scene::current()) s->DontDestroyOnLoad(go);
}

}  // namespace eng
