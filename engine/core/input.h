// Pointer and key input, sampled once at the start of every frame.
//
// The backend (SDL or headless script) queues raw events; `Engine::Tick` turns them into the
// frame's state: a button pressed this frame, held, released this frame; the pointer position in
// screen pixels with the origin at the bottom left; keys by lower-case name ("escape", "space",
// "a", "left" ...). A press and release queued within one frame both show in that frame.
// The primary pointer is button 0: the left mouse button or the first touch.
//
// Game pads (the backend's game controllers) join the keys: a pad button is the key named
// "pad " and the button's name ("pad a", "pad b", "pad start", "pad rightshoulder",
// "pad dpleft" ...; SDL's names), so it is pressed, held, released and counted like a key; a
// pad axis ("leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger") holds the last
// value queued for it, in [-1, 1], from the frame that samples it on (every pad pooled: the one
// moved last sets it; a pad unplugged queues its held buttons up and its axes to 0).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace eng {

/// Raw event queue plus the sampled state of the current frame.
class InputSystem {
  public:
    InputSystem();
    ~InputSystem();
    static InputSystem* current();

    // Raw events (backend or test script).
    void PointerDown(Vector2 screen, int button = 0);
    void PointerMove(Vector2 screen);
    void PointerUp(Vector2 screen, int button = 0);
    void KeyDown(std::string_view key);
    void KeyUp(std::string_view key);
    /// A game-pad button by its name ("a", "start" ...): the key "pad " + name.
    void PadButtonDown(std::string_view button);
    void PadButtonUp(std::string_view button);
    /// A game-pad axis ("leftx" ...) at `value`, clamped to [-1, 1].
    void PadAxis(std::string_view axis, float value);

    /// Turns queued events into this frame's state. Called by the engine at frame start.
    void Sample();

    bool ButtonDown(int b) const { return b >= 0 && b < 3 && down_[b]; }
    bool ButtonHeld(int b) const { return b >= 0 && b < 3 && held_[b]; }
    bool ButtonUp(int b) const { return b >= 0 && b < 3 && up_[b]; }
    Vector2 pointer() const { return pointer_; }
    bool KeyDownThisFrame(std::string_view k) const;
    bool KeyHeld(std::string_view k) const;
    bool KeyUpThisFrame(std::string_view k) const;
    /// The sampled value of a game-pad axis ("leftx" ...), 0 before any was queued.
    float PadAxisValue(std::string_view axis) const;
    /// Presses of button `b` sampled since the input system was made, every queued press
    /// counting once, also one that arrives while the button is held (which `ButtonDown` does
    /// not show); `keyPressesSampled` counts key presses likewise. A driver that queues input of
    /// its own tells from them whether anyone else pressed too.
    uint64_t pressesSampled(int b) const { return b >= 0 && b < 3 ? presses_[b] : 0; }
    uint64_t keyPressesSampled() const { return keyPresses_; }

    /// Axis value in [-1, 1]: keys ("Horizontal": a/d, left/right; "Vertical": s/w, down/up)
    /// smoothed towards their target at 3 units a second, plus any value set by code.
    float Axis(std::string_view name) const;
    float AxisRaw(std::string_view name) const;
    /// Sets a virtual axis value until the next reset or change (on-screen sticks use this).
    void SetVirtualAxis(std::string_view name, float value);
    /// Sets every axis to 0 (keys must be released and pressed again to move it).
    void ResetAxes();
    void StepAxes(float dt);

  private:
    struct Event {
        enum Kind { Down, Move, Up, KDown, KUp, PAxis } kind;
        Vector2 pos;
        int button;
        std::string key;
    };
    std::vector<Event> queue_;
    std::vector<Event> work_;
    bool down_[3]{}, held_[3]{}, up_[3]{};
    uint64_t presses_[3]{}, keyPresses_ = 0;
    Vector2 pointer_{};
    // Ordered with a transparent comparison, so a look-up by name never builds a string (a
    // pad's "pad rightshoulder" is longer than a short string holds: a heap call a frame).
    std::set<std::string, std::less<>> keysHeld_, keysDown_, keysUp_;
    std::unordered_map<std::string, float> axes_, virtualAxes_, padAxes_;
    InputSystem* previous_ = nullptr;
};

namespace Input {
bool GetMouseButtonDown(int button);
bool GetMouseButton(int button);
bool GetMouseButtonUp(int button);
Vector3 mousePosition();
bool GetKeyDown(std::string_view key);
bool GetKey(std::string_view key);
bool GetKeyUp(std::string_view key);
/// A game-pad button ("a", "start" ...) pressed this frame, held, released this frame.
bool GetPadButtonDown(std::string_view button);
bool GetPadButton(std::string_view button);
bool GetPadButtonUp(std::string_view button);
/// A game-pad axis ("leftx" ...) in [-1, 1].
float GetPadAxis(std::string_view axis);
float GetAxis(std::string_view name);
float GetAxisRaw(std::string_view name);
void ResetInputAxes();
}  // namespace Input

}  // namespace eng
