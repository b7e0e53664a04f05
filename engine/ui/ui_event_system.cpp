// The event system: ray-casts against interface graphics, and the hidden behaviour that turns
// the primary pointer into press, drag, release and click notifications.
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace eng {

namespace {

GameObject* ParentObject(const GameObject* go) {
    Transform* p = go->transform()->parent();
    return p ? p->gameObject() : nullptr;
}

// Lists only root canvases, because a nested canvas is reached by the walk from its root and would
// otherwise be visited twice. The strict comparison in the sort keeps canvases of equal
// sortingOrder in the order All() gives them.
void RootCanvasesInDrawOrder(std::vector<Canvas*>& out) {
    out.clear();
    for (Canvas* c : Canvas::All())
        if (c->gameObject() && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    // Insertion sort: stable, in place (a steady frame allocates nothing), and canvases are few.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t k = i; k > 0 && out[k - 1]->sortingOrder > out[k]->sortingOrder; --k)
            std::swap(out[k - 1], out[k]);
}

// Depth first, in draw order (parents before children, siblings in order).
template <class F>
void WalkGraphics(const Transform* t, F& f) {
    const GameObject* go = t->gameObject();
    // An inactive object ends the walk for its whole subtree, while a disabled graphic does not
    // hide its children.
    if (!go->activeInHierarchy()) return;
    for (const auto& c : go->components())
        if (auto* g = dynamic_cast<Graphic*>(c.get())) f(g);
    for (const Transform* ch : t->children()) WalkGraphics(ch, f);
}

// Components that are not Behaviours have no enabled state and count as enabled.
bool Enabled(Component* c) {
    auto* b = dynamic_cast<Behaviour*>(c);
    return !b || b->isActiveAndEnabled();
}

// The nearest object at or above `from` with an enabled component implementing H.
template <class H>
GameObject* FindHandler(GameObject* from) {
    // A null `from`, meaning the pointer hit nothing, yields nullptr. Otherwise the search climbs,
    // so a press on a label without a handler reaches the button that contains it.
    for (GameObject* g = from; g; g = ParentObject(g)) {
        if (!g->activeInHierarchy()) continue;
        for (const auto& c : g->components())
            if (dynamic_cast<H*>(c.get()) && Enabled(c.get())) return g;
    }
    return nullptr;
}

// Calls `f` on every enabled component of `target` implementing H. Handlers may change or
// destroy anything, so the list is taken first and each entry re-checked before its call.
template <class H, class F>
void Execute(const Ref<GameObject>& target, F f) {
    GameObject* go = target.get();
    if (!go || !go->activeInHierarchy()) return;
    std::vector<Ref<Component>> list;
    for (const auto& c : go->components())
        if (dynamic_cast<H*>(c.get())) list.emplace_back(c.get());
    for (const Ref<Component>& r : list) {
        Component* c = r.get();
        if (!c || c->IsDestroyRequested() || !Enabled(c)) continue;
        f(dynamic_cast<H*>(c));
    }
}

/// The hidden behaviour on the "EventSystem" object.
class EventSystemBehaviour : public Behaviour {
  public:
    void Update() override {
        InputSystem* in = InputSystem::current();
        if (!in) return;
        Vector2 pos = in->pointer();
        // Press, drag and release are tested in this order within one frame, so a tap that goes
        // down and up in the same frame still gets its click. Press sets last_ to the current
        // point, so the frame of the press sends no drag.
        if (in->ButtonDown(0)) {
            // The earlier press never saw its release; it is dropped without up, click or end-drag
            // notifications.
            if (pressed_) Reset();
            Press(pos);
        }
        if (pressed_ && pos != last_) Drag(pos);
        if (pressed_ && in->ButtonUp(0)) Release(pos);
        // Updated last, so Drag and Release in the same frame both measure their delta from the
        // previous frame's point.
        last_ = pos;
    }
    void OnDisable() override { Reset(); }

  private:
    // Reads the press state, so it must run after the targets are set and before Reset clears
    // them. With last_ at (100, 200) and pos at (103, 198), delta is (3, -2).
    PointerEventData Make(Vector2 pos, GameObject* hit) {
        PointerEventData e;
        e.position = pos;
        e.pressPosition = pressPosition_;
        e.delta = pos - last_;
        e.dragging = dragging_;
        e.pointerCurrentRaycast = hit;
        e.pointerPress = down_ ? down_ : click_;
        return e;
    }
    GameObject* HitAt(Vector2 pos) {
        EventSystem::RaycastAll(pos, hits_);
        return hits_.empty() ? nullptr : hits_.front()->gameObject();
    }
    void Press(Vector2 pos) {
        GameObject* hit = HitAt(pos);
        pressed_ = true;
        dragging_ = false;
        pressPosition_ = pos;
        last_ = pos;
        // Each notification finds its own target from the same hit, so a button can take the press
        // and click while an ancestor takes the drag. The targets then stay fixed until release,
        // wherever the pointer moves.
        down_ = FindHandler<IPointerDownHandler>(hit);
        up_ = FindHandler<IPointerUpHandler>(hit);
        click_ = FindHandler<IPointerClickHandler>(hit);
        drag_ = FindHandler<IDragHandler>(hit);
        PointerEventData e = Make(pos, hit);
        Execute<IPointerDownHandler>(down_, [&](IPointerDownHandler* h) { h->OnPointerDown(e); });
    }
    void Drag(Vector2 pos) {
        // Without a drag target dragging_ stays false, so Release sends no end-drag either.
        if (!drag_) return;
        PointerEventData e = Make(pos, HitAt(pos));
        if (!dragging_) {
            dragging_ = true;
            // The event was built while dragging_ was still false, so its flag is set by hand.
            e.dragging = true;
            Execute<IBeginDragHandler>(drag_, [&](IBeginDragHandler* h) { h->OnBeginDrag(e); });
        }
        Execute<IDragHandler>(drag_, [&](IDragHandler* h) { h->OnDrag(e); });
    }
    void Release(Vector2 pos) {
        GameObject* hit = HitAt(pos);
        PointerEventData e = Make(pos, hit);
        // Looked up before any handler runs, since the up handler may change the hierarchy.
        Ref<GameObject> releaseClick = FindHandler<IPointerClickHandler>(hit);
        Ref<GameObject> up = up_, click = click_, drag = drag_;
        bool dragging = dragging_;
        Reset();  // handlers may press again or tear the scene down
        Execute<IPointerUpHandler>(up, [&](IPointerUpHandler* h) { h->OnPointerUp(e); });
        // Compares handler objects, not graphics: pressing a button's label and releasing on its
        // background still clicks. The first test is needed because two empty targets would
        // compare equal.
        if (click && releaseClick == click)
            Execute<IPointerClickHandler>(click,
                                          [&](IPointerClickHandler* h) { h->OnPointerClick(e); });
        if (dragging) Execute<IEndDragHandler>(drag, [&](IEndDragHandler* h) { h->OnEndDrag(e); });
    }
    void Reset() {
        pressed_ = dragging_ = false;
        down_ = up_ = click_ = drag_ = nullptr;
    }

    bool pressed_ = false, dragging_ = false;
    Vector2 pressPosition_{}, last_{};
    Ref<GameObject> down_, up_, click_, drag_;
    std::vector<Graphic*> hits_;
};

Ref<Behaviour>& Current() {
    static Ref<Behaviour> r;
    return r;
}

}  // namespace

namespace EventSystem {

void RaycastAll(Vector2 screen, std::vector<Graphic*>& out) {
    out.clear();
    // Kept between calls for its capacity; RootCanvasesInDrawOrder clears it first.
    thread_local std::vector<Canvas*> canvases;
    RootCanvasesInDrawOrder(canvases);
    for (Canvas* c : canvases) {
        // Layout comes first because both the point conversion and the rects tested below depend
        // on the canvas size.
        c->UpdateLayout();
        Vector2 p = c->ScreenToCanvas(screen);
        auto visit = [&](Graphic* g) {
            if (g->IsRaycastable() && g->rectTransform()->CanvasRect().Contains(p))
                out.push_back(g);
        };
        WalkGraphics(c->transform(), visit);
    }
    // The walk collects back to front. If a canvas of order 0 holds A with child B and one of
    // order 5 holds C, the list A, B, C becomes C, B, A.
    std::reverse(out.begin(), out.end());
}

std::vector<Graphic*> RaycastAll(Vector2 screen) {
    std::vector<Graphic*> out;
    RaycastAll(screen, out);
    return out;
}

bool IsPointerOverGameObject(Vector2 screen) {
    // Separate from the event system's own hits_, so a handler may ask this during a notification
    // without disturbing that list.
    thread_local std::vector<Graphic*> scratch;
    RaycastAll(screen, scratch);
    return !scratch.empty();
}

bool IsPointerOverGameObject() {
    InputSystem* in = InputSystem::current();
    return in && IsPointerOverGameObject(in->pointer());
}

bool Exists() {
    return static_cast<bool>(Current());
}

// Does nothing when no scene is current, so a later call can still create the object.
void EnsureExists() {
    if (Current()) return;
    Scene* s = Scene::current();
    if (!s) return;
    GameObject* go = s->CreateGameObject("EventSystem");
    s->DontDestroyOnLoad(go);
    Current() = go->AddComponent<EventSystemBehaviour>();
}

}  // namespace EventSystem

void CollectCanvasDrawList(std::vector<Graphic*>& out) {
    out.clear();
    thread_local std::vector<Canvas*> canvases;
    RootCanvasesInDrawOrder(canvases);
    for (Canvas* c : canvases) {
        c->UpdateLayout();
        auto visit = [&](Graphic* g) {
            // Graphics that refuse ray-casts or are fully transparent are still listed here,
            // unlike in RaycastAll.
            if (g->isActiveAndEnabled()) out.push_back(g);
        };
        WalkGraphics(c->transform(), visit);
    }
}

}  // namespace eng
