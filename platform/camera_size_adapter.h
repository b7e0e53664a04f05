// Fits the orthographic camera on the same object to the device's screen.
//
// `CameraSizeAdapter` sets the camera's orthographic size so that every phone shows the same
// world width as the reference screen (`ScreenWidth` x `ScreenHeight` pixels) shows at
// orthographic size `targetSize`; taller screens show more height:
//   size = targetSize * ScreenWidth / ScreenHeight * screen height / screen width
// evaluated left to right in float. A screen wider than the reference's shape (a desktop
// window, a tablet) would lose the board's bottom and top that way, so it keeps the reference
// height instead (size = targetSize): the reference view then sits whole in a centred column,
// with more world at the sides, which is where the interface canvas letterboxes too.
//
// The size is set when the component is created and again whenever the screen's size changes
// (a window resized or turned), checked each frame before and after the updates. Without a
// camera on the object, or with a zero or negative reference or screen dimension (or a
// non-positive target size), it logs an error and leaves the camera as it is.
#pragma once

#include "engine/core/component.h"

class CameraSizeAdapter : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    int ScreenWidth = 1080;
    int ScreenHeight = 1920;
    float targetSize = 8;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    /// The orthographic size for a `screenWidth` x `screenHeight` pixel screen, or a
    /// non-positive value when an input is unusable.
    float FittedSize(int screenWidth, int screenHeight) const;

  private:
    /// Fits the camera when the screen size differs from the last one fitted.
    void Refit();
    int fittedWidth_ = -1, fittedHeight_ = -1;
};
