#include "ui/tutorial_panel.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "ui/board_panel_hooks.h"
#include "ui/data_save_manager.h"

namespace {
/// The board's tutorial hook while a tutorial panel is registered (a distinct type, so the
/// panel can tell its own hook from one installed over it).
struct ShowTutorialHook {
    void operator()() const {
        if (TutorialPanel* panel = TutorialPanel::Instance()) panel->Show();
    }
};

/// Fraction of a fade after `timer` of `length` seconds; a fade of no length is complete.
float FadeRatio(float timer, float length) {
    return length > 0 ? std::clamp(timer / length, 0.0f, 1.0f) : 1.0f;
}
}  // namespace

void TutorialPanel::Init() {
    SingletonMono<TutorialPanel>::Init();
    if (!activating_) gameObject()->SetActive(false);
    // A hook installed by someone else (a test or tool taking over this step) is left alone.
    std::function<void()>& hook = BoardPanelHooks::showTutorialPanel;
    if (Instance() == this && (!hook || hook.target<ShowTutorialHook>())) hook = ShowTutorialHook{};
}

void TutorialPanel::OnDestroy() {
    TutorialPanel* registered = Instance();
    if ((registered == this || !registered) &&
        BoardPanelHooks::showTutorialPanel.target<ShowTutorialHook>())
        BoardPanelHooks::showTutorialPanel = nullptr;
}

void TutorialPanel::SetAlpha(float a) {
    if (eng::CanvasGroup* g = canvasGroup.get()) g->alpha = a;
}

void TutorialPanel::Show() {
    activating_ = true;
    gameObject()->SetActive(true);
    activating_ = false;
    // The hint of the aiming in use (the stored "AimMode").
    const bool tap = DataSaveManager::IsTapAiming();
    if (eng::GameObject* g = dragHint.get(); g && tapHint) g->SetActive(!tap);
    if (eng::GameObject* g = tapHint.get(); g && dragHint) g->SetActive(tap);
    StopAllCoroutines();
    StartCoroutine(CoShowTutorial());
}

eng::Coroutine TutorialPanel::CoShowTutorial() {
    float timer = 0;
    while (timer <= fadeDuration) {
        SetAlpha(std::lerp(0.0f, 1.0f, FadeRatio(timer, fadeDuration)));
        co_await eng::WaitForNextFrame{};
        timer += eng::Time::deltaTime();
    }
    SetAlpha(1);
    co_await eng::WaitForSeconds{duration};
    // The fade-out counts the same timer back down from just above `fadeDuration`.
    while (timer >= 0) {
        SetAlpha(std::lerp(0.0f, 1.0f, FadeRatio(timer, fadeDuration)));
        co_await eng::WaitForNextFrame{};
        timer -= eng::Time::deltaTime();
    }
    SetAlpha(0);
    // Deactivating stops this very sequence; the engine frees it after it returns.
    gameObject()->SetActive(false);
}

BB_REGISTER_TYPES(RegisterTutorialPanel) {
    eng::Registry::Component<TutorialPanel>("TutorialPanel")
        .Field("canvasGroup", &TutorialPanel::canvasGroup)
        .Field("fadeDuration", &TutorialPanel::fadeDuration, eng::InRange(0, 60))
        .Field("duration", &TutorialPanel::duration, eng::InRange(0, 60))
        .Field("dragHint", &TutorialPanel::dragHint)
        .Field("tapHint", &TutorialPanel::tapHint)
        .Method("Show", &TutorialPanel::Show);
}
