// The marker of the toolkit showcase scene, a world object moved by the movement relay, and the
// walls of the arena it moves in.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/physics/physics2d.h"
#include "engine/ui/ui.h"
#include "input/simple_joystick_controller.h"

/// While enabled it listens to `InputHandler::moveAction` (the floating joystick) and, when that
/// reports no movement, polls the simple stick (`simpleStick`, optional). It moves `speed` world
/// units a second of game time along the vector and writes the vector it follows into `readout`
/// (optional). With a `Rigidbody2D` on its object it moves as a body (the vector times `speed`
/// is its velocity), so colliders such as the arena's walls stop it; without one it moves its
/// transform, kept inside `bounds` (half extents around the world origin).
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
    eng::Ref<eng::Rigidbody2D> body_;
    eng::Vector2 relayed_{};
    int token_ = 0;
};

/// Four static box colliders (child objects "WallLeft", "WallRight", "WallBottom", "WallTop",
/// `thickness` world units thick) just outside the arena: the part of the field (`halfExtents`
/// around the world origin) that the main camera shows. A body on the field is so held on it and
/// on the screen, whatever the screen's shape. The walls are made before the first frame and
/// moved whenever the screen or the camera's view changes.
class ShowcaseArena : public eng::Behaviour {
  public:
    eng::Vector2 halfExtents{5.2f, 5.2f};
    float thickness = 1.0f;

    /// The arena in world units (the field alone when there is no main camera).
    eng::Rect Area() const;

    void Start() override;
    void Update() override;

  private:
    void Place();
    eng::Ref<eng::BoxCollider2D> walls_[4];
    // What the walls were last placed for.
    int screenW_ = -1, screenH_ = -1;
    float cameraSize_ = 0;
    eng::Vector3 cameraPos_{};
};
