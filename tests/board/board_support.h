// Shared helpers of the board tests: the real game scene in a headless engine, scripted
// pointer input at world points, and access to the board's private steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/circle_bonus_controller.h"
#include "board/draw_balls_in_line.h"
#include "core/scene_extension.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"
#include "ui/board_panel_hooks.h"
#include "ui/score_panel_controller.h"

/// Reaches the board's private steps (declared a friend of BrickManager).
class BrickManagerTestPeer {
  public:
    static int BallSpeed(const BrickManager& b) { return b.ballSpeed(); }
    static void FireBalls(BrickManager& b, int n, eng::Vector3 at) { b.FireBalls(n, at); }
    static void Generate(BrickManager& b, int level, float delay) {
        b.GenerateNewBricksInRow(level, delay);
    }
    static void Go2NextRound(BrickManager& b) { b.Go2NextRound(); }
    static void SetFired(BrickManager& b, bool v) { b.isFired = v; }
    static void SetDirection(BrickManager& b, eng::Vector3 d) { b.direction = d; }
};

namespace boardtest {

/// The game scene, loaded fresh for every test, with a game-over watch.
class GameSceneTest : public testsupport::EngineTest {
  protected:
    void SetUp() override {
        BrickManager::addtiveBallList.clear();
        BoardPanelHooks::showGameOverPanel = [this] { ++gameOvers; };
        engine().LoadSceneNow("game");
        ASSERT_NE(BrickManager::Instance(), nullptr);
    }
    void TearDown() override {
        BoardPanelHooks::showGameOverPanel = nullptr;
        BrickManager::addtiveBallList.clear();
    }

    BrickManager& board() { return *BrickManager::Instance(); }
    eng::Camera& cam() { return *eng::Camera::main(); }
    eng::Vector3 LaunchPoint() { return BrickManager::FakeBall()->transform()->position(); }
    eng::Vector2 Screen(eng::Vector3 world) {
        eng::Vector3 s = cam().WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    void PressAt(eng::Vector3 w) {
        auto s = Screen(w);
        Press(s.x, s.y);
    }
    void MoveTo(eng::Vector3 w) {
        auto s = Screen(w);
        Move(s.x, s.y);
    }
    void ReleaseAt(eng::Vector3 w) {
        auto s = Screen(w);
        Release(s.x, s.y);
    }
    /// Press at `w`, one frame, release there, one frame: a shot towards `w`.
    void ShootAt(eng::Vector3 w) {
        PressAt(w);
        Step(1);
        ReleaseAt(w);
        Step(1);
    }
    /// Steps frames until `done` holds or `seconds` of real time have passed.
    bool RunUntil(const std::function<bool()>& done, float seconds, float dt = 1.0f / 60.0f) {
        double end = eng::Time::realtimeSinceStartupAsDouble() + seconds;
        while (!done()) {
            if (eng::Time::realtimeSinceStartupAsDouble() > end) return false;
            Step(1, dt);
        }
        return true;
    }
    /// True when the board is open for aiming.
    bool Open() { return !board().IsFired() && !board().IsGamePause(); }

    /// Removes every brick and circle (they are gone at the end of the frame).
    void ClearBoard() { SceneExtension::ClearChildren(board().brickParent.get()); }
    BrickController* PlaceBrick(eng::Vector3 p, int hits) {
        auto* go = eng::Instantiate(board().brickTemplate, p, eng::Quaternion::identity(),
                                    board().brickParent.get());
        auto* b = go->GetComponent<BrickController>();
        b->Init(hits, 0);
        return b;
    }
    CircleBonusController* PlaceCircle(eng::Vector3 p) {
        auto* go = eng::Instantiate(board().circleTemplate, p, eng::Quaternion::identity(),
                                    board().brickParent.get());
        auto* c = go->GetComponent<CircleBonusController>();
        c->Init(0);
        return c;
    }
    template <class T>
    std::vector<T*> Under(eng::Transform* parent) {
        std::vector<T*> out;
        for (eng::Transform* ch : parent->children())
            if (!ch->gameObject()->IsDestroyRequested())
                if (T* c = ch->gameObject()->GetComponent<T>()) out.push_back(c);
        return out;
    }
    std::vector<BrickController*> Bricks() {
        return Under<BrickController>(board().brickParent.get());
    }
    std::vector<CircleBonusController*> Circles() {
        return Under<CircleBonusController>(board().brickParent.get());
    }
    std::vector<BounceBallController*> Balls() {
        return Under<BounceBallController>(board().ballParent.get());
    }
    FakeBallController& Counter() { return *board().fakeBallController; }
    std::string CounterText() { return Counter().text_ballNumber->text; }

    int gameOvers = 0;
};

}  // namespace boardtest
