/*
 * Keeps track of the living cameras, picks the one in use and converts between screen pixels and
 * world units. A camera joins a shared list when constructed and leaves it when destroyed, so the
 * look-up goes through them in construction order. Both conversions scale by the same visible
 * width and height, so for one camera position each undoes the other up to rounding.
 */
#include "engine/core/camera.h"

#include <algorithm>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"

namespace eng {

namespace {
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> c;
    return c;
}
}  // namespace

Camera::Camera() {
    Cameras().push_back(this);
}
Camera::~Camera() {
    auto& c = Cameras();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

Camera* Camera::main() {
    Camera* any = nullptr;
    for (Camera* c : Cameras()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->CompareTag("MainCamera")) return c;
        if (!any) any = c;
    }
    return any;
}

float Camera::pixelWidth() const {
    // At least 1, so a screen of size 0 never leads to a division by zero.
    return static_cast<float>(std::max(1, Screen::width()));
}
float Camera::pixelHeight() const {
    return static_cast<float>(std::max(1, Screen::height()));
}
float Camera::aspect() const {
    return pixelWidth() / pixelHeight();
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    return ScreenToWorldPoint(s, transform()->position());
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const {
    return WorldToScreenPoint(p, transform()->position());
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s, Vector3 c) const {
    float h = orthographicSize * 2, w = h * aspect();
    // With size 5 on an 800 x 400 screen, h is 10 and w is 20: pixel x 600 gives (0.75 - 0.5) *
    // 20, 5 units right of the centre.
    return {c.x + (s.x / pixelWidth() - 0.5f) * w, c.y + (s.y / pixelHeight() - 0.5f) * h,
            c.z + s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p, Vector3 c) const {
    float h = orthographicSize * 2, w = h * aspect();
    return {((p.x - c.x) / w + 0.5f) * pixelWidth(), ((p.y - c.y) / h + 0.5f) * pixelHeight(),
            p.z - c.z};
}

}  // namespace eng
