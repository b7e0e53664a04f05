// The orthographic camera and screen/world conversion.
//
// `orthographicSize` is half the visible height in world units; the visible width follows the
// screen's aspect ratio. Screen points are in pixels, origin bottom-left. The camera looks along
// +z; its rotation is ignored (the game is 2D). `Camera::main()` is the first enabled camera on
// an active object tagged "MainCamera", else the first enabled camera, else nullptr.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class Camera : public Behaviour {
  public:
    Camera();
    ~Camera() override;
    static Camera* main();

    bool orthographic = true;
    float orthographicSize = 5.0f;
    Color backgroundColor{0.07f, 0.08f, 0.12f, 1};
    float depth = 0;

    float aspect() const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    /// The same for the camera standing at `at` (a shaken camera's rest), so what is read
    /// through it does not depend on where a shake has it in this frame.
    Vector3 ScreenToWorldPoint(Vector3 screen, Vector3 at) const;
    Vector3 WorldToScreenPoint(Vector3 world, Vector3 at) const;
    float pixelWidth() const;
    float pixelHeight() const;
};

}  // namespace eng
