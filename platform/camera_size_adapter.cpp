/*
 * Keeps the camera's orthographic size matched to the current screen. The three frame callbacks
 * all lead to `Refit`, which returns at once unless the screen differs from the last size tried.
 * `FittedSize` does the arithmetic and changes no state. The remembered size starts at -1 x -1, so
 * the first call goes through.
 */
#include "platform/camera_size_adapter.h"

#include <cmath>
#include <string>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"

float CameraSizeAdapter::FittedSize(int screenWidth, int screenHeight) const {
    // The negated comparison also catches a target size that is not a number, and `isfinite`
    // catches infinity.
    if (ScreenWidth <= 0 || ScreenHeight <= 0 || screenWidth <= 0 || screenHeight <= 0 ||
        !(targetSize > 0) || !std::isfinite(targetSize))
        return 0;
    // Wider than the reference: compared as products, so the reference shape itself and
    // every taller one take the width-matching formula unchanged.
    if (static_cast<double>(screenWidth) * ScreenHeight >
        static_cast<double>(screenHeight) * ScreenWidth)
        return targetSize;
    // With the default 1080x1920 at size 8, a 1080x2400 screen gives 8 * 1080 / 1920 = 4.5, then
    // 4.5 * 2400 / 1080 = 10. Both views are 9 units wide.
    return targetSize * static_cast<float>(ScreenWidth) / static_cast<float>(ScreenHeight) *
           static_cast<float>(screenHeight) / static_cast<float>(screenWidth);
}

void CameraSizeAdapter::Awake() {
    Refit();
}

void CameraSizeAdapter::Update() {
    Refit();
}

void CameraSizeAdapter::LateUpdate() {
    Refit();
}

void CameraSizeAdapter::Refit() {
    const int w = eng::Screen::width(), h = eng::Screen::height();
    // Only the screen size is compared, so a changed `targetSize` or a camera added later takes
    // effect at the next size change.
    if (w == fittedWidth_ && h == fittedHeight_) return;
    // Tried once per screen size, so a failure is logged once, not every frame.
    fittedWidth_ = w;
    fittedHeight_ = h;
    eng::Camera* cam = GetComponent<eng::Camera>();
    if (!cam) {
        eng::Debug::LogError("CameraSizeAdapter: no camera on " + gameObject()->name());
        return;
    }
    const float size = FittedSize(w, h);
    if (!(size > 0)) {
        eng::Debug::LogError("CameraSizeAdapter: cannot fit the camera (reference " +
                             std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) +
                             ", target size " + std::to_string(targetSize) + ", screen " +
                             std::to_string(w) + "x" + std::to_string(h) + ")");
        return;
    }
    cam->orthographicSize = size;
}

BB_REGISTER_TYPES(RegisterCameraSizeAdapter) {
    eng::Registry::Component<CameraSizeAdapter>("CameraSizeAdapter")
        .Field("ScreenWidth", &CameraSizeAdapter::ScreenWidth, eng::Positive())
        .Field("ScreenHeight", &CameraSizeAdapter::ScreenHeight, eng::Positive())
        .Field("targetSize", &CameraSizeAdapter::targetSize, eng::Positive());
}
