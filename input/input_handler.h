// The movement relay: input widgets report a 2D movement vector (length at most 1) and every
// subscriber of the static `moveAction` receives it.
//
// `moveAction` is static: subscribers need no relay object in the scene, and the event outlives
// scenes, so a subscriber must unsubscribe (by its token) before it goes. Subscribing and
// unsubscribing are safe from any thread (the handler list is replaced by atomic
// compare-and-swap); raising the event is main-thread, and handlers run synchronously in
// subscription order.
#pragma once

#include "core/singleton.h"
#include "engine/core/event.h"
#include "engine/core/math.h"

class InputHandler : public SingletonMono<InputHandler> {
  public:
    /// Raised with every movement vector reported through `HandleMovement`.
    static inline eng::MulticastEvent<eng::Vector2> moveAction;

    /// Raises `moveAction` with `movement` when it has handlers; otherwise does nothing.
    static void HandleMovement(eng::Vector2 movement);

    void Init() override;
};
