// Interface widgets: canvas scaling, rect layout, group opacity and hit gating, ray-cast order,
// pointer routing (press, drag, release, click), buttons, toggles, rich text layout and pages,
// and immediate-mode labels.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"

namespace {

using eng::GameObject;
using eng::Rect;
using eng::RectTransform;
using eng::Vector2;
using testsupport::EngineTest;

// Counts calls that arrive by name instead of through a C++ listener. Tests bind Poke from JSON
// and read pokes to learn whether the data binding fired, and how often.
class ClickProbe : public eng::Behaviour {
  public:
    int pokes = 0;
    void Poke() { ++pokes; }
};

// The two strings are the names the JSON in the tests uses for "component" and "method", so a
// rename here has to be made in those texts as well.
BB_REGISTER_TYPES(RegisterUiTestTypes) {
    eng::Registry::Component<ClickProbe>("UiTestClickProbe").Method("Poke", &ClickProbe::Poke);
}

/// Records the pointer notifications it receives.
class PointerRecorder : public eng::Behaviour,
                        public eng::IPointerDownHandler,
                        public eng::IPointerUpHandler,
                        public eng::IDragHandler,
                        public eng::IBeginDragHandler,
                        public eng::IEndDragHandler,
                        public eng::IPointerClickHandler {
  public:
    // Holds the handler names in call order, so a test can compare the whole sequence and catch a
    // missing, extra or misplaced notification.
    std::vector<std::string> events;
    // Gets one entry for each OnDrag and none from the other handlers, so its length equals the
    // number of "drag" entries in events.
    std::vector<Vector2> deltas;
    void OnPointerDown(const eng::PointerEventData&) override { events.push_back("down"); }
    void OnPointerUp(const eng::PointerEventData&) override { events.push_back("up"); }
    void OnBeginDrag(const eng::PointerEventData&) override { events.push_back("begin"); }
    void OnDrag(const eng::PointerEventData& e) override {
        events.push_back("drag");
        deltas.push_back(e.delta);
    }
    void OnEndDrag(const eng::PointerEventData&) override { events.push_back("end"); }
    void OnPointerClick(const eng::PointerEventData&) override { events.push_back("click"); }
};

// Builds small widget trees in the fixture's scene. The helpers give positions in canvas units
// from the parent's bottom-left corner, while the pointer calls take screen pixels; on a 1080x1920
// screen the two agree, which lets many tests use one set of numbers for both.
class UiTest : public EngineTest {
  protected:
    // Some tests point the data folder elsewhere; the folder outlives engines, so put it back.
    ~UiTest() override { eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR); }
    // Creates a root object; the last argument of CreateGameObject asks for a rect transform,
    // which a canvas needs. Each call overwrites the canvas member, so with two canvases it refers
    // to the later one.
    GameObject* MakeCanvas(const char* name = "Canvas") {
        GameObject* go = scene().CreateGameObject(name, nullptr, true);
        canvas = go->AddComponent<eng::Canvas>();
        return go;
    }
    /// A rect child with point anchors at `anchor`, pivot at its centre.
    GameObject* MakeRect(const char* name, GameObject* parent, Vector2 pos, Vector2 size,
                         Vector2 anchor = {0, 0}) {
        GameObject* go = scene().CreateGameObject(name, parent->transform(), true);
        RectTransform* rt = go->rectTransform();
        // With both anchors on one point there is nothing to stretch, so the size delta is the
        // element's full size. A rect at {500, 500} sized {200, 200} under the canvas spans 400 to
        // 600 on both axes.
        rt->SetAnchorMin(anchor);
        rt->SetAnchorMax(anchor);
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return go;
    }
    // Uses the default anchor {0, 0}, so a child image is placed from its parent's bottom-left
    // corner, not from its centre.
    eng::Image* MakeImage(const char* name, GameObject* parent, Vector2 pos, Vector2 size) {
        return MakeRect(name, parent, pos, size)->AddComponent<eng::Image>();
    }
    /// Screen pixel centre of an element.
    Vector2 ScreenCenter(GameObject* go) {
        return eng::RectTransformUtility::ScreenRect(go->rectTransform()).center();
    }
    void ClickAt(Vector2 p) { Click(p.x, p.y); }
    // The canvas made last. A test that calls Restart has to call MakeCanvas again before using
    // it.
    eng::Canvas* canvas = nullptr;
};

