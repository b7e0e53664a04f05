#include "input/simple_joystick_controller.h"

#include "engine/core/game_object.h"

eng::ScrollRect* SimpleJoystickController::Area() const {
    if (eng::ScrollRect* s = scrollRect.get()) return s;
    return GetComponent<eng::ScrollRect>();
}

void SimpleJoystickController::OnEnable() {
    eng::ScrollRect* area = Area();
    if (!area || subscribed_.get() == area) return;
    subscribed_ = area;
    // Listeners test the stick's liveness: the area may outlive it.
    eng::Ref<SimpleJoystickController> self(this);
    area->onBeginDrag.AddListener([self] {
        if (SimpleJoystickController* s = self.get(); s && s->isActiveAndEnabled()) s->DragBegin();
    });
    area->onEndDrag.AddListener([self] {
        if (SimpleJoystickController* s = self.get(); s && s->isActiveAndEnabled()) s->DragEnd();
    });
    area->onValueChanged.AddListener([self](eng::Vector2 v) {
        if (SimpleJoystickController* s = self.get(); s && s->isActiveAndEnabled())
            s->OnValueChanged(v);
    });
}

void SimpleJoystickController::OnDisable() {
    // The listeners stay on the area but do nothing while the stick is disabled; a touch in
    // progress ends here, since its end will not be heard.
    if (touchPresent) DragEnd();
}

void SimpleJoystickController::DragBegin() {
    touchPresent = true;
    TouchStateEvent.Invoke(true);
}

void SimpleJoystickController::DragEnd() {
    touchPresent = false;
    if (eng::RectTransform* a = joystickArea.get()) a->SetAnchoredPosition({0, 0});
    movementVector = {0, 0};
    TouchStateEvent.Invoke(false);
}

void SimpleJoystickController::OnValueChanged(eng::Vector2 value) {
    if (!touchPresent) return;
    movementVector = {2 * (0.5f - value.x), 2 * (0.5f - value.y)};
    TouchEvent.Invoke(movementVector);
}
