#include "board/device_controls.h"

#include <cmath>

#include "board/board_input.h"
#include "board/brick_manager.h"
#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "ui/board_control.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"
#include "ui/settings_panel.h"

namespace {

bool AnyDown(std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (eng::Input::GetKeyDown(k)) return true;
    return false;
}

bool AnyHeld(std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (eng::Input::GetKey(k)) return true;
    return false;
}

bool Shown(const eng::Component* panel) {
    return panel && panel->gameObject()->activeSelf();
}

/// Esc, P, Start: the pause panel's button, or its Resume when it is open; over the settings
/// panel, its Back (to the panel it was opened from, the game still paused).
void TogglePause() {
    if (SettingsPanel* settings = SettingsPanel::Instance(); Shown(settings)) {
        settings->OnBackButtonClick();
        return;
    }
    if (Shown(GameOverPanel::Instance())) return;
    GamePausePanel* pause = GamePausePanel::Instance();
    if (!pause) return;
    if (Shown(pause))
        pause->OnContinueButtonClick();
    else
        pause->Show();
}

}  // namespace

void DeviceControls::Update() {
    if (AnyDown({"escape", "p", "pad start"})) {
        TogglePause();
        carry_ = 0;
        return;
    }
    BrickManager* board = BrickManager::Instance();
    if (!board || board->IsGamePause()) {
        carry_ = 0;
        return;
    }
    if (AnyDown({"h", "pad rightshoulder"})) BoardControl::HurryShot();
    if (AnyDown({"r", "pad b"})) BoardControl::RecallBalls();
    if (!board->CanFire()) {
        carry_ = 0;
        return;
    }

    // Turning: a turn key's press turns one step at once; held on, it turns at
    // `turnDegreesPerSecond` from the next frame; the stick turns at its deflection's speed.
    const float step = BrickManager::kAimStepDegrees;
    const bool leftDown = AnyDown({"left", "a", "pad dpleft"});
    const bool rightDown = AnyDown({"right", "d", "pad dpright"});
    float rate = 0;  // degrees a second, positive to the left
    if (!leftDown && AnyHeld({"left", "a", "pad dpleft"})) rate += turnDegreesPerSecond;
    if (!rightDown && AnyHeld({"right", "d", "pad dpright"})) rate -= turnDegreesPerSecond;
    const float x = eng::Input::GetPadAxis("leftx");
    if (std::fabs(x) > stickDeadZone && stickDeadZone < 1) {
        const float depth = (std::fabs(x) - stickDeadZone) / (1 - stickDeadZone);
        rate += (x < 0 ? 2 : -2) * turnDegreesPerSecond * depth;
    }
    int steps = (leftDown ? 1 : 0) - (rightDown ? 1 : 0);
    if (rate == 0) {
        carry_ = 0;
    } else {
        carry_ += rate * eng::Time::unscaledDeltaTime() / step;
        const int owed = static_cast<int>(carry_);
        carry_ -= static_cast<float>(owed);
        steps += owed;
    }
    if (steps != 0) board->TurnAim(steps);

    if (AnyDown({"space", "pad a"})) {
        if (board->AimShown())
            board->FireAim();
        else
            board->KeepAim();
    }
}

BB_REGISTER_TYPES(RegisterDeviceControls) {
    eng::Registry::Component<DeviceControls>("DeviceControls")
        .Field("turnDegreesPerSecond", &DeviceControls::turnDegreesPerSecond, eng::InRange(1, 720))
        .Field("stickDeadZone", &DeviceControls::stickDeadZone, eng::InRange(0, 0.95));
}
