// Shared fixture of the tests that play the real game scene: the scene loaded in a fresh
// headless engine, and helpers that find interface elements, press them where they are drawn,
// shoot at world points and read the board's balls and bricks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"

namespace testsupport {

/// The first object named `name` in the tree under `t` (itself included), inactive ones too.
eng::GameObject* FindDeep(eng::Transform* t, const std::string& name);

class GameSceneTest : public EngineTest {
  protected:
    /// Loads the game scene with the board's panel hooks and waiting extra balls cleared first,
    /// finds the canvas and steps one frame.
    void LoadGame();
    /// Restores the time scale and forgets waiting extra balls (both outlive a test).
    void TearDown() override;

    BrickManager& board() { return *BrickManager::Instance(); }
    /// The interface element named `name`; a test failure (and null) when there is none.
    eng::GameObject* Widget(const std::string& name);
    /// True while the element named `name` is active in the hierarchy.
    bool Shown(const std::string& name);
    /// True while the component's own object is active (a panel's shown state).
    static bool Shown(const eng::Component& c) { return c.gameObject()->activeSelf(); }
    /// An element's rectangle in screen pixels: its canvas rectangle times the canvas scale,
    /// origin at the bottom left.
    eng::Rect ScreenRectOf(const std::string& name);
    eng::Vector2 ScreenPointOf(const std::string& name) { return ScreenRectOf(name).center(); }
    /// Press and release at the element's centre, a frame each.
    void ClickOn(const std::string& name);

    eng::Vector3 LaunchPoint() { return BrickManager::FakeBall()->transform()->position(); }
    eng::Vector2 Screen(eng::Vector3 world);
    /// Press, one frame, release, one frame at a world point: a shot towards it when the board
    /// is open.
    void ShootAt(eng::Vector3 world);
    /// Steps frames until `done` or `seconds` of real time have passed; false on timeout.
    bool RunUntil(const std::function<bool()>& done, float seconds);
    /// True while the board takes aim (no shot, no pause).
    bool BoardOpen() { return !board().IsFired() && !board().IsGamePause(); }
    /// True while a dot of the aiming line shows.
    bool Aiming();

    /// Components of type T on the children of `parent` that are not about to be destroyed.
    template <class T>
    std::vector<T*> Under(eng::Transform* parent) {
        std::vector<T*> out;
        for (eng::Transform* ch : parent->children())
            if (!ch->gameObject()->IsDestroyRequested())
                if (T* c = ch->gameObject()->GetComponent<T>()) out.push_back(c);
        return out;
    }
    std::vector<BounceBallController*> Balls() {
        return Under<BounceBallController>(board().ballParent.get());
    }
    std::vector<BrickController*> Bricks() {
        return Under<BrickController>(board().brickParent.get());
    }

    eng::Canvas* canvas = nullptr;
};

}  // namespace testsupport
