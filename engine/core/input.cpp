/*
 * Collects raw pointer, key and pad events in a queue and turns them into per-frame state that
 * game code polls. Sample replays the queue in arrival order, setting the held state and the
 * one-frame edges; StepAxes then eases the keyboard axes from the held keys, so it should follow
 * Sample to see the current frame. The free functions in Input forward to the newest live
 * InputSystem and return neutral values when there is none.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// The instance that the Input functions read; null while no InputSystem exists.
InputSystem* g_input = nullptr;
}

// Instances nest like a stack: each remembers the one it replaces and puts it back when destroyed,
// so they must be destroyed in reverse order of creation.
InputSystem::InputSystem() : previous_(g_input) {
    g_input = this;
    queue_.reserve(64);
    work_.reserve(64);
}
InputSystem::~InputSystem() {
    g_input = previous_;
}
InputSystem* InputSystem::current() {
    return g_input;
}

void InputSystem::PointerDown(Vector2 s, int b) {
    queue_.push_back({Event::Down, s, b, {}});
}
void InputSystem::PointerMove(Vector2 s) {
    queue_.push_back({Event::Move, s, 0, {}});
}
void InputSystem::PointerUp(Vector2 s, int b) {
    queue_.push_back({Event::Up, s, b, {}});
}
void InputSystem::KeyDown(std::string_view k) {
    queue_.push_back({Event::KDown, {}, 0, std::string(k)});
}
void InputSystem::KeyUp(std::string_view k) {
    queue_.push_back({Event::KUp, {}, 0, std::string(k)});
}

namespace {
// The prefix keeps pad buttons apart from keyboard keys in the shared key sets: pad button "a"
// becomes "pad a", while the key stays "a".
std::string PadKey(std::string_view button) {
    std::string k = "pad ";
    k += button;
    return k;
}
}  // namespace

void InputSystem::PadButtonDown(std::string_view button) {
    queue_.push_back({Event::KDown, {}, 0, PadKey(button)});
}
void InputSystem::PadButtonUp(std::string_view button) {
    queue_.push_back({Event::KUp, {}, 0, PadKey(button)});
}
// The axis value travels in the x of the event's position, and Sample reads it back from there.
void InputSystem::PadAxis(std::string_view axis, float value) {
    queue_.push_back({Event::PAxis, {std::clamp(value, -1.0f, 1.0f), 0}, 0, std::string(axis)});
}

float InputSystem::PadAxisValue(std::string_view axis) const {
    auto it = padAxes_.find(std::string(axis));
    return it == padAxes_.end() ? 0.0f : it->second;
}

void InputSystem::Sample() {
    // Edges last one frame, so they are cleared before the replay; held state carries over.
    for (int i = 0; i < 3; ++i) down_[i] = up_[i] = false;
    if (!keysDown_.empty()) keysDown_.clear();
    if (!keysUp_.empty()) keysUp_.clear();
    // The swap hands the emptied work buffer to the queue, so both vectors keep their capacity
    // from frame to frame.
    std::swap(work_, queue_);
    for (const Event& e : work_) {
        // Button numbers outside 0 to 2 count as button 0, which also keeps the array indexes in
        // range.
        int b = e.button < 0 || e.button > 2 ? 0 : e.button;
        switch (e.kind) {
            case Event::Down:
                pointer_ = e.pos;
                ++presses_[b];
                // A press while the button is already held is counted but gives no new edge.
                if (!held_[b]) down_[b] = true;
                held_[b] = true;
                break;
            case Event::Move:
                pointer_ = e.pos;
                break;
            case Event::Up:
                pointer_ = e.pos;
                // A release without a matching press leaves no edge.
                if (held_[b]) up_[b] = true;
                held_[b] = false;
                break;
            case Event::KDown:
                ++keyPresses_;
                // The insert succeeds only if the key was not held, so repeated key-down events
                // raise the edge once.
                if (keysHeld_.insert(e.key).second) keysDown_.insert(e.key);
                break;
            case Event::KUp:
                if (keysHeld_.erase(e.key)) keysUp_.insert(e.key);
                break;
            case Event::PAxis:
                padAxes_[e.key] = e.pos.x;
                break;
        }
    }
    work_.clear();
}

bool InputSystem::KeyDownThisFrame(std::string_view k) const {
    return keysDown_.count(k) > 0;
}
bool InputSystem::KeyHeld(std::string_view k) const {
    return keysHeld_.count(k) > 0;
}
bool InputSystem::KeyUpThisFrame(std::string_view k) const {
    return keysUp_.count(k) > 0;
}

// Opposite keys cancel to 0, and two keys for the same direction count once: "a" with "left" gives
// -1. A virtual value of 0.5 added to a held "d" makes 1.5, which is clamped to 1.
float InputSystem::AxisRaw(std::string_view name) const {
    float v = 0;
    if (name == "Horizontal") {
        if (KeyHeld("a") || KeyHeld("left")) v -= 1;
        if (KeyHeld("d") || KeyHeld("right")) v += 1;
    } else if (name == "Vertical") {
        if (KeyHeld("s") || KeyHeld("down")) v -= 1;
        if (KeyHeld("w") || KeyHeld("up")) v += 1;
    }
    auto it = virtualAxes_.find(std::string(name));
    if (it != virtualAxes_.end()) v += it->second;
    return std::clamp(v, -1.0f, 1.0f);
}

// Reads the eased key value from StepAxes rather than the keys themselves; a name found in neither
// map gives 0.
float InputSystem::Axis(std::string_view name) const {
    float v = 0;
    auto it = axes_.find(std::string(name));
    if (it != axes_.end()) v = it->second;
    auto vt = virtualAxes_.find(std::string(name));
    if (vt != virtualAxes_.end()) v += vt->second;
    return std::clamp(v, -1.0f, 1.0f);
}

void InputSystem::SetVirtualAxis(std::string_view name, float value) {
    virtualAxes_[std::string(name)] = std::clamp(value, -1.0f, 1.0f);
}

void InputSystem::ResetAxes() {
    for (auto& [k, v] : axes_) v = 0;
    for (auto& [k, v] : virtualAxes_) v = 0;
}

// Moves each keyboard axis towards -1, 0 or 1 by at most 3 * dt. With dt 0.1 and "d" held from
// rest, the value goes 0.3, 0.6, 0.9, then 1.
void InputSystem::StepAxes(float dt) {
    for (const char* n : {"Horizontal", "Vertical"}) {
        float target = 0;
        if (std::string_view(n) == "Horizontal") {
            if (KeyHeld("a") || KeyHeld("left")) target -= 1;
            if (KeyHeld("d") || KeyHeld("right")) target += 1;
        } else {
            if (KeyHeld("s") || KeyHeld("down")) target -= 1;
            if (KeyHeld("w") || KeyHeld("up")) target += 1;
        }
        float& v = axes_[n];
        float step = 3.0f * dt;
        // Landing exactly on the target when it is within one step prevents overshoot and jitter
        // around it.
        if (std::fabs(target - v) <= step)
            v = target;
        else
            v += target > v ? step : -step;
    }
}

namespace Input {
bool GetMouseButtonDown(int b) {
    return g_input && g_input->ButtonDown(b);
}
bool GetMouseButton(int b) {
    return g_input && g_input->ButtonHeld(b);
}
bool GetMouseButtonUp(int b) {
    return g_input && g_input->ButtonUp(b);
}
Vector3 mousePosition() {
    return g_input ? Vector3(g_input->pointer()) : Vector3{};
}
bool GetKeyDown(std::string_view k) {
    return g_input && g_input->KeyDownThisFrame(k);
}
bool GetKey(std::string_view k) {
    return g_input && g_input->KeyHeld(k);
}
bool GetKeyUp(std::string_view k) {
    return g_input && g_input->KeyUpThisFrame(k);
}
// Builds the same prefixed name that PadButtonDown queued, so the look-up matches.
bool GetPadButtonDown(std::string_view b) {
    return g_input && g_input->KeyDownThisFrame(PadKey(b));
}
bool GetPadButton(std::string_view b) {
    return g_input && g_input->KeyHeld(PadKey(b));
}
bool GetPadButtonUp(std::string_view b) {
    return g_input && g_input->KeyUpThisFrame(PadKey(b));
}
float GetPadAxis(std::string_view a) {
    return g_input ? g_input->PadAxisValue(a) : 0.0f;
}
float GetAxis(std::string_view n) {
    return g_input ? g_input->Axis(n) : 0;
}
float GetAxisRaw(std::string_view n) {
    return g_input ? g_input->AxisRaw(n) : 0;
}
void ResetInputAxes() {
    if (g_input) g_input->ResetAxes();
}
}  // namespace Input

}  // namespace eng
