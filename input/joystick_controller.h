// The floating on-screen joystick: a base ring (`circle`) and a knob (`thumb`) inside the
// joystick's own rect.
//
// A press inside the rect moves the ring to the press point and centres the knob; dragging
// moves the knob by the pointer's travel since the press, clamped to `movementRange`, and
// reports travel / movementRange (length at most 1) through `InputHandler::HandleMovement`,
// also writing it to the virtual axes `InputDefine::Horizontal` and `Vertical`, so that code
// reading input axes sees the stick too; the release (`Clear`) puts the ring back at its
// resting place, centres the knob, reports exactly (0, 0) and resets every input axis.
//
// Coordinates: the press point is taken in the local coordinates of the joystick's rect
// (origin at its pivot; interface canvases are screen overlays, so no camera takes part in the
// conversion), and the ring's anchored position is set to it, so the ring must be a child
// anchored at the pivot (anchors and pivot centred) of the joystick's rect or of its `view`.
// Knob offsets are in the ring's units (canvas units, unscaled rects).
//
// Drawing on top: a canvas's elements are drawn in hierarchy order and canvases in
// `sortingOrder`, so a ring inside the joystick's own canvas is covered by every canvas above
// it (a dialogue box). The `view` (optional) is a rect on a canvas of the same size drawn above
// all others that holds the ring and the knob, while the joystick's own rect, lower down, takes
// the presses, so the stick never covers what the canvases above it should be pressed on. The
// joystick keeps the view on its own screen rectangle (it gives the view its rect's anchors,
// pivot, position and size before the first frame and at every press) and active exactly
// while the joystick is active and enabled.
//
// A component singleton. The pointer reaches it through a raycastable graphic on its object or
// below it. Hiding the joystick while it is held (`SetIsActive(false)`, or any deactivation)
// releases it as a release would, so no listener keeps a stale non-zero vector.
#pragma once

#include <vector>

#include "core/singleton.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"

class JoystickController : public SingletonMono<JoystickController>,
                           public eng::IPointerDownHandler,
                           public eng::IDragHandler,
                           public eng::IPointerUpHandler {
  public:
    /// Opacity given to every image in `images` when the component is created.
    float imageAlpha = 0.5f;
    std::vector<eng::Ref<eng::Image>> images;
    /// The base ring; its anchored position is moved.
    eng::Ref<eng::RectTransform> circle;
    /// The knob; its anchored position is its offset from the ring's centre.
    eng::Ref<eng::RectTransform> thumb;
    /// Where the ring and the knob are drawn when not inside the joystick's rect (optional).
    eng::Ref<eng::RectTransform> view;
    /// Largest knob offset, and the divisor that normalises the reported vector.
    float m_MovementRange = 50;
    bool isActive = false;
    bool isStickHeld = false;
    /// Resting anchored position of the ring, recorded before the first frame.
    eng::Vector3 m_StartPos{};
    /// Press point in the joystick's own local coordinates.
    eng::Vector2 m_PointerDownPos{};

    /// True when a live joystick exists and a finger holds it.
    static bool IsStickHeld();
    bool IsActive() const { return isActive; }
    /// Stores the value and activates or deactivates the joystick's object; false also
    /// releases a held stick.
    void SetIsActive(bool value);
    float movementRange() const { return m_MovementRange; }
    void SetMovementRange(float value) { m_MovementRange = value; }

    void Init() override;
    /// Sets the alpha of every image in `images`, keeping red, green and blue.
    void SetAlpha4Images(float alpha);
    /// The release: ring home, knob centred, (0, 0) reported, input axes reset.
    void Clear();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerDown(const eng::PointerEventData& e) override;
    void OnDrag(const eng::PointerEventData& e) override;
    void OnPointerUp(const eng::PointerEventData& e) override;

  private:
    bool LocalPoint(eng::Vector2 screen, eng::Vector2& local) const;
    /// The view on the joystick's screen rectangle.
    void MatchView();
};
