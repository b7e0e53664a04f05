// Interface widgets: canvas, rect layout, group opacity, images, labels, buttons, toggles,
// pointer notifications and ray-casts.
//
// The canvas is scaled from a 1080 x 1920 reference resolution, matching width: the root
// RectTransform of a Canvas is 1080 units wide and 1080 * screenHeight / screenWidth high, and
// one unit is screenWidth / 1080 pixels. A screen wider than the reference's shape (a desktop
// window, a tablet) is letterboxed: the canvas covers a centred full-height column of the
// reference's shape, 1080 x 1920 units, and the sides stay clear; the camera fit shows the
// board in the same column, so interface and board stay in register. Interface coordinates
// have their origin at the bottom left of that area, like screen pixels. Canvases are screen
// overlays drawn after the world, in ascending `sortingOrder` (then creation order); inside a
// canvas, elements draw in hierarchy order, depth first, so later siblings and children are in
// front. A Canvas below another canvas's object is part of that canvas.
//
// A CanvasGroup multiplies the alpha of every graphic below it, and gates what is below it:
// when its `blocksRaycasts` is off or its alpha is 0 (nothing of it can be seen, so nothing of
// it can be pressed), no graphic below receives ray-casts; when its `interactable` is off, no
// Selectable below is interactable. Groups with `ignoreParentGroups` stop the walk upwards.
// Disabled groups have no effect. So a graphic receives ray-casts only when it is active and
// enabled, under an active and enabled Canvas, `raycastTarget` is on, and no group above gates
// it.
//
// The event system (created, hidden, by the first Canvas that wakes, and kept across scene
// loads) routes the primary pointer each frame during Update: press, drag and release go to
// the front-most raycastable graphic under the pointer, bubbling up to the nearest ancestor
// with a handler for the notification; a click is sent on release when the element that
// would take the click is the one that was pressed. Game code that reads raw pointer input
// (aiming, touch effects) tests `EventSystem::IsPointerOverGameObject` so that a press on an
// interface element does not also act on the world.
//
// Data names (BB_REGISTER_TYPES in ui.cpp): "Canvas", "CanvasGroup", "Image", "Text",
// "RichText", "Button", "Toggle".
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/render/render.h"
#include "engine/ui/ui_text_layout.h"

namespace eng {

class Canvas : public Behaviour {
  public:
    Vector2 referenceResolution{1080, 1920};
    int sortingOrder = 0;
    /// Screen pixels per canvas unit (the width of `screenArea` / reference width).
    float scaleFactor() const;
    /// The screen pixels (origin bottom-left) the canvas covers: see ScreenAreaFor.
    Rect screenArea() const;
    /// The whole screen when it is at least as tall for its width as `referenceResolution`
    /// (every phone held upright), else the centred full-height column of that shape.
    static Rect ScreenAreaFor(Vector2 referenceResolution);
    /// Converts a screen pixel point to canvas units.
    Vector2 ScreenToCanvas(Vector2 screen) const;
    Vector2 CanvasToScreen(Vector2 canvas) const;
    /// Sizes the root rect and makes sure the event system exists.
    void Awake() override;
    void LateUpdate() override;
    /// Sets the root rect size from the screen (only for a canvas that is not inside another
    /// rect). Runs on Awake, every frame, and before every ray-cast; a no-op when nothing
    /// changed.
    void UpdateLayout();
    /// True when no ancestor object has a Canvas.
    bool isRootCanvas() const;
    static const std::vector<Canvas*>& All();
    Canvas();
    ~Canvas() override;
};

class CanvasGroup : public Behaviour {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    /// The group does not inherit the groups above it.
    bool ignoreParentGroups = false;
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
    /// The colour to draw: `color` times the tint of a Selectable that targets this graphic
    /// (on this object or its parent), with EffectiveAlpha as alpha.
    Color DrawColor() const;
    /// Receives ray-casts now: active, enabled, raycastTarget, under an active canvas, and no
    /// group above gates it.
    bool IsRaycastable() const;
    /// The nearest Canvas at or above this object, or nullptr.
    Canvas* canvas() const;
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
    /// Sets the rect size to the picture's size in pixels (no change for shapes, or when the
    /// picture is unknown, which is logged as a warning).
    void SetNativeSize();
};

/// A plain text label; in canvas units. Lines wrap at the rect's width when `wordWrap`.
class Text : public Graphic {
  public:
    std::string text;
    float fontSize = 48;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wordWrap = true;
    Text() { raycastTarget = false; }
    /// The layout of `text` in the current rect (recomputed when an input changed).
    const TextInfo& textInfo() const;

