// Fades a world-space text label in and out and switches its rendering around the fade.
//
// `FadeIn` does nothing at all while the label is rendered (even while it is fading out);
// otherwise it switches rendering on and raises the label's alpha linearly from 0 to 1 over
// `fadeInDuration`. `FadeOut` lowers the alpha from 1 to 0 over `fadeOutDuration` and then
// switches rendering off. Each start abandons the running fade. Fades advance by the scaled
// frame time. Without a label both calls do nothing.
#pragma once

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/render/render.h"

class TextMeshFadeEffect : public eng::Behaviour {
  public:
    float fadeInDuration = 0.5f;
    float fadeOutDuration = 0.5f;
    eng::Ref<eng::TextMesh> textMesh;

    /// When the label is not rendered: stops running fades, renders it and fades in from 0.
    void FadeIn();
    /// Stops running fades and fades out from alpha 1, then stops rendering the label.
    void FadeOut();

    eng::Coroutine CoFadeIn();
    eng::Coroutine CoFadeOut();

  private:
    void SetAlpha(float a);
};
