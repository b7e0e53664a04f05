/*
 * Freezes the game behind a fading overlay and hands control back through one closing step. Show
 * fills in the toggles from the stored settings, activates the object, starts the fade and then
 * stops the board and the time scale. OnClose undoes this, either directly from a button that
 * starts another game or as the last act of the fade-out. The flag holdsTime_ tells OnDestroy
 * whether there is still a freeze to undo.
 */
#include "ui/game_pause_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "ui/board_control.h"
#include "ui/daily_board.h"
#include "ui/data_save_manager.h"

namespace {
/// Fraction of a fade after `timer` of `length` seconds; a fade of no length is complete.
float FadeRatio(float timer, float length) {
    // Without the length test, a duration of 0 would divide 0 by 0 on the first pass and give an
    // opacity that is not a number.
    return length > 0 ? std::clamp(timer / length, 0.0f, 1.0f) : 1.0f;
}
}  // namespace

void GamePausePanel::Init() {
    SingletonMono<GamePausePanel>::Init();
    if (!activating_) gameObject()->SetActive(false);
}

void GamePausePanel::SetAlpha(float a) {
    if (eng::CanvasGroup* g = canvasGroup.get()) g->alpha = a;
}

void GamePausePanel::ShowStoredChoices() {
    // The toggles show the stored switches without storing them again: opening the panel
    // never changes a switch.
    if (eng::Toggle* t = musicToggle.get()) t->SetIsOnWithoutNotify(DataSaveManager::IsMusicOn());
    if (eng::Toggle* t = sfxToggle.get()) t->SetIsOnWithoutNotify(DataSaveManager::IsSfxOn());
    AimGuideStyle style = DataSaveManager::GetAimGuide();
    if (eng::Toggle* t = aimGuideToggle.get())
        t->SetIsOnWithoutNotify(style == AimGuideStyle::Bounce);
    ShowAimGuideValue(style);
}

void GamePausePanel::Show() {
    ShowStoredChoices();
    if (eng::GameObject* b = bestGameButton.get()) b->SetActive(BoardControl::HasBestGame());
    if (eng::GameObject* l = replayLabel.get()) l->SetActive(BoardControl::Watching());
    activating_ = true;
    gameObject()->SetActive(true);
    activating_ = false;
    // A fade-out left over from Continue would end by calling OnClose and shut the panel just
    // reopened, so it must be stopped before the new fade starts.
    StopAllCoroutines();
    StartCoroutine(CoFadeIn());
    BoardControl::SetIsGamePause(true);
    eng::Time::SetTimeScale(0);
    holdsTime_ = true;
    eng::PlayerPrefs::Save();  // a paused game may be left for good
}

eng::Coroutine GamePausePanel::CoFadeIn() {
    float timer = 0;
    // With a duration of 0.5 and frames of 0.2 s the opacity goes 0, 0.4, 0.8; the timer then
    // reads 0.6 and the loop ends, so the exact 1 is set after it. A duration of 0 still makes one
    // pass, already at full opacity.
    while (timer <= duration) {
        SetAlpha(std::lerp(0.0f, 1.0f, FadeRatio(timer, duration)));
        co_await eng::WaitForNextFrame{};
        timer += eng::Time::unscaledDeltaTime();
    }
    SetAlpha(1);
}

eng::Coroutine GamePausePanel::CoFadeOut(std::function<void()> postAction) {
    float timer = 0;
    while (timer <= duration) {
        SetAlpha(std::lerp(1.0f, 0.0f, FadeRatio(timer, duration)));
        co_await eng::WaitForNextFrame{};
        timer += eng::Time::unscaledDeltaTime();
    }
    // With the same numbers the loop's last opacity is about 0.2, so 0 is set here before the
    // action runs.
    SetAlpha(0);
    // The post action usually deactivates this panel, which stops this very sequence; the
    // engine frees it only after it has returned, and nothing follows the call.
    if (postAction) postAction();
}

