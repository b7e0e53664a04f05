// Transforms: position, rotation and scale in a parent hierarchy.
//
// Every GameObject has exactly one Transform (or RectTransform, for interface objects), created
// with it and destroyed with it. Children are kept in order; the parent does not own them (the
// scene does). World values are computed from the parent chain on each read, so they are always
// current. Changing the parent keeps the world position, rotation and scale by default.
// Raw `Transform*` values are valid until the object is destroyed; keep `Ref<Transform>`.
//
// A parent that is a scene root with the identity rotation (0, 0, 0, 1), every zero positive, and
// scale exactly (1, 1, 1) only translates (the board's "Balls" and "Bricks"). Under it, `position`
// and `SetPosition` of a child whose x and y are non-zero and whose coordinates are finite add or
// subtract the parent's position and nothing else, and give the same bits as the general path
// (scale, rotate by the quaternion, translate): multiplying or dividing by exactly 1 returns its
// operand, and rotating by the identity adds only signed zeros (each a product with a zero part
// of the quaternion) to each component, which leave a non-zero one as it is and, whatever the
// signs of x and y, give +0 for a zero z. TransformTest.TranslatingParentGivesTheGeneralPathsBits
// holds the two paths to the same bits over every sign and kind of value.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class Transform : public Component {
  public:
    Transform() = default;

    Transform* parent() const { return parent_; }
    /// Re-parents this transform (nullptr: scene root). With `worldPositionStays`, the world
    /// position, rotation and scale are kept; otherwise the local values are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const { return children_.at(static_cast<size_t>(index)); }
    const std::vector<Transform*>& children() const { return children_; }
    /// Detaches every child (they become scene roots, keeping their world values).
    void DetachChildren();
    int GetSiblingIndex() const;
    void SetAsLastSibling();
    Transform* Find(std::string_view childName) const;
    Transform* root();
    bool IsChildOf(const Transform* other) const;

    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        Touch();
    }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q;
        RefreshTranslates();
        Touch();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        RefreshTranslates();
        Touch();
    }

    /// A root's world position is its local one; read inline, as it is on every hot path.
    Vector3 position() const {
        if (!parent_) return localPosition_;
        const Vector3 l = localPosition_;
        if (parent_->translates_ && NonZeroFinite(l.x) && NonZeroFinite(l.y) && Finite(l.z)) {
            const Vector3 o = parent_->localPosition_;
            return {o.x + l.x, o.y + l.y, o.z + PlusZero(l.z)};
        }
        return PositionUnderParent();
    }
    void SetPosition(Vector3 p) {
        if (parent_ && parent_->translates_) {
            const Vector3 o = parent_->localPosition_;
            const Vector3 d{p.x - o.x, p.y - o.y, p.z - o.z};
            if (NonZeroFinite(d.x) && NonZeroFinite(d.y) && Finite(d.z)) {
                localPosition_ = {d.x, d.y, PlusZero(d.z)};
                Touch();
                return;
            }
        }
        SetPositionGeneral(p);
    }
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 forward() const { return rotation() * Vector3::forward(); }
    void Translate(Vector3 delta) { SetPosition(position() + delta); }
    void Rotate(Vector3 eulerDegrees);

    /// Stamp of the last change to this transform, from one process-wide counter that only
    /// grows; physics uses it to carry moves made by code to bodies. Changes of an ancestor do
    /// not count here (see `WorldVersion`).
    uint64_t version() const { return version_; }
    /// Largest stamp along the parent chain: it changes whenever the world pose may have
    /// changed (a move of this transform or an ancestor, or a new parent), since every change
    /// takes a stamp larger than all earlier ones.
    uint64_t WorldVersion() const {
        if (!parent_) return version_;
        if (!parent_->parent_) return version_ > parent_->version_ ? version_ : parent_->version_;
        return WorldVersionUnderParent();
    }

    virtual bool IsRect() const { return false; }

    /// Starts fetching what `position`, `SetPosition` and `WorldVersion` read of this
    /// transform (for a loop over many transforms spread over memory); changes nothing.
    void PrefetchPose() const {
        __builtin_prefetch(&localPosition_);
        __builtin_prefetch(&version_);
    }

  private:
    friend class GameObject;
    friend class Scene;
    void Touch() { version_ = ++stamp_; }
    /// Whether this transform only translates its children (see the top of this file).
    void RefreshTranslates() {
        translates_ = !parent_ && Bits(localRotation_.x) == 0 && Bits(localRotation_.y) == 0 &&
                      Bits(localRotation_.z) == 0 && localRotation_.w == 1.0f &&
                      localScale_.x == 1.0f && localScale_.y == 1.0f && localScale_.z == 1.0f;
    }
    /// A float's bits, by the compilers' builtin: the browser build's C++ library has no
    /// std::bit_cast.
    static uint32_t Bits(float v) { return __builtin_bit_cast(uint32_t, v); }
    static bool NonZeroFinite(float v) { return (Bits(v) & 0x7FFFFFFFu) - 1u < 0x7F7FFFFFu; }
    static bool Finite(float v) { return (Bits(v) & 0x7FFFFFFFu) < 0x7F800000u; }
    /// A zero as the rotation by the identity leaves it (+0), any other value as it is.
    static float PlusZero(float v) { return v != 0 ? v : 0.0f; }
    Vector3 PositionUnderParent() const;
    void SetPositionGeneral(Vector3 p);
    uint64_t WorldVersionUnderParent() const;
    void RemoveChild(Transform* c);
    static inline uint64_t stamp_ = 0;  // the process-wide change counter
    // What a read or write of the position reads, side by side (PrefetchPose).
    Vector3 localPosition_{};
    Transform* parent_ = nullptr;
    uint64_t version_ = 0;
    bool translates_ = true;  // a root with the identity rotation and unit scale
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    std::vector<Transform*> children_;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(Vector2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    bool operator==(const Rect&) const = default;
};

/// Interface transform: a rectangle placed by anchors (fractions of the parent rectangle),
/// an anchored position (offset of the pivot from the anchor reference point), a size delta
/// (size minus the anchor span) and a pivot (fraction of its own rectangle). Local position
/// x/y is kept in step with the layout whenever the parent's rectangle is known.
class RectTransform : public Transform {
  public:
    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 v) {
        anchorMin_ = v;
        Touch2();
    }
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 v) {
        anchorMax_ = v;
        Touch2();
    }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 v) {
        anchoredPosition_ = v;
        Touch2();
    }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 v) {
        sizeDelta_ = v;
        Touch2();
    }
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 v) {
        pivot_ = v;
        Touch2();
    }

    /// The rectangle in local coordinates (relative to the pivot), from the parent's rect.
    Rect rect() const;
    /// The rectangle of this element in the canvas's reference units, origin bottom-left.
    Rect CanvasRect() const;
    /// Size in reference units.
    Vector2 size() const { return {rect().width, rect().height}; }

    bool IsRect() const override { return true; }

  private:
    void Touch2();
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 anchoredPosition_{};
    Vector2 sizeDelta_{100, 100};
    Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace eng
