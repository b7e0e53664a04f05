/*
 * Turns the release of F12 into a capture request: the local time gives the file name, the folder
 * is made if needed, and the engine's answer decides what is logged and returned.
 */
#include "platform/screen_shot.h"

#include <filesystem>
#include <system_error>

#include "engine/assets/data.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/render/screenshot.h"

// The log line in TakeScreenshot prints this constant while the folder itself comes from the
// engine, so the build stops if the two names drift apart.
static_assert(std::string_view(ScreenShot::ScreenShots) == eng::ScreenCapture::kFolderName,
              "ScreenShot saves into the engine's screenshot folder");

std::string ScreenShot::FileNameFor(const std::tm& t) {
    char stamp[32];
    // strftime returns 0 and leaves the buffer unspecified when the text does not fit; the stamp
    // needs 13 characters and the terminator.
    if (std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &t) == 0) stamp[0] = '\0';
    return std::string("Shot_") + stamp + ".png";
}

std::optional<std::string> ScreenShot::TakeScreenshot() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string fileName = FileNameFor(local);

    const std::string fullPath = eng::ScreenCapture::FolderPath();
    eng::Debug::Log("fullPath: " + fullPath);
    std::error_code ec;
    if (!std::filesystem::is_directory(fullPath, ec)) {
        // This call resets `ec`, so the test below sees only a failure to create.
        std::filesystem::create_directories(fullPath, ec);
        if (ec) {
            eng::Debug::LogError("ScreenShot: cannot create " + fullPath + ": " + ec.message());
            return std::nullopt;
        }
        eng::Debug::Log("CreateDirectory() fullPath: " + fullPath);
    }
    std::optional<std::string> path = eng::ScreenCapture::CaptureScreenshot(fileName, superSize);
    if (!path) return std::nullopt;
    // The engine may have changed the requested name, so the logged one comes from the path it
    // returned.
    const std::string written = std::filesystem::path(*path).filename().string();
    eng::Debug::Log("ScreenShot filePath: " +
                    (std::filesystem::path(ScreenShots) / written).string());
    return path;
}

void ScreenShot::Update() {
    if (eng::Input::GetKeyUp("f12")) TakeScreenshot();
}

BB_REGISTER_TYPES(RegisterScreenShot) {
    eng::Registry::Component<ScreenShot>("ScreenShot")
        .Field("superSize", &ScreenShot::superSize, eng::InRange(1, 8));
}
