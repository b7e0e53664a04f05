// Scene objects.
//
// A GameObject has a name, a tag, a layer, an active switch, one Transform and an ordered list
// of components, which it owns. The scene owns every GameObject. Objects are created through
// `Scene::CreateGameObject`, `Instantiate` or the loader, never with `new`.
//
// `activeInHierarchy` is cached: true when this object and all its ancestors are active.
// Activation changes run OnEnable/OnDisable on the behaviours of every object whose
// `activeInHierarchy` changes, parents before children, components in order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace eng {

class Scene;

class GameObject final : public Object {
  public:
    ~GameObject() override;

    Transform* transform() const { return transform_; }
    /// The transform as a RectTransform, or nullptr for a world object.
    RectTransform* rectTransform() const;
    Scene* scene() const { return scene_; }

    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l) {
        if (l == layer_) return;
        layer_ = l;
        ++layerChanges_;
    }
    /// Count of layer changes of any object so far: code that keeps copies of layers (the
    /// physics world's contact filter) reads them again when it has moved.
    static uint64_t LayerChanges() { return layerChanges_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    /// Adds a component. Outside a scene build its Awake and OnEnable run at once when the
    /// object is active; inside a build (loading, instantiation) they run when the build ends.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    /// Adds an already constructed component (used by the component registry).
    Component* AddComponentRaw(std::unique_ptr<Component> c) { return Attach(std::move(c)); }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    }
    /// Depth-first: this object, then children in order. Inactive objects are skipped unless
    /// `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* p = GetComponent<T>()) return p;
        for (Transform* ch : transform_->children())
            if (T* p = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents<T>(out);
        for (Transform* ch : transform_->children())
            ch->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g;
             g = g->transform_->parent() ? g->transform_->parent()->gameObject() : nullptr)
            if (T* p = g->GetComponent<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class Scene;
    friend class Transform;
    GameObject(Scene* scene, std::string name, bool rect);
    Component* Attach(std::unique_ptr<Component> c);
    void PropagateActive(bool parentActive);
    void RemoveComponent(Component* c);

    Scene* scene_;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    uint32_t sceneIndex_ = 0;
    bool persistent_ = false;
    bool dying_ = false;
    static inline uint64_t layerChanges_ = 0;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace eng
