/*
 * Passes movement vectors to the static event and leaves setup to the singleton base.
 */
#include "input/input_handler.h"

void InputHandler::HandleMovement(eng::Vector2 movement) {
    if (moveAction.count() == 0) return;
    moveAction.Invoke(movement);
}

void InputHandler::Init() {
    SingletonMono<InputHandler>::Init();
}
