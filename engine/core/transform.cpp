/*
 * Keeps parent links and child lists in step, and computes world poses by recursion up the parent
 * chain without caching them. Changes of pose or parent take a new stamp through Touch; those that
 * may affect whether a root merely translates also run RefreshTranslates, which the header's
 * inline position paths rely on. Interface rectangles are resolved through the same chain, from
 * the outermost rect inwards.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"

namespace eng {

void Transform::RemoveChild(Transform* c) {
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it != children_.end()) children_.erase(it);
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (p == parent_ || p == this) return;
    if (p && p->IsChildOf(this)) return;  // would make a cycle
    Vector3 wp{};
    Quaternion wr{};
    Vector3 ws{};
    // Read before relinking, because world values come from the old parent chain.
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    if (parent_) parent_->RemoveChild(this);
    parent_ = p;
    RefreshTranslates();
    if (p) p->children_.push_back(this);
    if (worldPositionStays) {
        SetRotation(wr);
        SetPosition(wp);
        Vector3 ps = p ? p->lossyScale() : Vector3::one();
        // World scale 6 under parent scale 2 gives local 3; a zero parent axis takes the world
        // value, avoiding a division by zero.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                       ps.z != 0 ? ws.z / ps.z : ws.z};
        // `localScale_` was written directly, after SetRotation's own refresh.
        RefreshTranslates();
    }
    Touch();
    gameObject()->PropagateActive(p ? p->gameObject()->activeInHierarchy() : true);
}

// Each SetParent call removes the child from `children_`, so the loop ends; taking the last one
// shifts no others.
void Transform::DetachChildren() {
    while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& c = parent_->children_;
    return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
}

void Transform::SetAsLastSibling() {
    if (!parent_) return;
    parent_->RemoveChild(this);
    parent_->children_.push_back(this);
}

Transform* Transform::Find(std::string_view childName) const {
    size_t slash = childName.find('/');
    std::string_view head = childName.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject()->name() == head) {
            if (slash == std::string_view::npos) return c;
            // When the rest of the path fails here, later siblings of the same name are still
            // tried.
            if (Transform* r = c->Find(childName.substr(slash + 1))) return r;
        }
    }
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Vector3 Transform::PositionUnderParent() const {
    return parent_->TransformPoint(localPosition_);
}

void Transform::SetPositionGeneral(Vector3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touch();
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion q) {
    // World rotation is parent times local, so the parent's inverse goes on the left.
    localRotation_ = parent_ ? (parent_->rotation().Inverse() * q).normalized() : q;
    RefreshTranslates();
    Touch();
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 p = localPosition_ + localRotation_ * Vector3::Scale(localScale_, local);
    return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 d = localRotation_.Inverse() * (p - localPosition_);
    // Scale is undone last: world x 16 at position 10 and scale 2 gives 3. A zero scale axis gives
    // 0.
    return {localScale_.x != 0 ? d.x / localScale_.x : 0,
            localScale_.y != 0 ? d.y / localScale_.y : 0,
            localScale_.z != 0 ? d.z / localScale_.z : 0};
}

void Transform::Rotate(Vector3 e) {
    SetLocalRotation((localRotation_ * Quaternion::Euler(e)).normalized());
}

uint64_t Transform::WorldVersionUnderParent() const {
    uint64_t v = 0;
    for (const Transform* t = this; t; t = t->parent_) v = v > t->version_ ? v : t->version_;
    return v;
}

void RectTransform::Touch2() {
    // Rewrites the same position only to take a new stamp, so layout changes show in version().
    SetLocalPosition(localPosition());
}

Rect RectTransform::CanvasRect() const {
    auto* pr =
        parent() && parent()->IsRect() ? static_cast<const RectTransform*>(parent()) : nullptr;
    if (!pr) {
        // A root rect (the canvas) spans its size delta, from the origin.
        return {0, 0, sizeDelta_.x, sizeDelta_.y};
    }
    Rect p = pr->CanvasRect();
    float ax0 = p.x + p.width * anchorMin_.x, ax1 = p.x + p.width * anchorMax_.x;
    float ay0 = p.y + p.height * anchorMin_.y, ay1 = p.y + p.height * anchorMax_.y;
    float w = (ax1 - ax0) + sizeDelta_.x, h = (ay1 - ay0) + sizeDelta_.y;
    // The anchor reference point is where the pivot would sit inside the anchor span.
    float refX = ax0 + (ax1 - ax0) * pivot_.x, refY = ay0 + (ay1 - ay0) * pivot_.y;
    // With parent x 0 and width 200, anchors 0.25 to 0.75, size delta 20, pivot 0.5 and offset 10,
    // the width is 120 and px 110. Scale 2 then widens it to 240 about the pivot, so x becomes
    // -10.
    float px = refX + anchoredPosition_.x, py = refY + anchoredPosition_.y;
    Vector3 s = localScale();
    w *= s.x;
    h *= s.y;
    return {px - w * pivot_.x, py - h * pivot_.y, w, h};
}

Rect RectTransform::rect() const {
    Rect c = CanvasRect();
    Vector3 s = localScale();
    // CanvasRect includes this element's own scale, so it is divided out: 240 at scale 2 gives
    // 120.
    float w = s.x != 0 ? c.width / s.x : 0, h = s.y != 0 ? c.height / s.y : 0;
    return {-w * pivot_.x, -h * pivot_.y, w, h};
}

}  // namespace eng
