// Saves a screenshot when the keyboard key F12 is released (P pauses the game:
// board/device_controls.h).
//
// On release, `ScreenShot` names the picture "Shot_<yyMMdd_HHmmss>.png" after the local date and
// time (24-hour clock, so pictures taken twelve hours apart never share a name), logs the
// absolute path of the "ScreenShots" folder ("fullPath: ..."), creates the folder when it is
// missing ("CreateDirectory() fullPath: ..."), and asks the engine to capture the next drawn
// frame at `superSize` times the screen resolution ("ScreenShot filePath: ScreenShots/...").
// The folder lives in the per-user data folder, never beside the installed game. A second
// picture within the same second gets a "_2" suffix rather than replacing the first (see
// eng::ScreenCapture). A refused capture is reported by the engine's error line and nothing
// else happens.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "engine/core/component.h"

class ScreenShot : public eng::Behaviour {
  public:
    static constexpr const char* ScreenShots = "ScreenShots";

    // Designer field (scene data).
    int superSize = 1;

    void Update() override;

    /// Runs the save steps now; returns the absolute path the picture will be written to, or
    /// nullopt when the capture was refused.
    std::optional<std::string> TakeScreenshot();

    /// "Shot_260131_173005.png" for 31 January 2026, 17:30:05.
    static std::string FileNameFor(const std::tm& localTime);
};
