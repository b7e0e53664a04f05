/*
 * Answers a component's name and tag and carries out the enabled switch of behaviours. A change of
 * the switch leads to callbacks only on an active object in a scene, and OnEnable and OnDisable
 * are called through the error guard, so one that throws does not cut the switch short. Sequence
 * calls go to the current scheduler and have no effect when there is none.
 */
#include "engine/core/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/callback_error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace eng {

Component::~Component() = default;

const std::string& Component::tag() const {
    return gameObject_->tag();
}
bool Component::CompareTag(std::string_view t) const {
    return gameObject_->CompareTag(t);
}

namespace {
// Constant-initialised, so an installation made while other files are initialised is kept.
ComponentTypeNameLookup g_typeNameLookup = nullptr;
}  // namespace

void SetComponentTypeNameLookup(ComponentTypeNameLookup lookup) {
    g_typeNameLookup = lookup;
}

std::string_view Component::TypeName() const {
    if (g_typeNameLookup) {
        std::string_view name = g_typeNameLookup(typeid(*this));
        if (!name.empty()) return name;
    }
    // Fallback for unregistered types (diagnostics only).
    thread_local std::string buf;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(
        abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
    // The returned view points into this thread's buffer, so the next fallback name asked for on
    // the same thread overwrites it.
    buf = status == 0 && d ? d.get() : typeid(*this).name();
    return buf;
}

Behaviour::~Behaviour() = default;

void Behaviour::SkipFixedUpdatesUntil(long long step) {
    fixedWake_ = step;
    if (GameObject* go = gameObject())
        if (Scene* s = go->scene()) s->SetFixedWake(this);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && gameObject() && gameObject()->activeInHierarchy();
}

void Behaviour::SetEnabled(bool value) {
    if (enabled_ == value) return;
    // Set before any callback runs, so code called from OnEnable or OnDisable already reads the
    // new state.
    enabled_ = value;
    GameObject* go = gameObject();
    if (!go || !go->activeInHierarchy() || !go->scene()) return;
    if (go->scene()->building() && !awakened_) return;  // the build's end takes care of it
    if (value) {
        if (!awakened_) {
            go->scene()->Awaken(this);
            return;
        }
        if (!enableNotified_) {
            // Set before the call, so an OnEnable that disables its own behaviour still gets the
            // matching OnDisable.
            enableNotified_ = true;
            callback_error::Guard(this, "OnEnable", [this] { OnEnable(); });
        }
    } else {
        // Stopped before OnDisable runs; OnDisable cannot start new ones, because the behaviour
        // already reads as disabled.
        if (Scheduler* s = Scheduler::current()) s->StopAll(this);
        if (enableNotified_) {
            enableNotified_ = false;
            callback_error::Guard(this, "OnDisable", [this] { OnDisable(); });
        }
    }
}

SequenceHandle Behaviour::StartCoroutine(Coroutine co) {
    Scheduler* s = Scheduler::current();
    if (!s) return {};
    if (!isActiveAndEnabled()) {
        Debug::LogWarning(
            "Coroutine couldn't be started because the behaviour is inactive or disabled");
        return {};
    }
    return s->Start(this, std::move(co));
}

void Behaviour::StopCoroutine(SequenceHandle h) {
    if (Scheduler* s = Scheduler::current()) {
        // Ignores a handle whose sequence has ended or belongs to another behaviour.
        if (Coroutine::promise_type* p = s->Lookup(h); p && p->owner == this) s->Stop(h);
    }
}

void Behaviour::StopAllCoroutines() {
    if (Scheduler* s = Scheduler::current()) s->StopAll(this);
}

}  // namespace eng
