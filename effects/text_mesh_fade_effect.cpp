/*
 * Fades a label by writing its alpha from one of two coroutines. Each public call stops the
 * running fade before starting its own, so the two never write the alpha against each other. The
 * label's enabled state doubles as the record of whether it is shown, which FadeIn checks and the
 * end of a fade-out clears.
 */
#include "effects/text_mesh_fade_effect.h"

#include <algorithm>

#include "engine/assets/data.h"
#include "engine/core/time.h"

void TextMeshFadeEffect::FadeIn() {
    eng::TextMesh* label = textMesh.get();
    // A rendered label is left alone, even mid fade-out: that fade completes and hides it.
    if (!label || label->enabled()) return;
    StopAllCoroutines();
    label->SetEnabled(true);
    StartCoroutine(CoFadeIn());
}

void TextMeshFadeEffect::FadeOut() {
    if (!textMesh) return;
    StopAllCoroutines();
    StartCoroutine(CoFadeOut());
}

void TextMeshFadeEffect::SetAlpha(float a) {
    // A label that has gone away is skipped, so a running fade simply counts on to its end.
    if (eng::TextMesh* label = textMesh.get()) label->color.a = a;
}

eng::Coroutine TextMeshFadeEffect::CoFadeIn() {
    SetAlpha(0);
    float timer = 0;
    for (;;) {
        // Tested before the division, so a duration of 0 goes straight to full alpha.
        if (timer >= fadeInDuration) {
            SetAlpha(1);
            co_return;
        }
        SetAlpha(std::clamp(timer / fadeInDuration, 0.0f, 1.0f));
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
}

eng::Coroutine TextMeshFadeEffect::CoFadeOut() {
    float timer = 0;
    for (;;) {
        if (timer >= fadeOutDuration) {
            SetAlpha(0);
            if (eng::TextMesh* label = textMesh.get()) label->SetEnabled(false);
            co_return;
        }
        // With a duration of 0.5, a timer of 0.125 gives an alpha of 0.75.
        SetAlpha(std::clamp(1.0f - timer / fadeOutDuration, 0.0f, 1.0f));
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
}

BB_REGISTER_TYPES(RegisterTextMeshFadeEffect) {
    eng::Registry::Component<TextMeshFadeEffect>("TextMeshFadeEffect")
        .Field("fadeInDuration", &TextMeshFadeEffect::fadeInDuration, eng::Positive())
        .Field("fadeOutDuration", &TextMeshFadeEffect::fadeOutDuration, eng::Positive())
        .Field("textMesh", &TextMeshFadeEffect::textMesh)
        .Method("FadeIn", &TextMeshFadeEffect::FadeIn)
        .Method("FadeOut", &TextMeshFadeEffect::FadeOut);
}
