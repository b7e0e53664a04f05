// The input kit driven through the engine's pointer routing: the floating joystick's ring,
// clamped knob, reported vectors, release and hiding; the movement relay; the simple stick on a
// scrollable area; and the showcase scene's marker following the joystick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_scroll_rect.h"
#include "input/input_define.h"
#include "input/input_handler.h"
#include "input/input_showcase.h"
#include "input/joystick_controller.h"
#include "input/simple_joystick_controller.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"

namespace {

using eng::GameObject;
using eng::Vector2;

// Compares x and y separately, each within 1e-4, so a failure names the component that is off.
// These are EXPECT checks: a mismatch is recorded and the test carries on.
void ExpectNear(Vector2 got, Vector2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

// Base for the joystick and stick tests: an empty canvas to build on, and a recorder subscribed to
// the movement relay for as long as the fixture lives.
class InputKitTest : public testsupport::EngineTest {
  protected:
    InputKitTest() {
        // The relay is static: every vector reported during the test is recorded here.
        token_ = InputHandler::moveAction.Subscribe([this](Vector2 v) { reported.push_back(v); });
        GameObject* canvasGo = scene().CreateGameObject("Canvas", nullptr, true);
        canvasGo->AddComponent<eng::Canvas>();
        canvas = canvasGo;
    }
    // The subscribed lambda captures this fixture and the relay is static, so leaving it
    // subscribed would have a later test's movement written into a destroyed vector.
    ~InputKitTest() override { InputHandler::moveAction.Unsubscribe(token_); }

    // Both anchors are set to the same point, so the rectangle does not stretch with its parent:
    // `size` is its real size and `pos` its offset from that point. With anchor (0, 0) the offset
    // counts from the parent's lower left corner, with (0.5, 0.5) from its centre.
    GameObject* Rect(const char* name, GameObject* parent, Vector2 pos, Vector2 size,
                     Vector2 anchor) {
        GameObject* go = scene().CreateGameObject(name, parent->transform(), true);
        eng::RectTransform* rt = go->rectTransform();
        rt->SetAnchorMin(anchor);
        rt->SetAnchorMax(anchor);
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return go;
    }

    /// A 600 x 600 joystick centred on the 1080 x 1920 screen (one canvas unit per pixel),
    /// its ring resting 100 units below the centre.
    JoystickController* MakeJoystick() {
        // Kept inactive while it is put together, so the controller comes to life at
        // SetActive(true) below, with its images, circle and thumb already assigned.
        GameObject* go = Rect("Joystick", canvas, {540, 960}, {600, 600}, {0, 0});
        go->SetActive(false);
        // This almost transparent image covers the whole 600 x 600 area and is what a press lands
        // on. The ring and knob switch raycastTarget off so that they do not take the press in its
        // place.
        go->AddComponent<eng::Image>()->color = {1, 1, 1, 0.02f};
        auto* j = go->AddComponent<JoystickController>();
        GameObject* ring = Rect("Ring", go, {0, -100}, {200, 200}, {0.5f, 0.5f});
        // The knob is a child of the ring, anchored at its centre: it travels with the ring, and
        // its anchored position is directly the stick's deflection.
        GameObject* knob = Rect("Knob", ring, {0, 0}, {80, 80}, {0.5f, 0.5f});
        eng::Image* ringImage = ring->AddComponent<eng::Image>();
        // Three different channels and an alpha of 1, so a test can tell an alpha change from a
        // change of the whole colour.
        ringImage->color = {0.2f, 0.4f, 0.6f, 1};
        ringImage->raycastTarget = false;
        eng::Image* knobImage = knob->AddComponent<eng::Image>();
        knobImage->raycastTarget = false;
        j->images = {ringImage, knobImage};
        j->circle = ring->rectTransform();
        j->thumb = knob->rectTransform();
        go->SetActive(true);
        Step(1);  // the resting place is recorded before the first frame
        return j;
    }
    // Measured from the centre of the joystick's area, while Knob() is measured from the ring's
    // centre. A press moves the first and a drag the second.
    Vector2 Ring(JoystickController* j) { return j->circle->anchoredPosition(); }
    Vector2 Knob(JoystickController* j) { return j->thumb->anchoredPosition(); }

    GameObject* canvas = nullptr;
    // Vectors from the relay, oldest first. Tests read back() for the latest one and clear the
    // list to count from a known point.
    std::vector<Vector2> reported;

  private:
    int token_ = 0;
};

// Follows one hold from press to release. The area's centre is at (540, 960), so a press at (600,
// 1000) is (60, 40) in local units. The knob's range is 50 units and the reported vector is the
// knob's offset divided by it.
TEST_F(InputKitTest, PressMovesTheRingThereAndDragsReportTheClampedKnobOffset) {
    JoystickController* j = MakeJoystick();
    ExpectNear(j->m_StartPos.xy(), {0, -100}, "resting place");
    Press(600, 1000);  // 60 right of and 40 above the joystick's centre
    Step(1);
    ExpectNear(j->m_PointerDownPos, {60, 40}, "press point in local units");
    ExpectNear(Ring(j), {60, 40}, "ring jumps to the press");
    ExpectNear(Knob(j), {0, 0}, "knob centred");
    EXPECT_TRUE(JoystickController::IsStickHeld());
    EXPECT_TRUE(
        log.Contains("JoystickController OnPointerDown position: (600.0, 1000.0) "
                     "m_PointerDownPos: (60.0, 40.0)"));
    // A press alone reports nothing; the first vector comes with the first drag.
    EXPECT_TRUE(reported.empty());

    // For the last case the drag (300, 400) is 500 long. Cut to the range of 50 it keeps its
    // direction (0.6, 0.8), which puts the knob at (30, 40) and reports (0.6, 0.8).
    struct Case {
        Vector2 drag;  // from the press point
        Vector2 knob, movement;
    };
    const Case cases[] = {
        {{100, 0}, {50, 0}, {1, 0}},               // beyond the range: clamped, direction kept
        {{0, 30}, {0, 30}, {0, 0.6f}},             // inside the range
        {{-30, -40}, {-30, -40}, {-0.6f, -0.8f}},  // exactly the range
        {{300, 400}, {30, 40}, {0.6f, 0.8f}},
    };
    for (const Case& k : cases) {
        // Each drag is taken from the press point, not from the previous case, and the stick stays
        // held throughout, so the cases do not build on one another.
        Move(600 + k.drag.x, 1000 + k.drag.y);
        Step(1);
        ExpectNear(Knob(j), k.knob, "knob");
        ASSERT_FALSE(reported.empty());
        ExpectNear(reported.back(), k.movement, "reported vector");
        // The same vector must also arrive on the input axes, for code that polls them instead of
        // subscribing to the relay.
        EXPECT_NEAR(eng::Input::GetAxisRaw(InputDefine::Horizontal), k.movement.x, 1e-4f);
        EXPECT_NEAR(eng::Input::GetAxisRaw(InputDefine::Vertical), k.movement.y, 1e-4f);
        EXPECT_TRUE(JoystickController::IsStickHeld());
    }
    // Cleared so that the count below covers the release only. The pointer is let go at the offset
    // of the last drag, (300, 400), yet the report must be zero and not that drag's vector again.
    reported.clear();
    Release(900, 1400);
    Step(1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (Vector2{0, 0})) << "exactly zero";
    ExpectNear(Ring(j), {0, -100}, "ring back home");
    ExpectNear(Knob(j), {0, 0}, "knob centred");
    EXPECT_FALSE(JoystickController::IsStickHeld());
    EXPECT_EQ(eng::Input::GetAxisRaw(InputDefine::Horizontal), 0.0f) << "axes reset";
    EXPECT_EQ(eng::Input::GetAxisRaw(InputDefine::Vertical), 0.0f);
}

// A press reports nothing by itself, so the single vector recorded after the click belongs to the
// release. Listeners get their zero even if the stick was never moved.
TEST_F(InputKitTest, ReleaseWithoutADragReportsZero) {
    JoystickController* j = MakeJoystick();
    Click(540, 960);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (Vector2{0, 0}));
    ExpectNear(Ring(j), {0, -100}, "ring back home");
}

// The stick is switched off while the pointer is still down, so no release reaches it first.
// Hiding has to do the release's work itself, and at once: the checks run without a Step in
// between.
TEST_F(InputKitTest, HidingAHeldStickReleasesIt) {
    JoystickController* j = MakeJoystick();
    Press(540, 960);
    Step(1);
    Move(540, 1000);
    Step(1);
    j->SetIsActive(false);
    EXPECT_FALSE(j->gameObject()->activeSelf());
    EXPECT_FALSE(j->IsActive());
    EXPECT_FALSE(JoystickController::IsStickHeld());
    // The drag of 40 units up had reported (0, 0.8), so a zero at the end of the list can only
    // come from the hiding.
    EXPECT_EQ(reported.back(), (Vector2{0, 0})) << "no listener keeps the old vector";
    ExpectNear(Knob(j), {0, 0}, "knob centred");
    // The late release belongs to a press that the hiding already ended. It must not disturb the
    // stick, which comes back not held.
    Release(540, 1000);
    Step(1);
    j->SetIsActive(true);
    EXPECT_TRUE(j->gameObject()->activeSelf());
    EXPECT_FALSE(JoystickController::IsStickHeld());
}

// IsStickHeld is static and is asked here before a joystick exists and after one was destroyed in
// mid-hold. Both times it has to answer false, so the held state may not outlive the instance.
TEST_F(InputKitTest, NoJoystickMeansNoStickHeld) {
    EXPECT_FALSE(JoystickController::IsStickHeld());
    JoystickController* j = MakeJoystick();
    Press(540, 960);
    Step(1);
    EXPECT_TRUE(JoystickController::IsStickHeld());
    eng::DestroyImmediate(j->gameObject());
    EXPECT_FALSE(JoystickController::IsStickHeld());
}

// The ring was built with alpha 1 and reads 0.5 once the joystick is active, while its red and
// blue stay at 0.2 and 0.6. SetAlpha4Images then reaches the second image in the list too.
TEST_F(InputKitTest, ImagesTakeTheJoysticksAlphaAndKeepTheirColour) {
    JoystickController* j = MakeJoystick();
    eng::Image* ring = j->images[0].get();
    EXPECT_FLOAT_EQ(ring->color.a, 0.5f);
    EXPECT_FLOAT_EQ(ring->color.r, 0.2f);
    EXPECT_FLOAT_EQ(ring->color.b, 0.6f);
    j->SetAlpha4Images(0.25f);
    EXPECT_FLOAT_EQ(j->images[1]->color.a, 0.25f);
    EXPECT_FLOAT_EQ(j->images[1]->color.g, 1.0f);
}

// The first vector goes to both subscribers, the second only to the fixture's recorder, because
// the other token is gone by then: one entry in `second`, two in `reported`.
TEST_F(InputKitTest, RelayReachesEverySubscriberAndNothingWithoutOne) {
    std::vector<Vector2> second;
    int token = InputHandler::moveAction.Subscribe([&](Vector2 v) { second.push_back(v); });
    InputHandler::HandleMovement({0.5f, 0.25f});
    InputHandler::moveAction.Unsubscribe(token);
    InputHandler::HandleMovement({1, 0});
    EXPECT_EQ(second, (std::vector<Vector2>{{0.5f, 0.25f}}));
    EXPECT_EQ(reported.size(), 2u);
    // With no subscriber at all the call does nothing.
    eng::MulticastEvent<Vector2> none;
    EXPECT_EQ(none.count(), 0);
    // This drops the fixture's own subscription as well, so the count stays at 2 after the next
    // call. The fixture's destructor then unsubscribes a token that is no longer registered.
    InputHandler::moveAction.Clear();
    InputHandler::HandleMovement({1, 1});
    EXPECT_EQ(reported.size(), 2u);
}

// ---- the simple stick -------------------------------------------------------------------

class SimpleStickTest : public InputKitTest {
  protected:
    /// A 200 x 200 pad at the screen point (540, 960) whose 400 x 400 content is the stick's
    /// area: centred, the pad shows the content's middle (position 0.5, 0.5).
    void MakeStick() {
        // Inactive until the scroll area, the stick and the listeners are wired up, for the same
        // reason as in MakeJoystick.
        GameObject* pad = Rect("Pad", canvas, {540, 960}, {200, 200}, {0, 0});
        pad->SetActive(false);
        pad->AddComponent<eng::Image>();
        area = pad->AddComponent<eng::ScrollRect>();
        // Content of 400 in a pad of 200 leaves 200 units of travel on each axis, 100 to either
        // side of the centre. Moving the content 50 units therefore changes the normalised
        // position by 50 / 200 = 0.25.
        GameObject* content = Rect("Area", pad, {0, 0}, {400, 400}, {0.5f, 0.5f});
        area->content = content->rectTransform();
        stick = pad->AddComponent<SimpleJoystickController>();
        // The stick's area and the scroll area's content are the same rectangle: the scroll area
        // moves it during a drag and the stick puts it back afterwards.
        stick->joystickArea = content->rectTransform();
        stick->TouchEvent.AddListener([this](Vector2 v) { touches.push_back(v); });
        stick->TouchStateEvent.AddListener([this](bool b) { states.push_back(b); });
        pad->SetActive(true);
        Step(1);
    }
    eng::ScrollRect* area = nullptr;
    SimpleJoystickController* stick = nullptr;
    std::vector<Vector2> touches;
    std::vector<bool> states;
};

// The movement is 1 - 2 * position on each axis. At (0.25, 0.75) that gives (0.5, -0.5), so the
// vector points the way the content was dragged, and the centre (0.5, 0.5) gives zero.
TEST_F(SimpleStickTest, DragMapsTheNormalisedPositionToOneMinusTwiceIt) {
    MakeStick();
    ExpectNear(area->normalizedPosition(), {0.5f, 0.5f}, "centred");
    Press(540, 960);
    Step(1);
    // Dragging the content 50 right and 50 down shows it at (0.25, 0.75).
    Move(590, 910);
    Step(1);
    EXPECT_EQ(states, (std::vector<bool>{true}));
    ExpectNear(area->normalizedPosition(), {0.25f, 0.75f}, "scroll position");
    ASSERT_FALSE(touches.empty());
    ExpectNear(touches.back(), {0.5f, -0.5f}, "movement");
    ExpectNear(stick->GetTouchPosition(), {0.5f, -0.5f}, "GetTouchPosition");
    // Far beyond the pad: the area stops at its end, the vector at (-1, 1).
    Move(100, 1500);
    Step(1);
    ExpectNear(area->normalizedPosition(), {1, 0}, "clamped");
    ExpectNear(touches.back(), {-1, 1}, "clamped movement");
    // Recentring the area after the release changes its scroll position again. The count is kept
    // to show that this change is not passed on as a movement; three frames leave time for a late
    // report.
    const size_t during = touches.size();
    Release(100, 1500);
    Step(3);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(stick->GetTouchPosition(), (Vector2{0, 0}));
    ExpectNear(stick->joystickArea->anchoredPosition(), {0, 0}, "area recentred");
    ExpectNear(area->normalizedPosition(), {0.5f, 0.5f}, "centred again");
    EXPECT_EQ(touches.size(), during) << "the release raises no movement";
}

// The stick listens to the scroll position but passes it on only while a touch is present. The
// direct call with (0, 0) would map to (1, 1) if that condition were missing.
TEST_F(SimpleStickTest, PositionChangesOutsideADragChangeNothing) {
    MakeStick();
    area->SetNormalizedPosition({0.1f, 0.9f});
    Step(2);
    EXPECT_TRUE(touches.empty());
    EXPECT_EQ(stick->GetTouchPosition(), (Vector2{0, 0}));
    EXPECT_FALSE(stick->touchPresent);
    stick->OnValueChanged({0, 0});
    EXPECT_TRUE(touches.empty());
}

// The drag goes 20 right and 60 down. Horizontally that is 0.5 - 20 / 200 = 0.4; with the vertical
// axis off, y stays at 0.5.
TEST_F(SimpleStickTest, ScrollAreaReportsEveryChangeOnceAndHonoursItsAxes) {
    MakeStick();
    std::vector<Vector2> values;
    area->onValueChanged.AddListener([&](Vector2 v) { values.push_back(v); });
    area->vertical = false;
    Press(540, 960);
    Step(1);
    Move(560, 900);
    Step(1);
    Step(2);  // no movement: nothing new
    ASSERT_EQ(values.size(), 1u);
    ExpectNear(values[0], {0.4f, 0.5f}, "only the horizontal axis scrolls");
    Release(560, 900);
    Step(1);
    // Moved back by code after the drag: reported once, in the after-update step.
    area->content->SetAnchoredPosition({0, 0});
    Step(2);
    // Two reports in total, one for the drag and one for the return to the centre, however many
    // frames ran in between.
    ASSERT_EQ(values.size(), 2u);
    ExpectNear(values[1], {0.5f, 0.5f}, "recentred");
}

// ---- the showcase scene -----------------------------------------------------------------

class InputShowcaseTest : public testsupport::EngineTest {
  protected:
    // Saved data and language subscribers are static. Both are emptied before a test loads the
    // showcase, so the scene starts without anything an earlier test left behind.
    InputShowcaseTest() {
        MultiLanguageManager::LocalizationUpdate.Clear();
        eng::DataLibrary::Clear();
    }
    // Loading the showcase fills the same static state again; langText is reset too, so that it
    // does not go on pointing at text of a finished test.
    ~InputShowcaseTest() override {
        eng::DataLibrary::Clear();
        MultiLanguageManager::langText = nullptr;
        MultiLanguageManager::LocalizationUpdate.Clear();
    }
    // Searches depth first, the given transform included, and returns the first match in child
    // order, or nullptr if the name is nowhere below it.
    static eng::Transform* Find(eng::Transform* t, const std::string& name) {
        if (t->gameObject()->name() == name) return t;
        for (eng::Transform* c : t->children())
            if (eng::Transform* f = Find(c, name)) return f;
        return nullptr;
    }
};

// Covers the whole chain: pointer, joystick, relay, marker. The drag of 260 pixels to the right is
// longer than the knob's range, so the marker receives exactly one unit to the right.
TEST_F(InputShowcaseTest, FloatingJoystickMovesTheMarkerThroughTheRelay) {
    engine().LoadSceneNow("showcase");
    Step(2);
    ASSERT_NE(InputHandler::Instance(), nullptr);
    ASSERT_NE(JoystickController::Instance(), nullptr);
    ShowcaseMarker* marker = nullptr;
    for (GameObject* root : scene().roots())
        if (root->name() == "Marker") marker = root->GetComponent<ShowcaseMarker>();
    ASSERT_NE(marker, nullptr);
    const eng::Vector3 start = marker->transform()->position();
    // Press on the field above the dialogue box, drag right past the stick's range.
    Press(540, 1200);
    Step(1);
    Move(800, 1200);
    Step(1);
    ExpectNear(marker->relayed(), {1, 0}, "relayed vector");
    RunFor(0.5f);
    const eng::Vector3 moved = marker->transform()->position();
    // Half a second of full deflection has to carry the marker more than 1.5 units. That makes the
    // 0.2 allowed after the release a real sign of stopping, since a marker still moving would go
    // far beyond it.
    EXPECT_GT(moved.x, start.x + 1.5f);
    EXPECT_NEAR(moved.y, start.y, 1e-3f);
    Release(800, 1200);
    Step(1);
    EXPECT_EQ(marker->relayed(), (Vector2{0, 0}));
    RunFor(0.5f);
    EXPECT_NEAR(marker->transform()->position().x, moved.x, 0.2f) << "stops after the release";
}

TEST_F(InputShowcaseTest, TheFloatingJoystickDrawsAboveEveryOtherElement) {
    engine().LoadSceneNow("showcase");
    RunFor(1.0f);  // the dialogue box is open with its portrait
    JoystickController* j = JoystickController::Instance();
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(j->circle && j->thumb);
    std::vector<eng::Graphic*> order;
    // The list is in drawing order: a higher index is painted later and so lies on top.
    eng::CollectCanvasDrawList(order);
    // Gives the place of the object's graphic in the drawing order, or -1 for a null transform or
    // a graphic that is not drawn. The ASSERT_GE checks below turn a -1 into a failure before the
    // places are compared.
    auto indexOf = [&](eng::Transform* t) {
        auto* g = t ? t->gameObject()->GetComponent<eng::Graphic>() : nullptr;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == g) return static_cast<int>(i);
        return -1;
    };
    const int ring = indexOf(j->circle.get()), knob = indexOf(j->thumb.get());
    const int portrait = indexOf(Find(scene().Find("DialogueCanvas")->transform(), "Portrait"));
    ASSERT_GE(ring, 0);
    ASSERT_GE(knob, 0);
    ASSERT_GE(portrait, 0);
    // The ring and its knob come last of all: nothing of the interface covers them.
    EXPECT_GT(ring, portrait);
    // Taking the maximum and minimum accepts the ring and knob in either order, as long as the two
    // fill the last two places. In a list of 20 those are 19 and 18.
    EXPECT_EQ(std::max(ring, knob), static_cast<int>(order.size()) - 1);
    EXPECT_EQ(std::min(ring, knob), static_cast<int>(order.size()) - 2);
    // The dialogue box still takes the presses that land on it, and the field opens the stick.
    eng::GameObject* box = scene().Find("DialogueBox");
    ASSERT_NE(box, nullptr);
    const eng::Rect boxRect = eng::RectTransformUtility::ScreenRect(box->rectTransform());
    // Being drawn on top must not mean taking the press: the first hit at the box's centre has to
    // be the box itself.
    auto hits = eng::EventSystem::RaycastAll(boxRect.center());
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0]->gameObject(), box);
    Press(540, 1200);
    Step(1);
    EXPECT_TRUE(JoystickController::IsStickHeld());
    Release(540, 1200);
    Step(1);
    // The drawn stick is hidden and shown with the joystick.
    ASSERT_TRUE(j->view);
    // activeSelf is the view's own flag, so it is not enough that some parent of the view is
    // inactive.
    j->SetIsActive(false);
    EXPECT_FALSE(j->view->gameObject()->activeSelf());
    j->SetIsActive(true);
    EXPECT_TRUE(j->view->gameObject()->activeSelf());
}