TEST_F(UiTest, CanvasMatchesWidthOfTheReference) {
    struct Case {
        int w, h;
        float height, scale, left;
    };
    // Wider than 9:16: a centred full-height 9:16 column, the sides left clear.
    const Case cases[] = {{1080, 1920, 1920, 1.0f, 0},       {1080, 2520, 2520, 1.0f, 0},
                          {720, 1280, 1920, 2.0f / 3.0f, 0}, {1440, 3200, 2400, 4.0f / 3.0f, 0},
                          {1280, 720, 1920, 0.375f, 437.5f}, {800, 800, 1920, 800.0f / 1920, 175}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        eng::Engine::Options o;
        o.screenWidth = c.w;
        o.screenHeight = c.h;
        // The screen size is an engine option, so each case needs a new engine, and the canvas is
        // made after it.
        Restart(o);
        GameObject* go = MakeCanvas();
        // Read without a Step in between: the root has its size as soon as the canvas is added,
        // not from the first frame on.
        EXPECT_EQ(go->rectTransform()->size(), (Vector2{1080, c.height}));
        EXPECT_FLOAT_EQ(canvas->scaleFactor(), c.scale);
        // 540 is half of the 1080 reference width, so the point falls on the middle of the screen
        // with or without side margins. For 1280x720 that is 437.5 + 540 * 0.375 = 640.
        Vector2 s = canvas->CanvasToScreen({540, 100});
        EXPECT_NEAR(s.x, static_cast<float>(c.w) / 2, 1e-3f);
        EXPECT_NEAR(canvas->ScreenToCanvas(s).y, 100.0f, 1e-3f);
        EXPECT_NEAR(canvas->CanvasToScreen({0, 0}).x, c.left, 1e-3f);
        EXPECT_NEAR(canvas->ScreenToCanvas({c.left, 0}).x, 0.0f, 1e-3f);
        const eng::Rect area = canvas->screenArea();
        // Only the column counts as canvas area, so both margins come off the width: 1280 - 2 *
        // 437.5 = 405.
        EXPECT_NEAR(area.width, c.w - 2 * c.left, 1e-3f);
        EXPECT_NEAR(area.height, c.h, 1e-3f);
        EXPECT_TRUE(eng::EventSystem::Exists());
    }
    // The root follows the screen every frame.
    eng::Screen::SetSize(1440, 3040);
    // The new size reaches the root during a frame, so the check comes after a step. 1440 / 1080 =
    // 4/3 and 3040 / (4/3) = 2280.
    Step(1);
    EXPECT_EQ(canvas->gameObject()->rectTransform()->size(), (Vector2{1080, 2280}));
    eng::Screen::SetSize(1920, 1080);
    Step(1);
    // A landscape screen switches the same canvas to the full-height column, so its height returns
    // to the reference 1920.
    EXPECT_EQ(canvas->gameObject()->rectTransform()->size(), (Vector2{1080, 1920}));
}

TEST_F(UiTest, AnchorsAndPivotLayout) {
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, pos, size;
        Rect expected;
    };
    // The expected rect starts at anchor point + position - pivot * size, on a 1080x1920 canvas.
    // For the top right corner: 1080 - 10 - 100 = 970 and 1920 - 10 - 50 = 1860. Where the anchors
    // are apart, the size delta is added to the span between them, so -100 on a full stretch gives
    // 1080 - 100 = 980 by 1920 - 100 = 1820.
    const Case cases[] = {
        {"stretch with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-100, -100},
         {50, 50, 980, 1820}},
        {"bottom centre",
         {0.5f, 0},
         {0.5f, 0},
         {0.5f, 0},
         {0, 100},
         {200, 80},
         {440, 100, 200, 80}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {970, 1860, 100, 50}},
        {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 150}, {0, 1770, 1080, 150}},
        {"centre, left pivot",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0.5f},
         {20, 0},
         {300, 100},
         {560, 910, 300, 100}},
    };
    GameObject* root = MakeCanvas();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = scene().CreateGameObject(c.name, root->transform(), true);
        RectTransform* rt = go->rectTransform();
        rt->SetAnchorMin(c.anchorMin);
        rt->SetAnchorMax(c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetAnchoredPosition(c.pos);
        rt->SetSizeDelta(c.size);
        EXPECT_EQ(rt->CanvasRect(), c.expected);
    }
    // Local point conversion on a smaller screen: the pivot is the origin, in canvas units.
    eng::Engine::Options o;
    o.screenWidth = 720;
    o.screenHeight = 1280;
    Restart(o);
    GameObject* r2 = MakeCanvas();
    GameObject* box = MakeRect("box", r2, {300, 400}, {200, 100});
    Vector2 local;
    // The scale here is 720 / 1080 = 2/3, so the pixel (220, 266.67) is the canvas point (330,
    // 400). Taking away the box's pivot at (300, 400) leaves (30, 0).
    ASSERT_TRUE(eng::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        box->rectTransform(), {200 + 20, 400.0f * 2 / 3}, local));
    EXPECT_NEAR(local.x, 30.0f, 1e-3f);
    EXPECT_NEAR(local.y, 0.0f, 1e-3f);
    // Pixel y 267 is canvas y 400.5, inside the box's 350 to 450. Pixel y 400 below is canvas y
    // 600, outside it; read as canvas units without conversion, 400 would wrongly count as inside.
    EXPECT_TRUE(
        eng::RectTransformUtility::RectangleContainsScreenPoint(box->rectTransform(), {200, 267}));
    EXPECT_FALSE(
        eng::RectTransformUtility::RectangleContainsScreenPoint(box->rectTransform(), {200, 400}));
}

