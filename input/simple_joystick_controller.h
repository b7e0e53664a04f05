// The simple stick: a scrollable area (`eng::ScrollRect`) whose content, `joystickArea`, the
// player drags; every change of the area's normalised position v (0..1 per axis) during a drag
// becomes the movement vector 1 - 2v per axis (v = 0 gives +1, 0.5 gives 0, 1 gives -1: the
// scroll position runs opposite to the content's movement, so dragging the content right or up
// gives a positive x or y).
//
// The stick listens to the ScrollRect named by `scrollRect` (by default the one on its own
// object): drag start runs `DragBegin`, drag end `DragEnd`, value changes `OnValueChanged`. It
// subscribes by code when it is first enabled, and its listeners do nothing while it is
// disabled (a touch in progress ends when it is disabled). Designers therefore bind nothing of
// the stick in data: a data binding of the same methods would run them twice.
//
// `TouchEvent` receives each new movement vector; `TouchStateEvent` receives true when a drag
// starts and false when it ends. The release recentres the area (anchored position zero) and
// zeroes the vector without raising `TouchEvent`.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui_scroll_rect.h"

class SimpleJoystickController : public eng::Behaviour {
  public:
    /// The draggable area (the scroll area's content); recentred on release.
    eng::Ref<eng::RectTransform> joystickArea;
    /// The scroll area listened to; unset: the one on this object.
    eng::Ref<eng::ScrollRect> scrollRect;
    eng::UnityEvent<eng::Vector2> TouchEvent;
    eng::UnityEvent<bool> TouchStateEvent;
    bool touchPresent = false;
    eng::Vector2 movementVector{};

    eng::Vector2 GetTouchPosition() const { return movementVector; }

    void DragBegin();
    void DragEnd();
    void OnValueChanged(eng::Vector2 value);

    void OnEnable() override;
    void OnDisable() override;

  private:
    eng::ScrollRect* Area() const;
    eng::Ref<eng::ScrollRect> subscribed_;
};