  private:
    mutable TextLayoutCache cache_;
};

/// A rich text label: markup (<b>, <i>, <color=...>, <size=...>, <br>) when `richText`, word
/// wrapping that also breaks Chinese text between characters, and, with overflow mode Page,
/// pages that each fit the rect. `textInfo()` reports the layout: character, line and page
/// counts and the page records (first and last character index, ascender, baseline,
/// descender). Only page `pageToDisplay` (1-based, clamped) is drawn, and of it only the
/// characters below `maxVisibleCharacters` (typing effects).
class RichText : public Graphic {
  public:
    std::string text;
    float fontSize = 36;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    bool richText = true;
    bool enableWordWrapping = true;
    TextOverflowModes overflowMode = TextOverflowModes::Overflow;
    int pageToDisplay = 1;
    int maxVisibleCharacters = 99999;
    RichText() { raycastTarget = false; }

    void SetText(std::string t) { text = std::move(t); }
    /// The layout of `text` in the current rect (recomputed when an input changed).
    const TextInfo& textInfo() const;
    /// Lays the layout out again now, even when no input changed.
    void ForceMeshUpdate();
    /// Lays out another text in this label's rect and settings, without changing `text`.
    TextInfo GetTextInfo(std::string_view otherText) const;
    /// The page drawn now, 0-based (pageToDisplay clamped to the pages of the layout).
    int CurrentPageIndex() const;
    /// True when the character is drawn now: visible, on the current page, and below
    /// maxVisibleCharacters.
    bool IsCharacterShown(int characterIndex) const;

  private:
    TextLayoutSettings Settings() const;
    mutable TextLayoutCache cache_;
};

/// Pointer notifications, implemented by components on interface objects.
struct PointerEventData {
    Vector2 position{};       // screen pixels
    Vector2 pressPosition{};  // screen pixels
    Vector2 delta{};          // since the previous notification of this press
    int button = 0;
    bool dragging = false;
    /// The object hit by the ray-cast that produced the notification.
    Ref<GameObject> pointerCurrentRaycast;
    /// The object that took the press.
    Ref<GameObject> pointerPress;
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
/// Sent to the drag handler's object before its first OnDrag of a press.
class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};
/// Sent to the drag handler's object on release after a drag.
class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};

/// Base of pressable widgets. Tracks the press for its tint (see Graphic::DrawColor).
class Selectable : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
  public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    /// Interactable and every CanvasGroup above is interactable.
    bool IsInteractable() const;
    /// Held down by the pointer right now.
    bool isPressed() const { return pressed_; }
    /// White normally, grey while pressed, grey and half transparent when not interactable.
    Color TintColor() const;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDisable() override { pressed_ = false; }

  private:
    bool pressed_ = false;
};

/// Invokes `onClick` on a click while active, enabled and interactable.
class Button : public Selectable, public IPointerClickHandler {
  public:
    ButtonClickedEvent onClick;
    void OnPointerClick(const PointerEventData& e) override;
};