TEST_F(UiTest, GroupAlphaMultipliesAndGatesHits) {
    GameObject* root = MakeCanvas();
    GameObject* panel = MakeRect("panel", root, {540, 960}, {1080, 1920});
    auto* outer = panel->AddComponent<eng::CanvasGroup>();
    // The panel covers the whole canvas, inner spans 340 to 740 by 760 to 1160, and the image's
    // centre lands on (540, 960), the point probed in the loop below.
    GameObject* inner = MakeRect("inner", panel, {540, 960}, {400, 400});
    auto* innerGroup = inner->AddComponent<eng::CanvasGroup>();
    eng::Image* img = MakeImage("img", inner, {200, 200}, {100, 100});
    img->color.a = 0.8f;
    outer->alpha = 0.5f;
    innerGroup->alpha = 0.5f;
    // The graphic's own alpha and those of both groups multiply: 0.8 * 0.5 * 0.5 = 0.2. A group's
    // effective alpha leaves the graphic's colour out, hence 0.25 on the next line.
    EXPECT_FLOAT_EQ(img->EffectiveAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(innerGroup->EffectiveAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(img->DrawColor().a, 0.2f);
    EXPECT_TRUE(img->IsRaycastable());

    struct Case {
        const char* name;
        float outerAlpha;
        bool outerBlocks, innerIgnoresParents, outerEnabled;
        bool raycastable;
    };
    // Each row after the first changes what the outer group does to the image. In the fourth row
    // the outer alpha is still 0, but inner stops the walk up the parents, so the image can be hit
    // again.
    const Case cases[] = {
        {"open", 1, true, false, true, true},
        {"blocksRaycasts off", 1, false, false, true, false},
        {"invisible group", 0, true, false, true, false},
        {"inner ignores parents", 0, false, true, true, true},
        {"disabled group has no effect", 0, false, false, false, true},
    };
    // The same objects serve all rows, so every varied field is set each time. The inner alpha
    // stays at 0.5 from above, which dims the image but does not stop hits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outer->alpha = c.outerAlpha;
        outer->blocksRaycasts = c.outerBlocks;
        outer->SetEnabled(c.outerEnabled);
        innerGroup->ignoreParentGroups = c.innerIgnoresParents;
        EXPECT_EQ(img->IsRaycastable(), c.raycastable);
        // The image is the only graphic in the scene, so the event system's answer has to agree
        // with the graphic's own.
        EXPECT_EQ(eng::EventSystem::IsPointerOverGameObject({540, 960}), c.raycastable);
    }
    // Brings the groups back to the open state, so that each check below has a single cause: the
    // target flag, then an inactive parent, then a disabled canvas. Each cause is undone before
    // the next one is tried.
    outer->SetEnabled(true);
    outer->alpha = 1;
    outer->blocksRaycasts = true;
    innerGroup->ignoreParentGroups = false;
    img->raycastTarget = false;
    EXPECT_FALSE(img->IsRaycastable());
    img->raycastTarget = true;
    inner->SetActive(false);
    EXPECT_FALSE(img->IsRaycastable());
    inner->SetActive(true);
    canvas->SetEnabled(false);
    EXPECT_FALSE(img->IsRaycastable());
}

TEST_F(UiTest, RaycastIsFrontMostFirst) {
    GameObject* root = MakeCanvas();
    eng::Image* a = MakeImage("a", root, {500, 500}, {200, 200});
    eng::Image* aChild = MakeImage("aChild", a->gameObject(), {100, 100}, {50, 50});
    eng::Image* b = MakeImage("b", root, {550, 550}, {200, 200});
    eng::Image* hidden = MakeImage("hidden", root, {500, 500}, {200, 200});
    // Sits at the same place as a and would be in front as the last sibling, so its absence from
    // the lists below shows that inactive objects are skipped.
    hidden->gameObject()->SetActive(false);
    // A second canvas drawn behind the first (lower sorting order), created later.
    GameObject* back = MakeCanvas("Back");
    // The second MakeCanvas call replaced the canvas member, so this lowers the back canvas and
    // not the first one.
    canvas->sortingOrder = -1;
    eng::Image* behind = MakeImage("behind", back, {500, 500}, {400, 400});
    // a spans 400..600; its child sits at a's bottom-left corner + (100, 100) = 500.
    EXPECT_EQ(eng::EventSystem::RaycastAll({505, 505}),
              (std::vector<eng::Graphic*>{b, aChild, a, behind}));
    // (410, 410) lies left of and below b and aChild, leaving a and the back canvas's 300 to 700
    // image.
    EXPECT_EQ(eng::EventSystem::RaycastAll({410, 410}), (std::vector<eng::Graphic*>{a, behind}));
    EXPECT_TRUE(eng::EventSystem::RaycastAll({100, 100}).empty());
    std::vector<eng::Graphic*> draw;
    eng::CollectCanvasDrawList(draw);
    // Drawing goes from back to front, the reverse of the ray-cast order. The two must stay
    // mirrored, or a press would reach something other than the topmost visible element.
    EXPECT_EQ(draw, (std::vector<eng::Graphic*>{behind, a, aChild, b}));
}

TEST_F(UiTest, ButtonClicksOnlyWhenReleasedOverIt) {
    GameObject* root = MakeCanvas();
    eng::Image* img = MakeImage("button", root, {540, 300}, {400, 160});
    auto* button = img->gameObject()->AddComponent<eng::Button>();
    // The pressed tint is applied to this graphic, which is why the test reads it from the image's
    // DrawColor.
    button->targetGraphic = img;
    // A label child that is not a raycast target: presses on it reach the button's image.
    auto* label =
        MakeRect("label", img->gameObject(), {200, 80}, {400, 160})->AddComponent<eng::Text>();
    label->text = "Pause";
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Vector2 at = ScreenCenter(img->gameObject());

    ClickAt(at);
    EXPECT_EQ(clicks, 1);

    Press(at.x, at.y);
    // The press takes effect when a frame runs, so the state is checked after the step.
    Step(1);
    EXPECT_TRUE(button->isPressed());
    EXPECT_LT(img->DrawColor().r, 1.0f);  // pressed tint
    // The button spans y 220 to 380, so moving up by 400 to y 700 leaves it clearly.
    Move(at.x, at.y + 400);
    Step(1);
    Release(at.x, at.y + 400);
    Step(1);
    EXPECT_EQ(clicks, 1);  // released elsewhere
    EXPECT_FALSE(button->isPressed());

    Press(at.x + 600, at.y);  // pressed elsewhere, released over the button
    Step(1);
    Release(at.x, at.y);
    Step(1);
    EXPECT_EQ(clicks, 1);

    button->interactable = false;
    ClickAt(at);
    EXPECT_EQ(clicks, 1);
    button->interactable = true;
    // Interactable is switched back on just before, so the group alone has to stop the click here.
    img->gameObject()->AddComponent<eng::CanvasGroup>()->interactable = false;
    ClickAt(at);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(eng::EventSystem::IsPointerOverGameObject(at));  // still blocks the world
}

TEST_F(UiTest, ButtonEventsBoundInDataAndAddedByCode) {
    GameObject* root = MakeCanvas();
    eng::Image* img = MakeImage("button", root, {540, 300}, {400, 160});
    auto* button = img->gameObject()->AddComponent<eng::Button>();
    GameObject* target = scene().CreateGameObject("target");
    auto* probe = target->AddComponent<ClickProbe>();
    eng::LoadContext ctx("test.json", &scene());
    // The JSON refers to its target by id, so the id is registered with the context first. The
    // deferred work is then run after the fields are applied and before the first click.
    ctx.AddId("target", target);
    eng::ApplyFields(button, *eng::Registry::Find("Button"), eng::Json::parse(R"({
        "interactable": true,
        "onClick": [{"target": "target", "component": "UiTestClickProbe", "method": "Poke"}]})"),
                     ctx);
    ctx.RunDeferred();
    int code = 0;
    button->onClick.AddListener([&] { ++code; });
    ClickAt(ScreenCenter(img->gameObject()));
    EXPECT_EQ(probe->pokes, 1);
    EXPECT_EQ(code, 1);
    button->onClick.RemoveAllListeners();  // code listeners go, the data binding stays
    // The second click raises pokes to 2 while code stays at 1, which tells the two kinds of
    // listener apart.
    ClickAt(ScreenCenter(img->gameObject()));
    EXPECT_EQ(probe->pokes, 2);
    EXPECT_EQ(code, 1);
}