void GamePausePanel::OnMusicToggleClick() {
    if (eng::Toggle* t = musicToggle.get()) DataSaveManager::SetIsMusicOn(t->isOn);
}

void GamePausePanel::OnSfxToggleClick() {
    if (eng::Toggle* t = sfxToggle.get()) DataSaveManager::SetIsSfxOn(t->isOn);
}

void GamePausePanel::OnAimGuideToggleClick() {
    eng::Toggle* t = aimGuideToggle.get();
    if (!t) return;
    AimGuideStyle style = t->isOn ? AimGuideStyle::Bounce : AimGuideStyle::Classic;
    DataSaveManager::SetAimGuide(style);
    // The value labels do not follow the toggle by themselves, so a flip has to switch them here.
    ShowAimGuideValue(style);
}

void GamePausePanel::ShowAimGuideValue(AimGuideStyle style) {
    if (eng::GameObject* l = aimGuideClassicLabel.get())
        l->SetActive(style == AimGuideStyle::Classic);
    if (eng::GameObject* l = aimGuideBounceLabel.get())
        l->SetActive(style == AimGuideStyle::Bounce);
}

void GamePausePanel::OnRestartButtonClick() {
    // Closing comes first because OnClose clears the board's pause: run after Restart, it would
    // also clear a pause set there for the new game.
    OnClose();
    DailyBoard::End();
    BoardControl::Restart(true);
}

void GamePausePanel::OnDailyButtonClick() {
    OnClose();
    DailyBoard::StartToday();
}

void GamePausePanel::OnBestGameButtonClick() {
    OnClose();
    BoardControl::WatchBestGame();
}

void GamePausePanel::OnContinueButtonClick() {
    // Deliberately not exclusive: a second press starts a second fade-out, and the first one
    // to end closes the panel, which stops the other.
    StartCoroutine(CoFadeOut([this] { OnClose(); }));
}

void GamePausePanel::OnClose() {
    gameObject()->SetActive(false);
    // The scale goes back to a fixed 1; Show keeps no record of the one it replaced.
    eng::Time::SetTimeScale(1);
    holdsTime_ = false;
    BoardControl::SetIsGamePause(false);
}

void GamePausePanel::OnDestroy() {
    // The test keeps the destruction of a closed panel from changing the current time scale.
    if (holdsTime_) eng::Time::SetTimeScale(1);
    holdsTime_ = false;
}

BB_REGISTER_TYPES(RegisterGamePausePanel) {
    eng::Registry::Component<GamePausePanel>("GamePausePanel")
        .Field("canvasGroup", &GamePausePanel::canvasGroup)
        .Field("duration", &GamePausePanel::duration, eng::InRange(0, 60))
        .Field("musicToggle", &GamePausePanel::musicToggle)
        .Field("sfxToggle", &GamePausePanel::sfxToggle)
        .Field("aimGuideToggle", &GamePausePanel::aimGuideToggle)
        .Field("aimGuideClassicLabel", &GamePausePanel::aimGuideClassicLabel)
        .Field("aimGuideBounceLabel", &GamePausePanel::aimGuideBounceLabel)
        .Field("bestGameButton", &GamePausePanel::bestGameButton)
        .Field("replayLabel", &GamePausePanel::replayLabel)
        .Method("Show", &GamePausePanel::Show)
        .Method("OnMusicToggleClick", &GamePausePanel::OnMusicToggleClick)
        .Method("OnSfxToggleClick", &GamePausePanel::OnSfxToggleClick)
        .Method("OnAimGuideToggleClick", &GamePausePanel::OnAimGuideToggleClick)
        .Method("OnRestartButtonClick", &GamePausePanel::OnRestartButtonClick)
        .Method("OnDailyButtonClick", &GamePausePanel::OnDailyButtonClick)
        .Method("OnBestGameButtonClick", &GamePausePanel::OnBestGameButtonClick)
        .Method("OnContinueButtonClick", &GamePausePanel::OnContinueButtonClick)
        .Method("OnClose", &GamePausePanel::OnClose);
}