// The marker stays inside the arena (the field, as far as the camera shows it) however long
// the stick is pushed in any direction, at every screen shape.
class ShowcaseArenaTest : public InputShowcaseTest,
                          public ::testing::WithParamInterface<std::pair<int, int>> {};

// Works out the walls from the field and the camera, then pushes the stick in eight directions.
// The marker is not put back in between, so each push starts where the last one ended and the
// second, for example, crosses the arena from right to left.
TEST_P(ShowcaseArenaTest, TheMarkerStaysInsideTheArena) {
    eng::Engine::Options o;
    o.screenWidth = GetParam().first;
    o.screenHeight = GetParam().second;
    // Starts the engine again with this case's screen size, so the scene, camera and marker are
    // looked up only after it.
    Restart(o);
    engine().LoadSceneNow("showcase");
    Step(2);
    ShowcaseMarker* marker = nullptr;
    for (GameObject* root : scene().roots())
        if (root->name() == "Marker") marker = root->GetComponent<ShowcaseMarker>();
    ASSERT_NE(marker, nullptr);
    eng::GameObject* field = scene().Find("Field");
    ASSERT_NE(field, nullptr);
    // Used below as plus and minus bounds, which takes the field to be centred on the world's
    // origin.
    const eng::Vector2 fieldHalf = field->GetComponent<eng::SpriteRenderer>()->size * 0.5f;
    const eng::Camera* cam = eng::Camera::main();
    // orthographicSize is half the visible height. If it were 5, a 540 x 960 screen with its
    // aspect of 0.5625 would show 2.8125 units to either side of the camera.
    const float halfH = cam->orthographicSize, halfW = halfH * cam->aspect();
    const eng::Vector3 c = cam->transform()->position();
    // The arena in world units, and the marker's radius.
    const float left = std::max(-fieldHalf.x, c.x - halfW),
                right = std::min(fieldHalf.x, c.x + halfW);
    // On each side the nearer of the field's edge and the camera's edge is the wall, so a wide
    // screen can be bounded by the field and a narrow one by the view.
    const float bottom = std::max(-fieldHalf.y, c.y - halfH),
                top = std::min(fieldHalf.y, c.y + halfH);
    const float radius = marker->gameObject()->GetComponent<eng::SpriteRenderer>()->size.x / 2;

    // Press in the middle of the joystick's area and push far in each direction.
    GameObject* stick = JoystickController::Instance()->gameObject();
    const eng::Rect area = eng::RectTransformUtility::ScreenRect(stick->rectTransform());
    const Vector2 press = area.center();
    // 0.3 of the shorter side keeps the pointer inside the area even on diagonals, because the
    // edges are half a side away from the centre.
    const float reach = std::min(area.width, area.height) * 0.3f;
    const Vector2 dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (Vector2 d : dirs) {
        SCOPED_TRACE(testing::Message() << "direction " << d.x << ", " << d.y);
        Press(press.x, press.y);
        Step(1);
        Move(press.x + d.x * reach, press.y + d.y * reach);
        float reached = -1e9f;
        // The walls are checked on each of the 360 frames and not just at the end, so a marker
        // that overshoots and is then pulled back fails too. The 0.02 only allows for rounding.
        for (int frame = 0; frame < 6 * 60; ++frame) {
            Step(1);
            const eng::Vector3 p = marker->transform()->position();
            ASSERT_GE(p.x - radius, left - 0.02f) << "frame " << frame;
            ASSERT_LE(p.x + radius, right + 0.02f) << "frame " << frame;
            ASSERT_GE(p.y - radius, bottom - 0.02f) << "frame " << frame;
            ASSERT_LE(p.y + radius, top + 0.02f) << "frame " << frame;
            // The marker's position projected on the push direction: at x = -3 a push to the left
            // gives 3. It is overwritten each frame, so the last frame's value is what remains.
            reached = p.x * d.x + p.y * d.y;
        }
        // It went as far as the walls let it.
        const eng::Vector3 p = marker->transform()->position();
        // Only the axes being pushed are checked. A diagonal push has to touch two walls, which
        // means the marker slides along the first one into the corner.
        if (d.x > 0) {
            EXPECT_NEAR(p.x + radius, right, 0.05f);
        }
        if (d.x < 0) {
            EXPECT_NEAR(p.x - radius, left, 0.05f);
        }
        if (d.y > 0) {
            EXPECT_NEAR(p.y + radius, top, 0.05f);
        }
        if (d.y < 0) {
            EXPECT_NEAR(p.y - radius, bottom, 0.05f);
        }
        // Guards against walls so close together that the checks above would pass with a marker
        // that hardly moved.
        EXPECT_GT(reached, 1.0f);
        // Ends this hold so that the next direction begins with a fresh press in the middle.
        Release(press.x + d.x * reach, press.y + d.y * reach);
        Step(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ShowcaseArenaTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 2340},
                                           std::pair{720, 1600}, std::pair{1280, 720}),
                         [](const auto& info) {
                             const int w = info.param.first;
                             const int h = info.param.second;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs each to be unique, so the pair (540, 960) becomes
                             // Portrait540x960 and (1280, 720) becomes Landscape1280x720.
                             return std::string(w > h ? "Landscape" : "Portrait")
                                 .append(std::to_string(w))
                                 .append("x")
                                 .append(std::to_string(h));
                         });

}  // namespace