TEST_F(UiTest, ToggleFlipsAndReportsChanges) {
    GameObject* root = MakeCanvas();
    eng::Image* bg = MakeImage("toggle", root, {540, 800}, {160, 160});
    eng::Image* check = MakeImage("check", bg->gameObject(), {80, 80}, {100, 100});
    // The mark lies over the toggle's centre, where the test clicks. As a ray-cast target it would
    // be the element hit in place of the background.
    check->raycastTarget = false;
    auto* toggle = bg->gameObject()->AddComponent<eng::Toggle>();
    toggle->graphic = check;
    // The graphic is assigned after the component was added, so the toggle is disabled and enabled
    // again to make it apply its state to the mark.
    toggle->SetEnabled(false);
    toggle->SetEnabled(true);  // enabling shows the mark for the current state
    EXPECT_TRUE(check->enabled());
    std::vector<bool> changes;
    toggle->onValueChanged.AddListener([&](bool v) { changes.push_back(v); });
    Vector2 at = ScreenCenter(bg->gameObject());
    // A new toggle starts on, so the first click turns it off and the second turns it on, giving
    // {false, true}.
    ClickAt(at);
    EXPECT_FALSE(toggle->isOn);
    EXPECT_FALSE(check->enabled());
    ClickAt(at);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    // Changes the state from on to off without an event. SetIsOn(false) then finds the same value,
    // so the list still has two entries after both calls.
    toggle->SetIsOnWithoutNotify(false);
    toggle->SetIsOn(false);  // no change, no event
    EXPECT_EQ(changes.size(), 2u);
    toggle->interactable = false;
    ClickAt(at);
    EXPECT_FALSE(toggle->isOn);
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(UiTest, PointerNotificationsBubbleToTheNearestHandler) {
    GameObject* root = MakeCanvas();
    GameObject* area = MakeRect("joystick", root, {300, 300}, {400, 400});
    auto* rec = area->AddComponent<PointerRecorder>();
    // The joystick object has no graphic and cannot be hit itself. The ring spans 150 to 450 on
    // the canvas, so the press and both moves stay on it and its parent receives the events.
    MakeImage("ring", area, {200, 200}, {300, 300});  // the hit element; no handler of its own
    Press(300, 300);
    Step(1);
    // The first movement gives both "begin" and "drag" in one frame, and its delta {30, 0} is
    // already reported by that first drag.
    Move(330, 300);
    Step(1);
    Move(330, 340);
    Step(1);
    Step(1);  // no movement, no drag
    Release(330, 340);
    Step(1);
    // The release is still over the pressed element, so a click follows even though a drag took
    // place; "end" comes after "up" and "click".
    EXPECT_EQ(rec->events,
              (std::vector<std::string>{"down", "begin", "drag", "drag", "up", "click", "end"}));
    // Deltas are measured from the previous position, not from the press: (330, 300) to (330, 340)
    // is {0, 40}. The idle step adds no entry.
    EXPECT_EQ(rec->deltas, (std::vector<Vector2>{{30, 0}, {0, 40}}));

    rec->events.clear();
    Click(900, 1500);  // nothing there
    EXPECT_TRUE(rec->events.empty());
    // The ring can still be hit, so the empty list shows that a disabled handler gets no
    // notifications.
    rec->SetEnabled(false);
    Click(300, 300);
    EXPECT_TRUE(rec->events.empty());
}

TEST_F(UiTest, EventSystemSurvivesSceneLoadsAndIsCreatedOnce) {
    MakeCanvas();
    MakeCanvas("Second");
    int count = 0;
    // The comparison yields 0 or 1, so the sum is the number of root objects with that name. Two
    // canvases must share one.
    for (GameObject* r : scene().roots()) count += r->name() == "EventSystem";
    EXPECT_EQ(count, 1);
    scene().UnloadNonPersistent();
    EXPECT_TRUE(eng::EventSystem::Exists());
}

TEST_F(UiTest, BadSetupsAreReportedAndHarmless) {
    // Leaving out the third argument gives a plain object, the case that MakeCanvas avoids.
    GameObject* flat = scene().CreateGameObject("FlatCanvas");  // no rect transform
    flat->AddComponent<eng::Canvas>();
    EXPECT_TRUE(log.Contains("needs a rect transform"));
    auto* stray = scene().CreateGameObject("stray", flat->transform())->AddComponent<eng::Image>();
    EXPECT_FALSE(stray->IsRaycastable());
    EXPECT_TRUE(eng::EventSystem::RaycastAll({0, 0}).empty());

    // Native size from the picture's PNG header; unknown or unsafe names change nothing.
    testsupport::TempDir data;
    std::filesystem::create_directories(data.path() / "pictures");
    {
        // Just 24 bytes are written, with no pixel data, so the size has to come from the header
        // alone, without decoding a picture.
        const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                       'I',  'H', 'D', 'R', 0,    0,    0x01, 0x2C, 0, 0, 0, 0x60};
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it. Binary mode keeps the line-ending bytes as they
        // are.
        std::ofstream(data.path() / "pictures" / "portrait.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png), sizeof png);
    }
    eng::Application::SetDataPath(data.str());
    GameObject* root = MakeCanvas();
    eng::Image* img = MakeImage("portrait", root, {300, 300}, {10, 10});
    img->SetNativeSize();  // a shape: no change
    EXPECT_EQ(img->rectTransform()->sizeDelta(), (Vector2{10, 10}));
    img->shape = eng::SpriteShape::Picture;
    // The second name would lead back to the existing portrait.png, so it must be refused for its
    // form and not because a file is missing. The third is an absolute path.
    for (const char* bad : {"missing", "../pictures/portrait", "/etc/passwd"}) {
        img->sprite = bad;
        img->SetNativeSize();
        EXPECT_EQ(img->rectTransform()->sizeDelta(), (Vector2{10, 10})) << bad;
    }
    // Exactly one report for each bad name; the earlier call on a plain shape must not add a
    // fourth.
    EXPECT_EQ(log.CountContaining("SetNativeSize: unknown picture"), 3);
    img->sprite = "portrait";
    img->SetNativeSize();
    EXPECT_EQ(img->rectTransform()->sizeDelta(), (Vector2{300, 96}));
}

TEST_F(UiTest, WidgetsBuiltFromASceneFileWork) {
    testsupport::TempDir data;
    std::filesystem::create_directories(data.path() / "scenes");
    // The toggle refers to "check" before the child with that id appears in the file, so such
    // references can only be resolved once the objects exist.
    std::ofstream(data.path() / "scenes" / "ui.json") << R"({"objects": [
      {"name": "Probe", "id": "probe", "components": [{"type": "UiTestClickProbe"}]},
      {"name": "Canvas", "rect": true, "components": [{"type": "Canvas", "sortingOrder": 2}],
       "children": [
        {"name": "Pause", "rect": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0],
                                   "anchoredPosition": [0, 100], "sizeDelta": [300, 150]},
         "components": [{"type": "Image", "color": "#336699"},
                        {"type": "Button", "onClick": [
                          {"target": "probe", "component": "UiTestClickProbe", "method": "Poke"}]}]},
        {"name": "Music", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                   "anchoredPosition": [540, 800], "sizeDelta": [160, 160]},
         "components": [{"type": "Image", "shape": "RoundedSquare"},
                        {"type": "Toggle", "isOn": false, "graphic": "check", "onValueChanged": [
                          {"target": "probe", "component": "UiTestClickProbe", "method": "Poke"}]}],
         "children": [{"name": "Check", "id": "check", "rect": true,
                       "components": [{"type": "Image", "raycastTarget": false}]}]},
        {"name": "Label", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                   "sizeDelta": [0, 200]},
         "components": [{"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": false},
                        {"type": "RichText", "text": "Hello", "fontSize": 40,
                         "overflowMode": "Page", "alignment": "MiddleCenter"}]}]}]})";
    eng::Engine::Options o;
    o.dataPath = data.str();
    Restart(o);
    eng::DataLibrary::Clear();
    engine().LoadSceneNow("ui");
    auto* probe = scene().FindObjectOfType<ClickProbe>();
    auto* toggle = scene().FindObjectOfType<eng::Toggle>();
    auto* label = scene().FindObjectOfType<eng::RichText>();
    // The lines below dereference all three pointers, so a failed lookup has to end the test here.
    ASSERT_TRUE(probe && toggle && label);
    EXPECT_TRUE(eng::EventSystem::Exists());
    EXPECT_FALSE(toggle->graphic->enabled());  // off from data: the mark starts hidden
    EXPECT_EQ(label->overflowMode, eng::TextOverflowModes::Page);
    EXPECT_EQ(label->textInfo().pageCount, 1);
    EXPECT_FLOAT_EQ(label->EffectiveAlpha(), 0.5f);
    Step(1);
    // The Pause button is anchored at the bottom centre with its pivot on its lower edge, so it
    // spans y 100 to 250 and its middle is 175.
    ClickAt({540, 175});
    EXPECT_EQ(probe->pokes, 1);
    ClickAt({540, 800});
    EXPECT_TRUE(toggle->isOn);
    EXPECT_TRUE(toggle->graphic->enabled());
    // One poke came from the button and one from the toggle's change event, so a method without
    // parameters can also be bound to an event that carries a value.
    EXPECT_EQ(probe->pokes, 2);
    // The label is a strip 200 high at the top, y 1720 to 1920, so the point is over it and only
    // blocksRaycasts set to false keeps it from counting.
    EXPECT_FALSE(eng::EventSystem::IsPointerOverGameObject({540, 1800}));  // the label's group
    eng::DataLibrary::Clear();
}

