/*
 * Loads the game scene and drives it as a player would, by pointer input at computed screen
 * positions. LoadGame sets the canvas that Widget searches, and the lookups and clicks by name go
 * through Widget, so it must run first. Shots skip the canvas: the main camera projects a world
 * point and that pixel is clicked. Panel hooks, the extra-ball list and the time scale are static
 * and would leak between tests, so LoadGame and TearDown reset them.
 */
#include "support/game_scene_fixture.h"

#include "board/draw_balls_in_line.h"
#include "engine/core/camera.h"
#include "engine/core/time.h"
#include "ui/board_panel_hooks.h"

namespace testsupport {

eng::GameObject* FindDeep(eng::Transform* t, const std::string& name) {
    // The search is depth-first: a parent wins over its children, and an earlier sibling's whole
    // subtree is tried before the next sibling.
    if (t->gameObject()->name() == name) return t->gameObject();
    for (eng::Transform* c : t->children())
        if (eng::GameObject* g = FindDeep(c, name)) return g;
    return nullptr;
}

void GameSceneTest::LoadGame() {
    BoardPanelHooks::showGameOverPanel = nullptr;
    BoardPanelHooks::showTutorialPanel = nullptr;
    BrickManager::addtiveBallList.clear();
    engine().LoadSceneNow("game");
    ASSERT_NE(BrickManager::Instance(), nullptr);
    eng::GameObject* c = scene().Find("Canvas");
    ASSERT_NE(c, nullptr);
    canvas = c->GetComponent<eng::Canvas>();
    ASSERT_NE(canvas, nullptr);
    Step(1);
}

void GameSceneTest::TearDown() {
    eng::Time::SetTimeScale(1);
    BrickManager::addtiveBallList.clear();
}

eng::GameObject* GameSceneTest::Widget(const std::string& name) {
    eng::GameObject* go = canvas ? FindDeep(canvas->transform(), name) : nullptr;
    // ADD_FAILURE does not stop the test, so callers must handle the null themselves.
    if (!go) ADD_FAILURE() << "no interface object " << name;
    return go;
}

bool GameSceneTest::Shown(const std::string& name) {
    eng::GameObject* go = Widget(name);
    return go && go->activeInHierarchy();
}

eng::Rect GameSceneTest::ScreenRectOf(const std::string& name) {
    eng::GameObject* go = Widget(name);
    if (!go) return {};
    eng::Rect r = go->rectTransform()->CanvasRect();
    float s = canvas->scaleFactor();
    return eng::Rect{r.x * s, r.y * s, r.width * s, r.height * s};
}

void GameSceneTest::ClickOn(const std::string& name) {
    eng::Vector2 p = ScreenPointOf(name);
    Click(p.x, p.y);
}

eng::Vector2 GameSceneTest::Screen(eng::Vector3 world) {
    eng::Vector3 s = eng::Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
}

void GameSceneTest::ShootAt(eng::Vector3 world) {
    eng::Vector2 s = Screen(world);
    Click(s.x, s.y);
}

bool GameSceneTest::RunUntil(const std::function<bool()>& done, float seconds) {
    double end = eng::Time::realtimeSinceStartupAsDouble() + seconds;
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // stepping a frame.
        if (eng::Time::realtimeSinceStartupAsDouble() > end) return false;
        Step(1);
    }
    return true;
}

bool GameSceneTest::Aiming() {
    for (auto& dot : board().drawBallsInLine->ballList)
        if (dot && dot->activeSelf()) return true;
    return false;
}

}  // namespace testsupport
