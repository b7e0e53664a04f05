/*
 * Lays canvases out on the screen, works out what CanvasGroups do to the graphics and controls
 * below them, and turns pointer calls into control state. Canvases and graphics join process-wide
 * lists on construction and leave them on destruction. Alpha, ray-cast and interactable questions
 * are answered afresh on each call by one shared walk up the object tree, so a changed group needs
 * no notification. Labels gather their settings on each read and pass them to a layout cache.
 * Screen positions are converted through the canvas's screen area and scale factor.
 */
#include "engine/ui/ui.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace eng {

namespace {
// A function-local static, so the list exists before the first constructor that uses it, even
// during static initialisation. The pointers are not owned.
std::vector<Canvas*>& Canvases() {
    static std::vector<Canvas*> c;
    return c;
}
std::vector<Graphic*>& Graphics() {
    static std::vector<Graphic*> g;
    return g;
}

GameObject* ParentObject(const GameObject* go) {
    Transform* p = go->transform()->parent();
    return p ? p->gameObject() : nullptr;
}

// Visits the enabled CanvasGroups that apply to `start`: those on it and on its ancestors,
// stopping after an object whose group ignores its parents. `f` returns false to stop.
template <class F>
void ForEachGroup(const GameObject* start, F f) {
    for (const GameObject* g = start; g; g = ParentObject(g)) {
        bool stop = false;
        for (const auto& c : g->components()) {
            auto* cg = dynamic_cast<const CanvasGroup*>(c.get());
            // A disabled group is skipped whole: its `ignoreParentGroups` does not end the walk
            // either.
            if (!cg || !cg->enabled()) continue;
            if (!f(*cg)) return;
            // Only noted here, so that other groups on the same object are still visited before
            // the walk ends.
            stop = stop || cg->ignoreParentGroups;
        }
        if (stop) return;
    }
}
}  // namespace

// ---- canvas -------------------------------------------------------------------------------

Canvas::Canvas() {
    Canvases().push_back(this);
}

