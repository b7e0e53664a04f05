// Fits the orthographic camera on the same object to the device's screen.
//
// When created, `CameraSizeAdapter` sets the camera's orthographic size so that every screen
// shows the same world width as the reference screen (`ScreenWidth` x `ScreenHeight` pixels)
// shows at orthographic size `targetSize`; taller screens show more height, wider ones less:
//   size = targetSize * ScreenWidth / ScreenHeight * screen height / screen width
// evaluated left to right in float. The size is set once; a later change of screen size is not
// followed. Without a camera on the object, or with a zero or negative reference or screen
// dimension (or a non-positive target size), it logs an error and leaves the camera as it is.
#pragma once

#include "engine/component.h"

class CameraSizeAdapter : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    int ScreenWidth = 1080;
    int ScreenHeight = 1920;
    float targetSize = 8;

    void Awake() override;

    /// The orthographic size for a `screenWidth` x `screenHeight` pixel screen, or a
    /// non-positive value when an input is unusable.
    float FittedSize(int screenWidth, int screenHeight) const;
};