// ---- rich text ----------------------------------------------------------------------------

class RichTextTest : public UiTest {
  protected:
    // Size is the text box in canvas units. The label starts in Page mode; tests of other overflow
    // modes change it afterwards.
    eng::RichText* MakeLabel(Vector2 size, float fontSize) {
        GameObject* root = MakeCanvas();
        auto* t = MakeRect("dialogue", root, {540, 400}, size)->AddComponent<eng::RichText>();
        t->fontSize = fontSize;
        t->overflowMode = eng::TextOverflowModes::Page;
        return t;
    }
    // Checks the invariants every paged layout keeps.
    static void ExpectSanePages(const eng::TextInfo& info, const Rect& box) {
        ASSERT_GT(info.pageCount, 1);
        ASSERT_EQ(static_cast<int>(info.pageInfo.size()), info.pageCount);
        EXPECT_EQ(info.pageInfo.front().firstCharacterIndex, 0);
        EXPECT_EQ(info.pageInfo.back().lastCharacterIndex, info.characterCount - 1);
        for (int p = 0; p < info.pageCount; ++p) {
            SCOPED_TRACE(p);
            const eng::PageInfo& pg = info.pageInfo[static_cast<size_t>(p)];
            EXPECT_LE(pg.firstCharacterIndex, pg.lastCharacterIndex);
            // Together with the checks on the first and last index, this makes the pages cover
            // each character exactly once, without gap or overlap.
            if (p > 0) {
                EXPECT_EQ(pg.firstCharacterIndex,
                          info.pageInfo[static_cast<size_t>(p - 1)].lastCharacterIndex + 1);
            }
            EXPECT_GT(pg.ascender, pg.baseline);
            EXPECT_GT(pg.baseline, pg.descender);
            // The box is the label's local rect with y pointing up, so the top of a page is held
            // against yMax and the bottom against y. The small tolerance absorbs float rounding.
            EXPECT_LE(pg.ascender, box.yMax() + 1e-3f);
            EXPECT_GE(pg.descender, box.y - 1e-3f);
        }
        for (const eng::LineInfo& l : info.lineInfo) EXPECT_LE(l.width, box.width + 1e-3f);
    }
};

