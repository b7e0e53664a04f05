// A scrollable area: dragging inside it moves its `content` rect, and it reports where the
// content stands as a normalised position.
//
// The area is the rect of the ScrollRect's own object (the viewport); the pointer reaches it
// through a raycastable graphic on that object or below it (the event system bubbles drag
// notifications up to the nearest handler). A drag moves `content`'s anchored position by the
// pointer's travel since the press, in the units of the content's parent rect, on the enabled
// axes; with `movementType` Clamped the content never leaves its range.
//
// Normalised position, per axis, is the usual one of scroll views: 0 when the content's low
// end (left, bottom) is in view, 1 when its high end is, that is
//     (viewport.min - content.min) / (content.size - viewport.size).
// Moving the content right or up lowers it. The range is the content's size minus the
// viewport's: a content larger than the viewport scrolls across it, a smaller one moves inside
// it (the formula still holds, with a negative range). With no range (equal sizes) the axis
// reads 0.5. Clamped keeps every axis in [0, 1].
//
// `onValueChanged` is raised with the normalised position whenever it changes: during drags,
// and in the after-update step when code moved the content (so a recentred stick reports its
// rest position once). `onBeginDrag` and `onEndDrag` are raised around each drag, for
// designers to bind the start and end of a touch.
//
// Data name (BB_REGISTER_TYPES in ui_scroll_rect.cpp): "ScrollRect".
#pragma once

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"

namespace eng {

class ScrollRect : public Behaviour,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
  public:
    enum class MovementType { Unrestricted = 0, Clamped = 1 };

    /// The rect that drags move; usually a child of this object.
    Ref<RectTransform> content;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    UnityEvent<Vector2> onValueChanged;
    UnityEvent<> onBeginDrag;
    UnityEvent<> onEndDrag;

    /// The content's position as described above; (0.5, 0.5) without a content.
    Vector2 normalizedPosition() const;
    /// Moves the content to a normalised position (axes with no range stay put); raises
    /// `onValueChanged` when the position changes. Clamped to [0, 1] when Clamped.
    void SetNormalizedPosition(Vector2 value);
    /// True between the start and the end of a drag.
    bool dragging() const { return dragging_; }

    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

  private:
    /// The rect whose local coordinates anchored positions are in (content's parent).
    RectTransform* Frame() const;
    /// Keeps the content in range (Clamped) and reports a changed position.
    void Settle();
    void Report();

    bool dragging_ = false;
    Vector2 pressLocal_{};
    Vector2 contentStart_{};
    Vector2 reported_{0.5f, 0.5f};
};

template <>
struct EnumNames<ScrollRect::MovementType> {
    static const std::vector<std::pair<const char*, int>>& names();
};

}  // namespace eng
