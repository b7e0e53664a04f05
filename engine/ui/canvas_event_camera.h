// The event camera of a canvas: the camera through which a world-space canvas is seen and hit.
//
// The camera is kept by a small `CanvasEventCamera` component on the canvas's object, so any
// canvas can carry one without the canvas itself changing. `GetEventCamera` reads it (nullptr
// when the canvas has none, or its camera is gone); `SetEventCamera` stores it, adding the
// component when it is missing. The interface ray-cast of this engine works in screen space
// and does not read it; world-space facing components do.
//
// Data name "CanvasEventCamera" with field "worldCamera" (an object with a Camera).
#pragma once

#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace eng {

class CanvasEventCamera : public Component {
  public:
    Ref<Camera> worldCamera;
};

/// The event camera of `canvas`, or nullptr (no canvas, no camera set, or the camera is gone).
Camera* GetEventCamera(const Canvas* canvas);
/// Sets the event camera of `canvas` (no effect for a null canvas).
void SetEventCamera(Canvas* canvas, Camera* camera);

}  // namespace eng