TEST_F(RichTextTest, LongEnglishTextWrapsAtWordsAndPages) {
    eng::RichText* t = MakeLabel({600, 200}, 36);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "The quick brown fox jumps over the lazy dog. ";
    // Drops the space after the final sentence, leaving 40 * 45 - 1 = 1799 characters. The text is
    // plain ASCII, so character indices are also byte indices, which the checks below rely on.
    text.pop_back();
    t->text = text;
    const eng::TextInfo& info = t->textInfo();
    Rect box = t->rectTransform()->rect();
    EXPECT_EQ(info.characterCount, static_cast<int>(text.size()));
    ExpectSanePages(info, box);
    // 200 units hold four lines of 36-unit text (36 for the first, 43.2 for each next one).
    EXPECT_EQ(info.pageCount, (info.lineCount + 3) / 4);
    EXPECT_EQ(info.lineInfo[3].pageNumber, 0);
    EXPECT_EQ(info.lineInfo[4].pageNumber, 1);
    for (size_t i = 0; i + 1 < info.lineInfo.size(); ++i) {
        // Every line but the last ends at a space: no word is split.
        EXPECT_EQ(text[static_cast<size_t>(info.lineInfo[i].lastCharacterIndex)], ' ') << i;
    }
    // The text of a page is cut by its character indices.
    const eng::PageInfo& p1 = info.pageInfo[1];
    std::string page = eng::Utf8::Substring(text, p1.firstCharacterIndex,
                                            p1.lastCharacterIndex - p1.firstCharacterIndex + 1);
    EXPECT_EQ(page, text.substr(static_cast<size_t>(p1.firstCharacterIndex), page.size()));

    // pageToDisplay counts from 1 and CurrentPageIndex from 0. A number past the end is held to
    // the last page, as the 999 below shows.
    t->pageToDisplay = 2;
    EXPECT_EQ(t->CurrentPageIndex(), 1);
    EXPECT_FALSE(t->IsCharacterShown(0));
    EXPECT_TRUE(t->IsCharacterShown(p1.firstCharacterIndex));
    t->pageToDisplay = 999;
    EXPECT_EQ(t->CurrentPageIndex(), info.pageCount - 1);
    t->pageToDisplay = 1;
    // A count, not an index: with 2, characters 0 and 1 show and character 2 does not.
    t->maxVisibleCharacters = 2;
    EXPECT_TRUE(t->IsCharacterShown(1));
    EXPECT_FALSE(t->IsCharacterShown(2));
}

