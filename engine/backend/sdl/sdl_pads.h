// Game pads through SDL's game controller API, turned into the engine's pad input
// (engine/core/input.h): buttons as the keys "pad a", "pad start" ..., the sticks and triggers
// as pad axes in [-1, 1].
//
// `GamePads` keeps every pad open from its SDL_CONTROLLERDEVICEADDED (SDL sends one for each pad
// already plugged in when the game controller subsystem starts, and one for each pad plugged in
// later) to its SDL_CONTROLLERDEVICEREMOVED, which closes it and queues the release of every
// button it held and its axes back to 0, so an unplugged pad never leaves a button held or the
// aim turning. Button and axis events of a pad it did not open are ignored. SDL's names are the
// engine's ("a", "b", "start", "rightshoulder", "dpleft"; "leftx", "lefty", "righttrigger").
// Main thread only, with the game controller subsystem initialised by the caller (`RunWindow`
// does); without it nothing ever opens.
#pragma once

#include <SDL.h>

#include <vector>

namespace eng {
class InputSystem;
}

namespace eng::sdl {

class GamePads {
  public:
    GamePads() = default;
    ~GamePads();
    GamePads(const GamePads&) = delete;
    GamePads& operator=(const GamePads&) = delete;

    /// Takes a controller event (device added or removed, button, axis) into `input`; false for
    /// any other event, which it leaves alone.
    bool Handle(const SDL_Event& e, InputSystem& input);
    /// Pads open now.
    int count() const { return static_cast<int>(pads_.size()); }

  private:
    struct Pad {
        SDL_JoystickID id = -1;
        SDL_GameController* controller = nullptr;
        bool held[SDL_CONTROLLER_BUTTON_MAX] = {};
        bool moved[SDL_CONTROLLER_AXIS_MAX] = {};
    };
    Pad* Find(SDL_JoystickID id);
    void Close(Pad& pad, InputSystem* input);

    std::vector<Pad> pads_;
};

}  // namespace eng::sdl
