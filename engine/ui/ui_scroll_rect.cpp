/*
 * Moves a content rect behind a viewport by dragging and reports its position as a fraction per
 * axis. A drag records the pointer and content positions at its start, and each move places the
 * content from those two, then runs Settle to pull it back into range and Report to notify
 * listeners. Outside a drag, LateUpdate runs the same two steps each frame, which catches content
 * that was moved or resized by other code. Rects are compared in canvas units, and without content
 * or a viewport rect nothing moves.
 */
#include "engine/ui/ui_scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"

namespace eng {

namespace {
constexpr float kNoRange = 1e-4f;    // canvas units: sizes this close have nothing to scroll
constexpr float kUnchanged = 1e-6f;  // normalised: smaller changes are not reported

// A view at 0 of size 400 over content at -150 of size 1000 has range 600 and gives 150 / 600 =
// 0.25. Near-equal sizes return the middle instead of dividing by almost zero.
float AxisNormalized(float viewMin, float viewSize, float contentMin, float contentSize) {
    const float range = contentSize - viewSize;
    if (std::fabs(range) < kNoRange) return 0.5f;
    return (viewMin - contentMin) / range;
}
}  // namespace

// Drags are measured in the content's parent because that rect stays still while the content moves
// under the pointer.
RectTransform* ScrollRect::Frame() const {
    RectTransform* c = content.get();
    if (c)
        if (Transform* p = c->parent(); p && p->IsRect()) return static_cast<RectTransform*>(p);
    return gameObject()->rectTransform();
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* view = gameObject()->rectTransform();
    if (!c || !view) return {0.5f, 0.5f};
    const Rect v = view->CanvasRect();
    const Rect r = c->CanvasRect();
    return {AxisNormalized(v.x, v.width, r.x, r.width),
            AxisNormalized(v.y, v.height, r.y, r.height)};
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
    RectTransform* c = content.get();
    RectTransform* view = gameObject()->rectTransform();
    if (!c || !view) return;
    if (movementType == MovementType::Clamped)
        value = {std::clamp(value.x, 0.0f, 1.0f), std::clamp(value.y, 0.0f, 1.0f)};
    const Rect v = view->CanvasRect();
    const Rect r = c->CanvasRect();
    Vector2 shift{};
    // Inverts AxisNormalized: with the view at 0, range 600 and value 0.25, the content's low edge
    // belongs at -150. An axis with nothing to scroll keeps its place.
    if (std::fabs(r.width - v.width) >= kNoRange)
        shift.x = (v.x - value.x * (r.width - v.width)) - r.x;
    if (std::fabs(r.height - v.height) >= kNoRange)
        shift.y = (v.y - value.y * (r.height - v.height)) - r.y;
    c->SetAnchoredPosition(c->anchoredPosition() + shift);
    Report();
}

void ScrollRect::Settle() {
    RectTransform* c = content.get();
    RectTransform* view = gameObject()->rectTransform();
    if (!c || !view || movementType != MovementType::Clamped) return;
    const Rect v = view->CanvasRect();
    const Rect r = c->CanvasRect();
    // The content's low edge may travel between the two placements where one of its ends meets
    // the viewport's matching end.
    auto correction = [](float viewMin, float viewSize, float cMin, float cSize) {
        // For a view at 0 of size 400 and content of size 1000, a is 0 and b is -600, so content
        // at 50 is moved by -50. Content smaller than the view makes b the larger, hence the min
        // and max.
        const float a = viewMin, b = viewMin + viewSize - cSize;
        return std::clamp(cMin, std::min(a, b), std::max(a, b)) - cMin;
    };
    const Vector2 shift{correction(v.x, v.width, r.x, r.width),
                        correction(v.y, v.height, r.y, r.height)};
    if (shift != Vector2{}) c->SetAnchoredPosition(c->anchoredPosition() + shift);
}

void ScrollRect::Report() {
    const Vector2 now = normalizedPosition();
    if (std::fabs(now.x - reported_.x) <= kUnchanged &&
        std::fabs(now.y - reported_.y) <= kUnchanged)
        return;
    // Stored before the call, so a listener that sets the position again is compared with the new
    // value.
    reported_ = now;
    onValueChanged.Invoke(now);
}

void ScrollRect::OnBeginDrag(const PointerEventData& e) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 local;
    // Starts from the press point, so the movement that triggered the drag is not lost. If the
    // conversion fails, dragging_ stays false and the rest of the drag is ignored.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(Frame(), e.pressPosition, local))
        return;
    dragging_ = true;
    pressLocal_ = local;
    contentStart_ = c->anchoredPosition();
    onBeginDrag.Invoke();
}

void ScrollRect::OnDrag(const PointerEventData& e) {
    RectTransform* c = content.get();
    if (!dragging_ || !c) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(Frame(), e.position, local))
        return;
    // Travel is taken from the press, not summed per move, so content held at its limit stays
    // there until the pointer has come back over the excess.
    const Vector2 travel = local - pressLocal_;
    Vector2 pos = c->anchoredPosition();
    if (horizontal) pos.x = contentStart_.x + travel.x;
    if (vertical) pos.y = contentStart_.y + travel.y;
    c->SetAnchoredPosition(pos);
    Settle();
    Report();
}

void ScrollRect::OnEndDrag(const PointerEventData&) {
    if (!dragging_) return;
    dragging_ = false;
    onEndDrag.Invoke();
}

void ScrollRect::OnEnable() {
    // Takes the current position as the baseline, so enabling alone reports no change.
    reported_ = normalizedPosition();
}

void ScrollRect::OnDisable() {
    // A drag cut short here does not invoke onEndDrag, because OnEndDrag then returns early.
    dragging_ = false;
}

void ScrollRect::LateUpdate() {
    if (dragging_) return;  // drags report as they move
    Settle();
    Report();
}

const std::vector<std::pair<const char*, int>>& EnumNames<ScrollRect::MovementType>::names() {
    static const std::vector<std::pair<const char*, int>> n{{"Unrestricted", 0}, {"Clamped", 1}};
    return n;
}

}  // namespace eng

BB_REGISTER_TYPES(RegisterScrollRect) {
    eng::Registry::Component<eng::ScrollRect>("ScrollRect")
        .Field("content", &eng::ScrollRect::content)
        .Field("horizontal", &eng::ScrollRect::horizontal)
        .Field("vertical", &eng::ScrollRect::vertical)
        .Field("movementType", &eng::ScrollRect::movementType)
        .Field("onValueChanged", &eng::ScrollRect::onValueChanged)
        .Field("onBeginDrag", &eng::ScrollRect::onBeginDrag)
        .Field("onEndDrag", &eng::ScrollRect::onEndDrag);
}