/// An on/off switch: a click flips `isOn`. The check mark `graphic` is enabled exactly while
/// the toggle is on (set when the toggle is enabled and on every change).
class Toggle : public Selectable, public IPointerClickHandler {
  public:
    bool isOn = true;
    UnityEvent<bool> onValueChanged;
    Ref<Graphic> graphic;  // the check mark, shown when on
    /// Sets the state; with `notify`, fires onValueChanged when it changes.
    void SetIsOn(bool on, bool notify = true);
    void SetIsOnWithoutNotify(bool on) { SetIsOn(on, false); }
    void OnPointerClick(const PointerEventData& e) override;
    void OnEnable() override;

  private:
    void UpdateGraphic();
};

/// Routes the primary pointer to interface elements each frame (press, drag, release, click).
/// Created on first use by the first Canvas.
namespace EventSystem {
/// Every raycastable graphic under a screen point, front-most first.
std::vector<Graphic*> RaycastAll(Vector2 screen);
/// The same into `out` (cleared first), without allocating once `out` has grown.
void RaycastAll(Vector2 screen, std::vector<Graphic*>& out);
/// True when the screen point is over any raycastable graphic.
bool IsPointerOverGameObject(Vector2 screen);
/// The same at the primary pointer's current position.
bool IsPointerOverGameObject();
/// Creates the hidden event-system object in the current scene unless one is alive.
void EnsureExists();
/// True when an event-system object is alive.
bool Exists();
}  // namespace EventSystem

/// Screen and rect conversions (screen pixels, origin bottom-left).
namespace RectTransformUtility {
/// The screen point in `rect`'s local coordinates (origin at its pivot, in its own units);
/// false when `rect` is not under a canvas.
bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screen, Vector2& local);
bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screen);
/// The rect's rectangle in screen pixels.
Rect ScreenRect(const RectTransform* rect);
}  // namespace RectTransformUtility

/// Every graphic to draw this frame, back to front (canvases by sortingOrder, then hierarchy
/// order). `out` is cleared first.
void CollectCanvasDrawList(std::vector<Graphic*>& out);

/// Immediate-mode labels (diagnostics overlays). Rects are in screen pixels with the origin at
/// the TOP left and y growing downwards, the usual convention of immediate-mode GUIs.
struct GUIStyleState {
    Color textColor = Color::black();
    /// Picture drawn behind the text; empty: none.
    std::string background;
};
struct GUIStyle {
    GUIStyleState normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    /// Pixels; 0 means the backend's default size (16).
    int fontSize = 0;
    bool wordWrap = false;
};

/// Implemented by behaviours that draw immediate-mode labels. OnGUI runs once per frame in
/// the rendering step, on handlers that are awake, active and enabled, in creation order;
/// only there (or earlier in the same frame) should GUI::Label be called. The first handler
/// of an engine adds the engine module that runs the handlers, so headless runs call OnGUI
/// too (a handler first created during a fixed step, where modules cannot be added, waits
/// for the renderer's `GUI::Collect`).
class IOnGUI {
  public:
    IOnGUI();
    virtual ~IOnGUI();
    IOnGUI(const IOnGUI&) = delete;
    IOnGUI& operator=(const IOnGUI&) = delete;
    virtual void OnGUI() = 0;
};

namespace GUI {
struct LabelCommand {
    Rect position;
    std::string text;
    GUIStyle style;
    int frame = 0;
};
/// Queues a label for this frame's drawing.
void Label(Rect position, std::string_view text, const GUIStyle& style = GUIStyle{});
/// Runs OnGUI of every handler once per frame (later calls in the same frame only return) and
/// returns the frame's labels. The renderer calls it before drawing labels; in headless runs
/// an engine module calls it in the rendering step.
std::span<const LabelCommand> Collect();
/// This frame's labels so far.
std::span<const LabelCommand> Labels();
}  // namespace GUI

// Data names of the interface enums (defined in ui.cpp).
template <>
struct EnumNames<TextAnchor> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<TextOverflowModes> {
    static const std::vector<std::pair<const char*, int>>& names();
};

}  // namespace eng
