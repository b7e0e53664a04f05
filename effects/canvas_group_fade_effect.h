// Fades an interface panel in and out through its group opacity.
//
// When created, the component takes the CanvasGroup of its own object and deactivates that
// object, so the panel starts hidden. `FadeIn` activates the object and raises the opacity
// linearly from 0 to 1 over `fadeInDuration`; `FadeOut` lowers it from 1 (whatever the current
// opacity) to 0 over `fadeOutDuration` and then deactivates the object; `Hide` does both at
// once. Each call abandons the fade that is running. Fades advance by the scaled frame time (they
// stand still at time scale 0). `FadeOut` needs the object to be active, since a sequence cannot
// run on an inactive one.
#pragma once

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class CanvasGroupFadeEffect : public eng::Behaviour {
  public:
    float fadeInDuration = 0.5f;
    float fadeOutDuration = 0.5f;
    eng::Ref<eng::CanvasGroup> canvasGroup;

    void Awake() override;
    /// Stops running fades, activates the object and fades in from opacity 0.
    void FadeIn();
    /// Stops running fades and fades out from opacity 1, then deactivates the object.
    void FadeOut();
    /// Stops running fades and hides the panel at once: opacity 0, object deactivated.
    void Hide();

    eng::Coroutine CoFadeIn();
    eng::Coroutine CoFadeOut();

  private:
    void SetAlpha(float a);
    // Set while FadeIn activates an object that was inactive since it was built, so that the
    // Awake this triggers does not hide it again.
    bool activating_ = false;
};