Canvas::~Canvas() {
    auto& c = Canvases();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

// The live list, not a copy: creating or destroying a canvas while iterating over it invalidates
// the iterators.
const std::vector<Canvas*>& Canvas::All() {
    return Canvases();
}

// The part of the screen, in pixels, that a canvas with reference size `ref` fills: the whole
// screen when it is as narrow as the reference or narrower, else a centred column of the
// reference's shape. A reference that is not positive also gets the whole screen.
Rect Canvas::ScreenAreaFor(Vector2 ref) {
    // At least one pixel each way, which keeps the later divisions by the area's width and the
    // scale factor away from zero.
    const float w = static_cast<float>(std::max(1, Screen::width()));
    const float h = static_cast<float>(std::max(1, Screen::height()));
    // Compared as products, so a screen of exactly the reference's shape is never boxed.
    if (!(ref.x > 0) || !(ref.y > 0) || w * ref.y <= h * ref.x) return {0, 0, w, h};
    // For a 1920 x 1080 screen and a 1080 x 1920 reference the column is 1080 * 1080 / 1920 =
    // 607.5 wide and starts at x = 656.25.
    const float column = h * ref.x / ref.y;
    return {(w - column) / 2, 0, column, h};
}

Rect Canvas::screenArea() const {
    return ScreenAreaFor(referenceResolution);
}

float Canvas::scaleFactor() const {
    float ref = referenceResolution.x > 0 ? referenceResolution.x : 1080.0f;
    // Uses the area's width, not the screen's: a 607.5 pixel column over 1080 units gives 0.5625
    // pixels per unit.
    return screenArea().width / ref;
}

// The offset is removed before scaling; `CanvasToScreen` undoes the two steps in reverse order. A
// point left of a boxed column gets a negative x.
Vector2 Canvas::ScreenToCanvas(Vector2 screen) const {
    const Rect area = screenArea();
    return Vector2{screen.x - area.x, screen.y - area.y} / scaleFactor();
}

Vector2 Canvas::CanvasToScreen(Vector2 canvas) const {
    const Rect area = screenArea();
    return canvas * scaleFactor() + Vector2{area.x, area.y};
}

void Canvas::Awake() {
    if (!gameObject()->rectTransform())
        Debug::LogError("Canvas on \"" + gameObject()->name() +
                        "\" needs a rect transform; its elements are not laid out");
    UpdateLayout();
    EventSystem::EnsureExists();
}

void Canvas::LateUpdate() {
    UpdateLayout();
}

void Canvas::UpdateLayout() {
    RectTransform* rt = gameObject() ? gameObject()->rectTransform() : nullptr;
    // A canvas nested under another rect keeps the size its own anchors and size delta give it.
    if (!rt || (rt->parent() && rt->parent()->IsRect())) return;
    float ref = referenceResolution.x > 0 ? referenceResolution.x : 1080.0f;
    const Rect area = screenArea();
    // The width is fixed at the reference and the height follows the area's shape: a 1080 x 2400
    // screen gives 1080 x 2400 units, a boxed one 1080 x 1920.
    Vector2 size{ref, ref * area.height / area.width};
    // Runs every frame, so the setter is called only when the size differs.
    if (rt->sizeDelta() != size) rt->SetSizeDelta(size);
}

bool Canvas::isRootCanvas() const {
    // Starts at the parent, since this canvas would otherwise find itself.
    for (GameObject* g = ParentObject(gameObject()); g; g = ParentObject(g))
        if (g->GetComponent<Canvas>()) return false;
    return true;
}

// ---- groups and graphics ------------------------------------------------------------------

float CanvasGroup::EffectiveAlpha() const {
    float a = 1.0f;
    bool self = false;
    ForEachGroup(gameObject(), [&](const CanvasGroup& g) {
        a *= g.alpha;
        // Records whether the walk reached this group, which it does not when the group is
        // disabled.
        self = self || &g == this;
        return true;
    });
    // A disabled group still reports its own alpha times the groups above.
    return self ? a : a * alpha;
}

Graphic::Graphic() {
    Graphics().push_back(this);
}

Graphic::~Graphic() {
    auto& g = Graphics();
    g.erase(std::remove(g.begin(), g.end(), this), g.end());
}

const std::vector<Graphic*>& Graphic::All() {
    return Graphics();
}

RectTransform* Graphic::rectTransform() const {
    return gameObject() ? gameObject()->rectTransform() : nullptr;
}

Canvas* Graphic::canvas() const {
    return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr;
}

float Graphic::EffectiveAlpha() const {
    float a = color.a;
    ForEachGroup(gameObject(), [&](const CanvasGroup& g) {
        a *= g.alpha;
        return true;
    });
    return a;
}

// The colour to draw with: the graphic's own, times the tint of the control that names it as
// `targetGraphic`, with the group alphas in the alpha channel.
Color Graphic::DrawColor() const {
    Color tint = Color::white();
    // Looks at this object and then its direct parent, no higher; a control further up does not
    // tint the graphic. The nearer object wins.
    for (const GameObject* g = gameObject(); g; g = g == gameObject() ? ParentObject(g) : nullptr) {
        bool found = false;
        for (const auto& c : g->components())
            if (auto* s = dynamic_cast<const Selectable*>(c.get()); s && s->targetGraphic == this) {
                tint = s->TintColor();
                found = true;
                break;
            }
        if (found) break;
    }
    // An opaque graphic in a group of alpha 0.5, on a control that is not interactable, ends at
    // 0.5 * 0.5 = 0.25.
    return {color.r * tint.r, color.g * tint.g, color.b * tint.b, EffectiveAlpha() * tint.a};
}

bool Graphic::IsRaycastable() const {
    if (!raycastTarget || !isActiveAndEnabled() || !rectTransform()) return false;
    Canvas* c = canvas();
    if (!c || !c->isActiveAndEnabled()) return false;
    bool open = true;
    ForEachGroup(gameObject(), [&](const CanvasGroup& g) {
        // The first group that blocks ends the walk, so `open` keeps its false. Without any group
        // the graphic stays open.
        open = g.blocksRaycasts && g.alpha > 0;
        return open;
    });
    return open;
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || shape != SpriteShape::Picture || sprite.empty()) return;
    Vector2 native;
    if (!Pictures::GetSize(sprite, native)) {
        Debug::LogWarning("SetNativeSize: unknown picture \"" + sprite + "\"");
        return;
    }
    // The size delta is the size minus the anchors' span of the parent rect.
    Vector2 span{};
    // With anchors from 0 to 0.5 in a parent 1000 wide the span is 500, so a picture 300 wide
    // needs a size delta of -200. Without a rect parent the span is zero.
    if (auto* p = rt->parent(); p && p->IsRect()) {
        Rect pr = static_cast<RectTransform*>(p)->rect();
        span = {pr.width * (rt->anchorMax().x - rt->anchorMin().x),
                pr.height * (rt->anchorMax().y - rt->anchorMin().y)};
    }
    rt->SetSizeDelta(native - span);
}

