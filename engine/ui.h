// Interface widgets: canvas, rect layout, group opacity, images, labels, buttons, toggles,
// pointer notifications and ray-casts.
//
// The canvas is scaled from a 1080 x 1920 reference resolution, matching width: the root
// RectTransform of a Canvas is 1080 units wide and 1080 * screenHeight / screenWidth high, and
// one unit is screenWidth / 1080 pixels. Interface coordinates have their origin at the bottom
// left, like screen pixels.
//
// A CanvasGroup multiplies the alpha of every graphic below it and, when `blocksRaycasts` is
// false or its alpha is 0 ...
// (hits are gated: a graphic receives ray-casts only when it is active and enabled,
// `raycastTarget` is on, and every CanvasGroup above it has blocksRaycasts on and
// interactable when it is a Selectable).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/render.h"
#include "engine/transform.h"

namespace eng {

class Canvas : public Behaviour {
  public:
    Vector2 referenceResolution{1080, 1920};
    int sortingOrder = 0;
    /// Canvas units per screen pixel factor (screen width / reference width).
    float scaleFactor() const;
    /// Converts a screen pixel point to canvas units.
    Vector2 ScreenToCanvas(Vector2 screen) const;
    Vector2 CanvasToScreen(Vector2 canvas) const;
    void Awake() override;
    void LateUpdate() override;
    /// Sets the root rect size from the screen; called every frame and on Awake.
    void UpdateLayout();
    static const std::vector<Canvas*>& All();
    Canvas();
    ~Canvas() override;
};

class CanvasGroup : public Behaviour {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    /// Alpha of this group times every group above it.
    float EffectiveAlpha() const;
};

/// Base of everything drawn on a canvas.
class Graphic : public Behaviour {
  public:
    Color color = Color::white();
    bool raycastTarget = true;
    RectTransform* rectTransform() const;
    /// Colour alpha times the alpha of every CanvasGroup above.
    float EffectiveAlpha() const;
    /// Receives ray-casts now: active, enabled, raycastTarget, and no group above blocks.
    bool IsRaycastable() const;
    static const std::vector<Graphic*>& All();
    Graphic();
    ~Graphic() override;
};

class Image : public Graphic {
  public:
    SpriteShape shape = SpriteShape::Square;
    std::string sprite;
    bool preserveAspect = false;
    float thickness = 0.18f;
    /// Sets the rect size to the picture's size in pixels (no change for shapes).
    void SetNativeSize();
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

/// A plain text label; in canvas units.
class Text : public Graphic {
  public:
    std::string text;
    float fontSize = 48;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    Text() { raycastTarget = false; }
};

/// Pointer notifications, implemented by components on interface objects.
struct PointerEventData {
    Vector2 position{};       // screen pixels
    Vector2 pressPosition{};  // screen pixels
    Vector2 delta{};
};
class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};

class Selectable : public Behaviour {
  public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    /// Interactable and every CanvasGroup above is interactable.
    bool IsInteractable() const;
};

class Button : public Selectable, public IPointerClickHandler {
  public:
    ButtonClickedEvent onClick;
    void OnPointerClick(const PointerEventData& e) override;
};

class Toggle : public Selectable, public IPointerClickHandler {
  public:
    bool isOn = true;
    UnityEvent<bool> onValueChanged;
    Ref<Graphic> graphic;  // the check mark, shown when on
    /// Sets the state; with `notify`, fires onValueChanged when it changes.
    void SetIsOn(bool on, bool notify = true);
    void SetIsOnWithoutNotify(bool on) { SetIsOn(on, false); }
    void OnPointerClick(const PointerEventData& e) override;
};

/// Routes the primary pointer to interface elements each frame (press, drag, release, click).
/// Created on first use by the first Canvas.
namespace EventSystem {
/// Every raycastable graphic under a screen point, front-most first.
std::vector<Graphic*> RaycastAll(Vector2 screen);
/// True when the screen point is over any raycastable graphic.
bool IsPointerOverGameObject(Vector2 screen);
bool IsPointerOverGameObject();
}  // namespace EventSystem

}  // namespace eng
