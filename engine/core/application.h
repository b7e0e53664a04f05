// Application and screen services: quit request, target frame rate, screen size and sleep
// timeout, quality presets, platform identity and the data folders.
//
// Values are process-wide and main-thread only. The backend reads them each frame (the SDL
// backend turns a sleep timeout of `SleepTimeout::NeverSleep` into "screen saver off").
// `Reset()` restores the defaults; the engine calls it when it is created so tests start clean.
#pragma once

#include <string>
#include <vector>

namespace eng {

namespace SleepTimeout {
constexpr int NeverSleep = -1;
constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

namespace Application {
/// Asks the application to quit at the end of the frame; the host loop reads `IsQuitRequested`.
void Quit();
bool IsQuitRequested();
int targetFrameRate();
void SetTargetFrameRate(int fps);
/// Name of the platform: "Linux", "Android", "iOS", "Headless" ...
std::string platform();
void SetPlatform(std::string name);
/// True in a development build (debug lines and development views are shown).
bool isEditor();
/// The installed game's read-only data folder (the game's `data/` directory).
const std::string& dataPath();
/// The read-only raw assets folder, inside the data folder.
std::string streamingAssetsPath();
void SetDataPath(std::string path);
/// The per-user writable folder (XDG data home by default, e.g. ~/.local/share/brickball).
const std::string& persistentDataPath();
void SetPersistentDataPath(std::string path);
void Reset();
}  // namespace Application

namespace Screen {
int width();
int height();
/// Set by the backend when the window or off-screen surface changes size.
void SetSize(int width, int height);
int sleepTimeout();
void SetSleepTimeout(int value);
float dpi();
void SetDpi(float dpi);
}  // namespace Screen

namespace QualitySettings {
const std::vector<std::string>& names();
int GetQualityLevel();
/// Out-of-range levels are clamped to the table.
void SetQualityLevel(int level);
}  // namespace QualitySettings

}  // namespace eng
