// The marker of the toolkit showcase scene: a world object moved by the movement relay.
//
// While enabled it listens to `InputHandler::moveAction` (the floating joystick) and, when that
// reports no movement, polls the simple stick (`simpleStick`, optional). It moves
// `speed` world units a second of game time along the vector, kept inside `bounds` (half
// extents around the world origin), and writes the vector it follows into `readout` (optional).
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "input/simple_joystick_controller.h"

class ShowcaseMarker : public eng::Behaviour {
  public:
    float speed = 4.0f;
    eng::Vector2 bounds{4.8f, 4.0f};
    eng::Ref<SimpleJoystickController> simpleStick;
    eng::Ref<eng::Text> readout;

    /// The last vector received from the relay.
    eng::Vector2 relayed() const { return relayed_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    ~ShowcaseMarker() override;

  private:
    void Unsubscribe();
    eng::Vector2 relayed_{};
    int token_ = 0;
};
