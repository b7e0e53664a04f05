// Registers the core toolkit's component types and the engine's own basic components.
#include "core/global_manager.h"
#include "core/timer_manager.h"
#include "engine/assets/data.h"
#include "engine/core/camera.h"

// The quoted strings are the names the registry receives. Of the Camera fields only
// orthographicSize carries a constraint, eng::Positive().
BB_REGISTER_TYPES(RegisterCoreTypes) {
    eng::Registry::Component<eng::Camera>("Camera")
        .Field("orthographic", &eng::Camera::orthographic)
        .Field("orthographicSize", &eng::Camera::orthographicSize, eng::Positive())
        .Field("backgroundColor", &eng::Camera::backgroundColor)
        .Field("depth", &eng::Camera::depth);
    // Neither manager passes any field to the registry here, only its type and name.
    eng::Registry::Component<GlobalManager>("GlobalManager");
    eng::Registry::Component<TimerManager>("TimerManager");
}