TEST_F(RichTextTest, LongChineseTextBreaksBetweenCharactersAndPages) {
    eng::RichText* t = MakeLabel({600, 200}, 40);
    std::string text;
    // One repetition is 30 characters, so the text has 360 and needs at least 360 / 15 = 24 lines.
    // Moving a closing mark off a line start can make lines shorter, hence the lower bound instead
    // of an exact count.
    for (int i = 0; i < 12; ++i)
        text += "小球撞上砖块，数字减一；数字归零时，砖块碎成一团彩色的火花。";
    t->text = text;
    const eng::TextInfo& info = t->textInfo();
    Rect box = t->rectTransform()->rect();
    EXPECT_EQ(info.characterCount, eng::Utf8::Length(text));
    ExpectSanePages(info, box);
    // 600 units hold 15 characters of 40 units; no line starts with a closing mark.
    EXPECT_GE(info.lineCount, eng::Utf8::Length(text) / 15);
    // Line indices count characters while these characters take three bytes each in UTF-8, so the
    // text is decoded before it is indexed.
    std::u32string chars = eng::Utf8::Decode(text);
    for (const eng::LineInfo& l : info.lineInfo) {
        EXPECT_LE(l.characterCount, 15);
        char32_t first = chars[static_cast<size_t>(l.firstCharacterIndex)];
        EXPECT_NE(first, U'，');
        EXPECT_NE(first, U'。');
        EXPECT_NE(first, U'；');
    }
    // Laying another text out leaves the label's own text and layout alone.
    eng::TextInfo other = t->GetTextInfo("短句。");
    EXPECT_EQ(other.pageCount, 1);
    EXPECT_EQ(other.characterCount, 3);
    EXPECT_EQ(t->text, text);
    EXPECT_EQ(eng::Utf8::Substring("小球撞上砖块", 2, 2), "撞上");
    // A length that runs past the end is cut to what is there, and a start past the end gives an
    // empty string.
    EXPECT_EQ(eng::Utf8::Substring("小球", 1, 10), "球");
    EXPECT_EQ(eng::Utf8::Substring("小球", 5, 1), "");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xE5 escape. E5 would open a three-byte sequence, but b cannot continue it, so the count is
    // a, FF, E5 and b.
    EXPECT_EQ(eng::Utf8::Length("a\xFF\xE5"
                                "b"),
              4);  // each invalid byte is one character
}

