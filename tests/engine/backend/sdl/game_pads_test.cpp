// Game pads through SDL's game controller API, from SDL's own events to the board: a virtual
// pad (SDL's virtual joystick driver, a game controller) is plugged in, used, unplugged with a
// button held and plugged in again, and every event SDL queues for it goes through
// `eng::sdl::GamePads` into the engine's pad input, which the board's device controls read.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "board/board_input.h"
#include "engine/backend/sdl/sdl_pads.h"
#include "support/game_scene_fixture.h"
#include "ui/board_panel_hooks.h"

namespace {

using eng::Vector3;

class GamePadsTest : public testsupport::GameSceneTest {
  protected:
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "no game controller subsystem: " << SDL_GetError();
        initialised_ = true;
        LoadGame();
        ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 2));
    }
    void TearDown() override {
        if (joystick_) SDL_JoystickClose(joystick_);
        if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
        pads_.reset();
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        GameSceneTest::TearDown();
        BoardPanelHooks::showGameOverPanel = nullptr;
        BoardPanelHooks::showTutorialPanel = nullptr;
    }

    /// Plugs a virtual game controller in; false when SDL has no virtual joysticks.
    bool Plug() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Brickball test pad";
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        if (device_ < 0) return false;
        Pump();
        joystick_ = SDL_JoystickOpen(device_);
        return joystick_ != nullptr;
    }
    void Unplug() {
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(device_);
        device_ = -1;
        Pump();
    }
    /// SDL's queued events into the pads, as the window's loop hands them over; counts the
    /// controller events taken.
    int Pump() {
        SDL_GameControllerUpdate();
        int taken = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e)) taken += pads_->Handle(e, engine().input()) ? 1 : 0;
        return taken;
    }
    /// A button of the pad pressed for a frame, then let go for a frame.
    void Press(SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(joystick_, b, 1);
        Pump();
        Step(1);
        SDL_JoystickSetVirtualButton(joystick_, b, 0);
        Pump();
        Step(1);
    }
    float Degrees(Vector3 d) { return std::atan2(d.y, d.x) * 180.0f / 3.14159265f; }

    std::unique_ptr<eng::sdl::GamePads> pads_ = std::make_unique<eng::sdl::GamePads>();
    SDL_Joystick* joystick_ = nullptr;
    int device_ = -1;
    bool initialised_ = false;
};

TEST_F(GamePadsTest, APluggedInPadAimsFiresAndLeavesNothingHeldWhenUnplugged) {
    if (!Plug()) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    ASSERT_EQ(pads_->count(), 1) << "SDL_CONTROLLERDEVICEADDED opened it";

    // A shows the aim, the stick turns it, A again fires along it.
    Press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(Aiming());
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Pump();
    RunFor(0.25f);
    EXPECT_NEAR(eng::Input::GetPadAxis("leftx"), -1.0f, 1e-6f);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 0);
    Pump();
    Step(1);
    EXPECT_NEAR(Degrees(board().Direction()), 120.0f, 1.01f);
    const Vector3 aim = board().Direction();
    Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(board().IsFired());
    const auto& events = BoardInput::Recording().events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, replay::EventKind::Shot);
    EXPECT_EQ(events.back().direction, replay::Direction::FromFloats(aim.x, aim.y));

    // Unplugged with B held and the stick pushed: nothing stays held or turning.
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    Pump();
    Step(1);
    ASSERT_TRUE(eng::Input::GetPadButton("b"));
    Unplug();
    Step(1);
    EXPECT_EQ(pads_->count(), 0);
    EXPECT_FALSE(eng::Input::GetPadButton("b"));
    EXPECT_EQ(eng::Input::GetPadAxis("leftx"), 0.0f);

    // Plugged in again, it works again: Start opens the pause panel.
    ASSERT_TRUE(Plug());
    EXPECT_EQ(pads_->count(), 1);
    Press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_TRUE(board().IsGamePause());
}

TEST_F(GamePadsTest, EventsOfAPadNeverOpenedAndOtherEventsAreLeftAlone) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = 4242;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    EXPECT_TRUE(pads_->Handle(e, engine().input()));
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    EXPECT_FALSE(pads_->Handle(e, engine().input()));
    Step(1);
    EXPECT_FALSE(eng::Input::GetPadButton("a"));
    EXPECT_EQ(engine().input().keyPressesSampled(), 0u);
}

}  // namespace
