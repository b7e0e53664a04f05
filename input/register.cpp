// Registers the input kit's components for the data loader.
#include "engine/assets/data.h"
#include "input/input_handler.h"
#include "input/input_showcase.h"
#include "input/joystick_controller.h"
#include "input/simple_joystick_controller.h"

// Field names given here are the keys data files use, so renaming one breaks the files that set
// it. A checked field adds a range rule.
BB_REGISTER_TYPES(RegisterInputTypes) {
    eng::Registry::Component<InputHandler>("InputHandler");
    // The movement range must be positive because it divides the pointer's travel: at 50, a travel
    // of 25 reports 0.5. Held state, resting place and press point are left out since they are set
    // at run time.
    eng::Registry::Component<JoystickController>("JoystickController")
        .Field("imageAlpha", &JoystickController::imageAlpha, eng::InRange(0, 1))
        .Field("images", &JoystickController::images)
        .Field("circle", &JoystickController::circle)
        .Field("thumb", &JoystickController::thumb)
        .Field("view", &JoystickController::view)
        .Field("m_MovementRange", &JoystickController::m_MovementRange, eng::Positive())
        .Field("isActive", &JoystickController::isActive);
    // `touchPresent` and `movementVector` have no keys, so data can't preset a touch.
    eng::Registry::Component<SimpleJoystickController>("SimpleJoystickController")
        .Field("joystickArea", &SimpleJoystickController::joystickArea)
        .Field("scrollRect", &SimpleJoystickController::scrollRect)
        .Field("TouchEvent", &SimpleJoystickController::TouchEvent)
        .Field("TouchStateEvent", &SimpleJoystickController::TouchStateEvent)
        .Method("DragBegin", &SimpleJoystickController::DragBegin)
        .Method("DragEnd", &SimpleJoystickController::DragEnd);
    eng::Registry::Component<ShowcaseMarker>("ShowcaseMarker")
        .Field("speed", &ShowcaseMarker::speed, eng::NonNegative())
        .Field("bounds", &ShowcaseMarker::bounds)
        .Field("simpleStick", &ShowcaseMarker::simpleStick)
        .Field("readout", &ShowcaseMarker::readout);
    // Only `thickness` carries a range check; `halfExtents` is accepted as read.
    eng::Registry::Component<ShowcaseArena>("ShowcaseArena")
        .Field("halfExtents", &ShowcaseArena::halfExtents)
        .Field("thickness", &ShowcaseArena::thickness, eng::Positive());
}
