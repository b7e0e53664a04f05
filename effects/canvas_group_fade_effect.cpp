/*
 * Shows and hides a panel by pairing its object's active state with a coroutine that writes the
 * group's opacity every frame. The public calls first stop the running fade, so two fades never
 * write the opacity at the same time.
 */
#include "effects/canvas_group_fade_effect.h"

#include <algorithm>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

void CanvasGroupFadeEffect::Awake() {
    canvasGroup = GetComponent<eng::CanvasGroup>();
    if (!activating_) gameObject()->SetActive(false);
}

void CanvasGroupFadeEffect::FadeIn() {
    StopAllCoroutines();
    activating_ = true;
    // Activation comes before StartCoroutine because the sequence needs an active object, and
    // because a first Awake fetches `canvasGroup`, which the fade then writes to. The flag must
    // already be set when Awake runs.
    gameObject()->SetActive(true);
    activating_ = false;
    StartCoroutine(CoFadeIn());
}

void CanvasGroupFadeEffect::FadeOut() {
    StopAllCoroutines();
    StartCoroutine(CoFadeOut());
}

void CanvasGroupFadeEffect::Hide() {
    StopAllCoroutines();
    SetAlpha(0);
    gameObject()->SetActive(false);
}

void CanvasGroupFadeEffect::SetAlpha(float a) {
    // Without a group the fades still run their time and still deactivate the object; only the
    // opacity write is skipped.
    if (eng::CanvasGroup* g = canvasGroup.get()) g->alpha = a;
}

eng::Coroutine CanvasGroupFadeEffect::CoFadeIn() {
    SetAlpha(0);
    float timer = 0;
    for (;;) {
        // Tested before the division below, so a duration of 0 ends at once at full opacity. With
        // 0.5 and frames of 0.1 s the opacity goes 0, 0.2, 0.4 and so on.
        if (timer >= fadeInDuration) {
            SetAlpha(1);
            co_return;
        }
        SetAlpha(std::clamp(timer / fadeInDuration, 0.0f, 1.0f));
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
}

eng::Coroutine CanvasGroupFadeEffect::CoFadeOut() {
    float timer = 0;
    for (;;) {
        if (timer >= fadeOutDuration) {
            SetAlpha(0);
            // Deactivating stops this very sequence; the engine frees it after it returns.
            gameObject()->SetActive(false);
            co_return;
        }
        SetAlpha(std::clamp(1.0f - timer / fadeOutDuration, 0.0f, 1.0f));
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
}

BB_REGISTER_TYPES(RegisterCanvasGroupFadeEffect) {
    eng::Registry::Component<CanvasGroupFadeEffect>("CanvasGroupFadeEffect")
        .Field("fadeInDuration", &CanvasGroupFadeEffect::fadeInDuration, eng::Positive())
        .Field("fadeOutDuration", &CanvasGroupFadeEffect::fadeOutDuration, eng::Positive())
        .Method("FadeIn", &CanvasGroupFadeEffect::FadeIn)
        .Method("FadeOut", &CanvasGroupFadeEffect::FadeOut)
        .Method("Hide", &CanvasGroupFadeEffect::Hide);
}