TEST_F(RichTextTest, MarkupIsNotCountedAndOverflowModes) {
    eng::RichText* t = MakeLabel({600, 100}, 36);
    t->overflowMode = eng::TextOverflowModes::Overflow;
    t->text = "<b>Hi</b> <color=#FF0000>red</color><br>x <unknown>";
    const eng::TextInfo& info = t->textInfo();
    // Known tags take no index, but <br> becomes one newline character. The unknown tag stays as
    // text, so its < is character 9, after "Hi red", the newline, x and a space.
    ASSERT_EQ(info.characterCount, 18);  // "Hi red\nx <unknown>"
    EXPECT_TRUE(info.characterInfo[0].bold);
    EXPECT_FALSE(info.characterInfo[3].bold);
    EXPECT_TRUE(info.characterInfo[3].hasColor);
    EXPECT_EQ(info.characterInfo[3].color, (eng::Color{1, 0, 0, 1}));
    EXPECT_EQ(info.lineCount, 2);
    EXPECT_EQ(info.pageCount, 1);
    EXPECT_EQ(info.characterInfo[9].character, U'<');

    std::string many;
    for (int i = 0; i < 10; ++i) many += "line\n";
    t->text = many;
    EXPECT_EQ(t->textInfo().pageCount, 1);
    // Ten lines are far taller than the box, yet Overflow mode reports no cut-off point; -1 means
    // none.
    EXPECT_EQ(t->textInfo().firstOverflowCharacterIndex, -1);
    t->overflowMode = eng::TextOverflowModes::Truncate;
    // Two lines take 36 + 43.2 = 79.2 units and a third would need 122.4. Each line is five
    // characters with its newline, so the first one cut is 2 * 5 = 10.
    EXPECT_EQ(t->textInfo().firstOverflowCharacterIndex, 10);  // two lines fit in 100 units
    EXPECT_FALSE(t->textInfo().characterInfo[10].isVisible);
    t->overflowMode = eng::TextOverflowModes::Page;
    // Ten lines at two a page. The newline at the very end must not open a sixth page.
    EXPECT_EQ(t->textInfo().pageCount, 5);
    t->text.clear();
    // Empty text has no pages at all, not one blank page, so code that indexes pageInfo has to
    // allow for that.
    EXPECT_EQ(t->textInfo().pageCount, 0);
    EXPECT_EQ(t->textInfo().characterCount, 0);
}

TEST_F(RichTextTest, MetricHookReplacesAdvances) {
    eng::RichText* t = MakeLabel({100, 1000}, 10);
    t->text = "aaaa aaaa";
    EXPECT_EQ(t->textInfo().lineCount, 1);  // 9 x 0.55 x 10 < 100
    eng::FontMetrics wide;
    // Every character becomes 20 units wide, so the nine need 180 and no longer fit in 100, while
    // four letters take 80. The text therefore breaks at the space into two lines.
    wide.advance = [](char32_t, float size, bool) { return size * 2; };
    eng::TextMetrics::SetFontMetrics(wide);
    EXPECT_EQ(t->textInfo().lineCount, 2);  // the cached layout noticed the new model
    // The metrics are set through a static call and not on the label, so they must be put back or
    // later layouts would use the wide ones.
    eng::TextMetrics::ResetFontMetrics();
    EXPECT_EQ(t->textInfo().lineCount, 1);
}

// ---- immediate-mode labels ----------------------------------------------------------------

class FpsOverlay : public eng::Behaviour, public eng::IOnGUI {
  public:
    eng::GUIStyle style;
    // Fills the style once before any OnGUI call; the test reads the font size and colour back
    // from the collected label.
    void Awake() override {
        style.alignment = eng::TextAnchor::UpperLeft;
        style.fontSize = 25;
        style.normal.textColor = {0, 1, 0, 1};
    }
    void OnGUI() override {
        float w = static_cast<float>(eng::Screen::width());
        // The division is done on integers before the cast, so 1920 * 2 / 100 gives 38 and not
        // 38.4, the height the test expects.
        float h = static_cast<float>(eng::Screen::height() * 2 / 100);
        eng::GUI::Label({0, 0, w, h}, "  FPS: 60 ", style);
    }
};

TEST_F(UiTest, ImmediateLabelsAreCollectedOncePerFrame) {
    GameObject* go = scene().CreateGameObject("fps");
    auto* overlay = go->AddComponent<FpsOverlay>();
    Step(1);
    auto labels = eng::GUI::Labels();
    ASSERT_EQ(labels.size(), 1u);
    // The spaces at both ends must survive, since the text is passed on without trimming.
    EXPECT_EQ(labels[0].text, "  FPS: 60 ");
    EXPECT_EQ(labels[0].position, (Rect{0, 0, 1080, 38}));
    EXPECT_EQ(labels[0].style.fontSize, 25);
    EXPECT_EQ(labels[0].style.normal.textColor, (eng::Color{0, 1, 0, 1}));
    EXPECT_EQ(eng::GUI::Collect().size(), 1u);  // a second collect in the frame adds nothing
    Step(3);
    EXPECT_EQ(eng::GUI::Labels().size(), 1u);  // labels do not pile up across frames
    overlay->SetEnabled(false);
    // The list is rebuilt by a frame, so the disabled overlay's label is gone only after this
    // step.
    Step(1);
    EXPECT_TRUE(eng::GUI::Labels().empty());
}

}  // namespace
