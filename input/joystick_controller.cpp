/*
 * Turns presses and drags into a movement vector, which goes to the virtual axes and through the
 * movement relay. A press records the point that later drags are measured from and moves the
 * circle there; a drag limits the offset to the movement range and scales it to a length of at
 * most 1. Release, and disabling while held, go through Clear, which returns the circle to the
 * position stored in Start and reports zero movement.
 */
#include "input/joystick_controller.h"

#include <cstdio>
#include <string>

#include "core/scene_extension.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "input/input_define.h"
#include "input/input_handler.h"

namespace {
std::string Format(eng::Vector2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(v.x),
                  static_cast<double>(v.y));
    return buf;
}
}  // namespace

bool JoystickController::IsStickHeld() {
    JoystickController* j = Instance();
    return j && j->isStickHeld;
}

void JoystickController::SetIsActive(bool value) {
    isActive = value;
    // Clearing first drops the held flag, so an OnDisable caused by the deactivation below does
    // not report the zero movement a second time.
    if (!value && isStickHeld) Clear();
    gameObject()->SetActive(value);
    if (!value) isStickHeld = false;
}

void JoystickController::Init() {
    SingletonMono<JoystickController>::Init();
    SetAlpha4Images(imageAlpha);
}

void JoystickController::SetAlpha4Images(float alpha) {
    for (const eng::Ref<eng::Image>& r : images)
        if (eng::Image* img = r.get()) img->color.a = alpha;
}

// Anchors are relative to the parent, so the copied values give the same rectangle only where both
// parents' rectangles match.
void JoystickController::MatchView() {
    eng::RectTransform* v = view.get();
    eng::RectTransform* own = SceneExtension::rectTransform(this);
    if (!v || !own) return;
    v->SetAnchorMin(own->anchorMin());
    v->SetAnchorMax(own->anchorMax());
    v->SetPivot(own->pivot());
    v->SetAnchoredPosition(own->anchoredPosition());
    v->SetSizeDelta(own->sizeDelta());
}

void JoystickController::Start() {
    MatchView();
    if (eng::RectTransform* c = circle.get()) {
        const eng::Vector2 p = c->anchoredPosition();
        // Read before any press has moved the circle, since Clear uses it as the resting place.
        m_StartPos = {p.x, p.y, 0};
    }
    isStickHeld = false;
}

void JoystickController::OnEnable() {
    if (eng::RectTransform* v = view.get()) v->gameObject()->SetActive(true);
}

void JoystickController::OnDisable() {
    // A finger holding the stick never gets its release to a hidden joystick.
    if (isStickHeld) Clear();
    if (eng::RectTransform* v = view.get()) v->gameObject()->SetActive(false);
}

bool JoystickController::LocalPoint(eng::Vector2 screen, eng::Vector2& local) const {
    return eng::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        SceneExtension::rectTransform(this), screen, local);
}

void JoystickController::OnPointerDown(const eng::PointerEventData& e) {
    // A press that cannot be converted to a local point returns before the stick counts as held.
    if (!LocalPoint(e.position, m_PointerDownPos)) return;
    MatchView();
    eng::Debug::Log("JoystickController OnPointerDown position: " + Format(e.position) +
                    " m_PointerDownPos: " + Format(m_PointerDownPos));
    if (eng::RectTransform* c = circle.get()) c->SetAnchoredPosition(m_PointerDownPos);
    if (eng::RectTransform* t = thumb.get()) t->SetAnchoredPosition({0, 0});
    isStickHeld = true;
}

void JoystickController::OnDrag(const eng::PointerEventData& e) {
    eng::Vector2 local;
    if (!LocalPoint(e.position, local)) return;
    // A range of 0 or less holds the knob at the centre and reports no movement.
    const float range = m_MovementRange > 0 ? m_MovementRange : 0.0f;
    eng::Vector2 offset = local - m_PointerDownPos;
    // With a range of 50, an offset of (60, 80) has length 100 and is shortened to (30, 40), which
    // gives a movement of (0.6, 0.8).
    if (offset.magnitude() > range)
        offset = range > 0 ? offset.normalized() * range : eng::Vector2{};
    if (eng::RectTransform* t = thumb.get()) t->SetAnchoredPosition(offset);
    const eng::Vector2 movement =
        range > 0 ? eng::Vector2{offset.x / range, offset.y / range} : eng::Vector2{};
    // Without a current input system only the axes are skipped; the relay still gets the movement.
    if (eng::InputSystem* in = eng::InputSystem::current()) {
        in->SetVirtualAxis(InputDefine::Horizontal, movement.x);
        in->SetVirtualAxis(InputDefine::Vertical, movement.y);
    }
    InputHandler::HandleMovement(movement);
    // A drag that arrives after a Clear takes hold again without a new press.
    isStickHeld = true;
}

void JoystickController::OnPointerUp(const eng::PointerEventData&) {
    Clear();
}

void JoystickController::Clear() {
    if (eng::RectTransform* c = circle.get()) c->SetAnchoredPosition({m_StartPos.x, m_StartPos.y});
    if (eng::RectTransform* t = thumb.get()) t->SetAnchoredPosition({0, 0});
    // Subscribers such as ShowcaseMarker keep the last vector they received, so without this zero
    // they would go on moving.
    InputHandler::HandleMovement({0, 0});
    isStickHeld = false;
    eng::Input::ResetInputAxes();
}
