/*
 * Keeps one static queue of screenshot requests and empties it in one of two ways: handing each
 * request to a writer, or logging why it was dropped. A capture checks the name, makes the folder,
 * picks a free path and only then queues, so a refused capture leaves the queue as it was. The
 * first capture also adds a module to the current engine, which drains the queue at frame end when
 * that engine is headless. A windowed host drains it by calling FulfilPending itself.
 */
#include "engine/render/screenshot.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace eng {

namespace {

namespace fs = std::filesystem;

// Lives outside any engine, so an off-screen writer set before an engine starts is still there
// when its frames end.
struct CaptureState {
    std::vector<ScreenshotRequest> pending;
    ScreenCapture::Writer offscreen;
};
CaptureState& S() {
    static CaptureState s;
    return s;
}

// Fulfils or drops the queue at the end of every frame of a headless engine. Windowed hosts
// fulfil it themselves after drawing, so the module leaves their queue alone.
class ScreenCaptureModule : public EngineModule {
  public:
    explicit ScreenCaptureModule(const Engine* owner) : owner_(owner) {}
    ~ScreenCaptureModule() override {
        // The queue is static: requests left here would otherwise still be waiting when another
        // engine starts.
        if (!S().pending.empty()) ScreenCapture::DropPending("the engine stopped");
    }
    void EndFrame() override {
        if (S().pending.empty() || !owner_->headless()) return;
        if (S().offscreen)
            ScreenCapture::FulfilPending(S().offscreen);
        else
            ScreenCapture::DropPending("no renderer in headless mode");
    }

  private:
    const Engine* owner_;
};

void EnsureModule() {
    // Adding a module while the engine walks its modules would invalidate that walk; physics
    // dispatch is the walk that behaviour code runs inside.
    Engine* e = Engine::current();
    // Skipping the module inside a fixed step does not lose the request, which is queued all the
    // same.
    if (!e || e->GetModule<ScreenCaptureModule>() || detail::MutableTime().inFixed) return;
    e->CreateModule<ScreenCaptureModule>(e);
}

bool EndsWithPng(std::string_view s) {
    // Without this check the subtraction below would wrap for short names and substr would throw.
    if (s.size() < 4) return false;
    std::string_view ext = s.substr(s.size() - 4);
    static constexpr char want[] = ".png";
    for (size_t i = 0; i < 4; ++i) {
        char c = ext[i];
        // Folds ASCII capitals only, so "shot.PNG" is accepted whatever the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

// A queued picture is not on disk yet, so an existence check alone would give two captures in one
// frame the same path.
bool IsQueued(const std::string& path) {
    const auto& p = S().pending;
    return std::any_of(p.begin(), p.end(),
                       [&](const ScreenshotRequest& r) { return r.path == path; });
}

// The first free path for `fileName` in `folder`: the name itself, else "stem_2.ext", ...
std::optional<std::string> FreePath(const fs::path& folder, std::string_view fileName) {
    const std::string name(fileName);
    // Relies on IsValidFileName having required a four-character extension. Its case is kept:
    // "a.PNG" is followed by "a_2.PNG".
    const std::string stem = name.substr(0, name.size() - 4), ext = name.substr(name.size() - 4);
    // The last name tried ends in "_1000"; after that the capture is refused.
    for (int n = 1; n <= 1000; ++n) {
        std::string candidate = n == 1 ? name : stem + "_" + std::to_string(n) + ext;
        std::string full = (folder / candidate).string();
        std::error_code ec;
        if (!fs::exists(full, ec) && !IsQueued(full)) return full;
    }
    return std::nullopt;
}

}  // namespace

namespace ScreenCapture {

std::string FolderPath() {
    std::error_code ec;
    fs::path base = fs::absolute(fs::path(Application::persistentDataPath()), ec);
    if (ec) base = fs::path(Application::persistentDataPath());
    // Normalised as text only, so this works before the folder exists.
    return (base / kFolderName).lexically_normal().string();
}

bool IsValidFileName(std::string_view n) {
    // A length of exactly 4 would be a bare ".png" with no stem.
    if (n.size() <= 4 || n.size() > 255 || !EndsWithPng(n)) return false;
    for (char c : n) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the control
        // character test below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
    }
    // "." and ".." cannot end in ".png", so a name passing the checks above is one component.
    return true;
}

std::optional<std::string> CaptureScreenshot(std::string_view fileName, int superSize) {
    if (!IsValidFileName(fileName)) {
        Debug::LogError("CaptureScreenshot: refused file name \"" + std::string(fileName) +
                        "\" (expected one file name ending in .png, without path separators)");
        return std::nullopt;
    }
    if (!Engine::current()) {
        Debug::LogError("CaptureScreenshot: no engine is running");
        return std::nullopt;
    }
    if (S().pending.size() >= kMaxPending) {
        Debug::LogError("CaptureScreenshot: " + std::to_string(kMaxPending) +
                        " screenshots are already waiting; refused " + std::string(fileName));
        return std::nullopt;
    }
    const fs::path folder = FolderPath();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Also catches a path that exists but is not a folder; the message adds the system's text only
    // when there is an error code.
    if (ec || !fs::is_directory(folder, ec)) {
        Debug::LogError("CaptureScreenshot: cannot create the folder " + folder.string() +
                        (ec ? ": " + ec.message() : std::string()));
        return std::nullopt;
    }
    std::optional<std::string> path = FreePath(folder, fileName);
    if (!path) {
        Debug::LogError("CaptureScreenshot: no free file name for " + std::string(fileName));
        return std::nullopt;
    }
    EnsureModule();
    // A superSize of 0 becomes 1 and 20 becomes 8, without a log line.
    S().pending.push_back({*path, std::clamp(superSize, 1, kMaxSuperSize)});
    return path;
}

std::span<const ScreenshotRequest> Pending() {
    return S().pending;
}

void FulfilPending(const Writer& write) {
    // Taken out first: a writer may queue new requests, which wait for the next frame.
    std::vector<ScreenshotRequest> batch;
    batch.swap(S().pending);
    for (const ScreenshotRequest& r : batch) {
        bool ok = false;
        std::string why;
        try {
            // An empty writer counts as a failure here instead of throwing when called.
            ok = write && write(r);
        } catch (const std::exception& e) {
            // Caught per request, so one failed picture does not stop the rest of the batch.
            why = std::string(": ") + e.what();
        }
        if (ok)
            Debug::Log("Screenshot saved: " + r.path);
        else
            Debug::LogError("Screenshot could not be saved: " + r.path + why);
    }
}

void DropPending(std::string_view reason) {
    std::vector<ScreenshotRequest> batch;
    batch.swap(S().pending);
    for (const ScreenshotRequest& r : batch)
        Debug::LogWarning("Screenshot not taken (" + std::string(reason) + "): " + r.path);
}

void SetOffscreenWriter(Writer write) {
    S().offscreen = std::move(write);
}

}  // namespace ScreenCapture

}  // namespace eng
