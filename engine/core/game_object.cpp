/*
 * Builds and tears down a scene object with its components, and carries activation changes down
 * the transform tree. SetActive records the object's own switch; PropagateActive combines it with
 * the parent's state, wakes or disables the behaviours, then recurses into the children. Callbacks
 * run in the middle of that walk, so it checks its own state again after each step.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/callback_error.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace eng {

GameObject::GameObject(Scene* scene, std::string name, bool rect)
    : Object(std::move(name)), scene_(scene) {
    std::unique_ptr<Transform> t =
        rect ? std::make_unique<RectTransform>() : std::make_unique<Transform>();
    transform_ = t.get();
    transform_->gameObject_ = this;
    // The transform is a component too, so its own transform pointer refers to itself.
    transform_->transform_ = transform_;
    components_.push_back(std::move(t));
}

// Popping one by one fixes the order, which the vector's own destruction does not promise.
GameObject::~GameObject() {
    // Components go in reverse order; the transform (first) goes last.
    while (!components_.empty()) components_.pop_back();
}

RectTransform* GameObject::rectTransform() const {
    return transform_->IsRect() ? static_cast<RectTransform*>(transform_) : nullptr;
}

Component* GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->transform_ = transform_;
    components_.push_back(std::move(c));
    if (scene_) scene_->OnComponentAdded(raw);
    return raw;
}

void GameObject::RemoveComponent(Component* c) {
    auto it =
        std::find_if(components_.begin(), components_.end(), [c](auto& p) { return p.get() == c; });
    if (it != components_.end()) components_.erase(it);
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    // Under an inactive parent the hierarchy state stays false, so only the switch changes and no
    // callback runs.
    Transform* p = transform_->parent();
    PropagateActive(p ? p->gameObject()->activeInHierarchy() : true);
}

void GameObject::PropagateActive(bool parentActive) {
    bool now = activeSelf_ && parentActive;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    Ref<GameObject> self(this);
    // Index loops: callbacks may add components or children.
    for (size_t i = 0; i < components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(components_[i].get());
        if (!b) continue;
        if (now) {
            if (scene_ && scene_->building() && !b->awakened_) continue;
            // A disabled behaviour is passed on only if it has not been awakened yet.
            if (b->enabled_ && scene_)
                scene_->Awaken(b);
            else if (!b->awakened_ && scene_)
                scene_->Awaken(b);
        } else if (b->enableNotified_) {
            if (Scheduler* s = Scheduler::current()) s->StopAll(b);
            // Cleared before the callback, so a nested deactivation cannot notify the behaviour
            // twice.
            b->enableNotified_ = false;
            callback_error::Guard(b, "OnDisable", [b] { b->OnDisable(); });
        }
        // The callback may have destroyed this object or switched it again; a nested call has then
        // already spread the newer state.
        if (!self || activeInHierarchy_ != now) return;
    }
    for (size_t i = 0; i < transform_->children().size(); ++i) {
        transform_->children()[i]->gameObject()->PropagateActive(now);
        if (!self || activeInHierarchy_ != now) return;
    }
}

}  // namespace eng