// ---- labels -------------------------------------------------------------------------------

namespace {
Rect LocalBox(const Graphic& g) {
    RectTransform* rt = g.rectTransform();
    return rt ? rt->rect() : Rect{};
}
}  // namespace

const TextInfo& Text::textInfo() const {
    TextLayoutSettings s;
    s.fontSize = fontSize;
    // The box is read on every call, so the cache is asked with the rect's current size. A label
    // without a rect uses an empty box.
    s.box = LocalBox(*this);
    s.alignment = alignment;
    s.wordWrap = wordWrap;
    s.bold = bold;
    return cache_.Get(text, s);
}

TextLayoutSettings RichText::Settings() const {
    TextLayoutSettings s;
    s.fontSize = fontSize;
    s.box = LocalBox(*this);
    s.alignment = alignment;
    s.wordWrap = enableWordWrapping;
    s.overflow = overflowMode;
    s.richText = richText;
    s.bold = bold;
    return s;
}

const TextInfo& RichText::textInfo() const {
    return cache_.Get(text, Settings());
}

// Drops the cached layout and rebuilds it at once instead of at the next read.
void RichText::ForceMeshUpdate() {
    cache_.Invalidate();
    textInfo();
}

// Lays out another string with this label's settings, leaving the label's own text and cache as
// they are.
TextInfo RichText::GetTextInfo(std::string_view otherText) const {
    TextInfo info;
    LayoutText(otherText, Settings(), info);
    return info;
}

int RichText::CurrentPageIndex() const {
    int pages = textInfo().pageCount;
    if (pages <= 0) return 0;
    // `pageToDisplay` counts from 1 and the index from 0; values outside the text are clamped, so
    // page 5 of 3 gives index 2.
    return std::clamp(pageToDisplay - 1, 0, pages - 1);
}

bool RichText::IsCharacterShown(int i) const {
    const TextInfo& info = textInfo();
    // The limit is compared with the index in the whole text, not in the page, so characters on
    // earlier pages and invisible ones use it up too.
    if (i < 0 || i >= info.characterCount || i >= maxVisibleCharacters) return false;
    const CharacterInfo& c = info.characterInfo[static_cast<size_t>(i)];
    return c.isVisible && c.pageNumber == CurrentPageIndex();
}

// ---- selectables --------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    bool open = true;
    ForEachGroup(gameObject(), [&](const CanvasGroup& g) {
        // One group that is not interactable is enough to close the control. The component's own
        // enabled state is not looked at, so the click handlers test it separately.
        open = g.interactable;
        return open;
    });
    return open;
}

Color Selectable::TintColor() const {
    // Tested before the press, so a control closed while held shows the faded tint.
    if (!IsInteractable()) return {0.78f, 0.78f, 0.78f, 0.5f};
    if (pressed_) return {0.78f, 0.78f, 0.78f, 1.0f};
    return Color::white();
}

void Selectable::OnPointerDown(const PointerEventData&) {
    // A press on a closed control leaves no pressed tint behind if it opens before the release.
    pressed_ = IsInteractable();
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
}

void Button::OnPointerClick(const PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Toggle::SetIsOn(bool on, bool notify) {
    // Setting the same state again fires nothing, which also stops a listener that writes the
    // value back from looping.
    if (isOn == on) return;
    isOn = on;
    // State and check mark are up to date before listeners run, and the mark follows even when
    // `notify` is false.
    UpdateGraphic();
    if (notify) onValueChanged.Invoke(isOn);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!isOn);
}

void Toggle::OnEnable() {
    // `isOn` can be set directly or from data, bypassing `SetIsOn`, so the mark is brought in line
    // here.
    UpdateGraphic();
}

void Toggle::UpdateGraphic() {
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn);
}

// ---- rect conversions ---------------------------------------------------------------------

