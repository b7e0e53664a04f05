/*
 * Keeps a canvas's camera in a holder component on the canvas's own object, so lookups go through
 * that object and both functions accept a null canvas; the registration gives the holder its data
 * name.
 */
#include "engine/ui/canvas_event_camera.h"

#include "engine/assets/data.h"
#include "engine/core/game_object.h"

namespace eng {

Camera* GetEventCamera(const Canvas* canvas) {
    if (!canvas || !canvas->gameObject()) return nullptr;
    auto* holder = canvas->gameObject()->GetComponent<CanvasEventCamera>();
    return holder ? holder->worldCamera.get() : nullptr;
}

void SetEventCamera(Canvas* canvas, Camera* camera) {
    if (!canvas || !canvas->gameObject()) return;
    auto* holder = canvas->gameObject()->GetComponent<CanvasEventCamera>();
    // Added even when `camera` is null, so clearing an unset camera leaves an empty holder.
    if (!holder) holder = canvas->gameObject()->AddComponent<CanvasEventCamera>();
    holder->worldCamera = camera;
}

BB_REGISTER_TYPES(RegisterCanvasEventCamera) {
    Registry::Component<CanvasEventCamera>("CanvasEventCamera")
        .Field("worldCamera", &CanvasEventCamera::worldCamera);
}

}  // namespace eng
