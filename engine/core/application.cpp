/*
 * Holds the process-wide application, screen and quality settings in one struct behind `S()`,
 * reached through free functions in three namespaces. Setters store and getters read; nothing here
 * acts on a value, so a quit request or a new frame rate has an effect only once a caller reads
 * it. No call takes a lock.
 */
#include "engine/core/application.h"

#include <cstdlib>

namespace eng {

namespace {
struct AppState {
    bool quit = false;
    int targetFrameRate = 60;
    std::string platform = "Linux";
    std::string dataPath = BB_DEFAULT_DATA_DIR;
    std::string persistentPath;
    int width = 1080, height = 1920;
    int sleepTimeout = SleepTimeout::SystemSetting;
    float dpi = 96.0f;
    int quality = 2;
};
// The function-local static is built on first use, so a call made while other files are still
// being initialised finds a complete state.
AppState& S() {
    static AppState s;
    return s;
}
std::string DefaultPersistentPath() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/brickball";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/brickball";
    return "./userdata";
}
}  // namespace

namespace Application {
void Quit() {
    S().quit = true;
}
bool IsQuitRequested() {
    return S().quit;
}
int targetFrameRate() {
    return S().targetFrameRate;
}
void SetTargetFrameRate(int fps) {
    S().targetFrameRate = fps;
}
std::string platform() {
    return S().platform;
}
void SetPlatform(std::string name) {
    S().platform = std::move(name);
}
bool isEditor() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}
const std::string& dataPath() {
    return S().dataPath;
}
std::string streamingAssetsPath() {
    return S().dataPath + "/raw";
}
void SetDataPath(std::string path) {
    S().dataPath = std::move(path);
}
const std::string& persistentDataPath() {
    // An empty string means not resolved yet: the environment is read on first use and the result
    // kept. Setting an empty path makes the next read resolve the default again.
    if (S().persistentPath.empty()) S().persistentPath = DefaultPersistentPath();
    return S().persistentPath;
}
void SetPersistentDataPath(std::string path) {
    S().persistentPath = std::move(path);
}
void Reset() {
    // Copied out first, because the assignment below overwrites the whole struct. Everything else,
    // a pending quit included, returns to its default.
    std::string data = S().dataPath, persistent = S().persistentPath, plat = S().platform;
    S() = AppState{};
    S().dataPath = data;
    S().persistentPath = persistent;
    S().platform = plat;
}
}  // namespace Application

namespace Screen {
int width() {
    return S().width;
}
int height() {
    return S().height;
}
void SetSize(int w, int h) {
    S().width = w;
    S().height = h;
}
int sleepTimeout() {
    return S().sleepTimeout;
}
void SetSleepTimeout(int v) {
    S().sleepTimeout = v;
}
float dpi() {
    return S().dpi;
}
void SetDpi(float d) {
    S().dpi = d;
}
}  // namespace Screen

namespace QualitySettings {
const std::vector<std::string>& names() {
    static const std::vector<std::string> n{"Low", "Medium", "High"};
    return n;
}
int GetQualityLevel() {
    return S().quality;
}
void SetQualityLevel(int level) {
    // With three names, -1 is stored as 0 and 5 as 2, so the level can index `names()`.
    int n = static_cast<int>(names().size());
    S().quality = level < 0 ? 0 : (level >= n ? n - 1 : level);
}
}  // namespace QualitySettings

}  // namespace eng