namespace RectTransformUtility {
namespace {
Canvas* CanvasOf(const RectTransform* rect) {
    return rect && rect->gameObject() ? rect->gameObject()->GetComponentInParent<Canvas>()
                                      : nullptr;
}
}  // namespace

// Gives the point relative to the rect's pivot, in the rect's own units. True means a canvas was
// found, not that the point lies inside.
bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screen, Vector2& local) {
    Canvas* c = CanvasOf(rect);
    if (!c) {
        local = {};
        return false;
    }
    Vector2 p = c->ScreenToCanvas(screen);
    Rect r = rect->CanvasRect();
    Vector3 s = rect->localScale();
    // Canvas position of the pivot, then undo the rect's own scale.
    Vector2 pivot{r.x + r.width * rect->pivot().x, r.y + r.height * rect->pivot().y};
    // With the pivot at x = 200, a point at 260 and a scale of 2, the local x is 30. A zero scale
    // gives 0 instead of dividing by it.
    local = {s.x != 0 ? (p.x - pivot.x) / s.x : 0, s.y != 0 ? (p.y - pivot.y) / s.y : 0};
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screen) {
    Canvas* c = CanvasOf(rect);
    return c && rect->CanvasRect().Contains(c->ScreenToCanvas(screen));
}

Rect ScreenRect(const RectTransform* rect) {
    Canvas* c = CanvasOf(rect);
    if (!c) return {};
    Rect r = rect->CanvasRect();
    float k = c->scaleFactor();
    const Rect area = c->screenArea();
    // Same mapping as `CanvasToScreen`: the area's offset shifts the corner but not the size.
    return {area.x + r.x * k, area.y + r.y * k, r.width * k, r.height * k};
}
}  // namespace RectTransformUtility

// ---- data names ---------------------------------------------------------------------------

const std::vector<std::pair<const char*, int>>& EnumNames<TextAnchor>::names() {
    // Each number must equal the enumerator's value, so a change to the enum's order has to be
    // repeated here.
    static const std::vector<std::pair<const char*, int>> n{
        {"UpperLeft", 0},  {"UpperCenter", 1},  {"UpperRight", 2},
        {"MiddleLeft", 3}, {"MiddleCenter", 4}, {"MiddleRight", 5},
        {"LowerLeft", 6},  {"LowerCenter", 7},  {"LowerRight", 8}};
    return n;
}

const std::vector<std::pair<const char*, int>>& EnumNames<TextOverflowModes>::names() {
    static const std::vector<std::pair<const char*, int>> n{
        {"Overflow", 0}, {"Truncate", 1}, {"Page", 2}};
    return n;
}

}  // namespace eng

BB_REGISTER_TYPES(RegisterUiTypes) {
    using namespace eng;
    Registry::Component<Canvas>("Canvas")
        .Field("referenceResolution", &Canvas::referenceResolution, Positive())
        .Field("sortingOrder", &Canvas::sortingOrder);
    Registry::Component<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha, InRange(0, 1))
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    // `color` and `raycastTarget` are members of the Graphic base, so their types are spelled out.
    Registry::Component<Image>("Image")
        .Field<Color>("color", &Graphic::color)
        .Field<bool>("raycastTarget", &Graphic::raycastTarget)
        .Field("shape", &Image::shape)
        .Field("sprite", &Image::sprite)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("thickness", &Image::thickness, NonNegative());
    Registry::Component<Text>("Text")
        .Field<Color>("color", &Graphic::color)
        .Field<bool>("raycastTarget", &Graphic::raycastTarget)
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize, Positive(1000))
        .Field("alignment", &Text::alignment)
        .Field("bold", &Text::bold)
        .Field("wordWrap", &Text::wordWrap);
    // The lower bound of 1 on `pageToDisplay` matches its counting from 1.
    Registry::Component<RichText>("RichText")
        .Field<Color>("color", &Graphic::color)
        .Field<bool>("raycastTarget", &Graphic::raycastTarget)
        .Field("text", &RichText::text)
        .Field("fontSize", &RichText::fontSize, Positive(1000))
        .Field("alignment", &RichText::alignment)
        .Field("bold", &RichText::bold)
        .Field("richText", &RichText::richText)
        .Field("enableWordWrapping", &RichText::enableWordWrapping)
        .Field("overflowMode", &RichText::overflowMode)
        .Field("pageToDisplay", &RichText::pageToDisplay, AtLeast(1))
        .Field("maxVisibleCharacters", &RichText::maxVisibleCharacters, NonNegative());
    Registry::Component<Button>("Button")
        .Field<bool>("interactable", &Selectable::interactable)
        .Field<Ref<Graphic>>("targetGraphic", &Selectable::targetGraphic)
        .Field("onClick", &Button::onClick);
    Registry::Component<Toggle>("Toggle")
        .Field<bool>("interactable", &Selectable::interactable)
        .Field<Ref<Graphic>>("targetGraphic", &Selectable::targetGraphic)
        .Field("isOn", &Toggle::isOn)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Field("graphic", &Toggle::graphic);
}
