// Screenshots to a file: requests are queued during a frame and fulfilled after it is drawn.
//
// `ScreenCapture::CaptureScreenshot(fileName)` checks the name, places the file in the
// "ScreenShots" folder of the per-user data folder (`Application::persistentDataPath()`),
// creating the folder when missing, and queues a request. Nothing is written at the call: the
// host saves the picture once the frame has been drawn, so the file shows the finished frame.
//   - Windowed host: after drawing, it calls `FulfilPending` with a writer that saves its frame.
//   - Headless engine: at the end of each frame the queue is passed to the off-screen writer set
//     with `SetOffscreenWriter`; with none set, each request is logged and dropped.
// A file name is a single path component ending in ".png": names with path separators, "." or
// "..", control characters or another extension are refused with an error line, so no caller
// can make the engine write outside its folder. A name already taken by an existing file or a
// queued request gets a "_2", "_3", ... suffix before the extension, so a picture is never
// replaced by a later one. The queue holds at most `kMaxPending` requests; further ones are
// refused until it drains. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace eng {

struct ScreenshotRequest {
    /// Absolute path of the PNG file to write.
    std::string path;
    /// Resolution multiplier of the picture (1..kMaxSuperSize).
    int superSize = 1;
};

namespace ScreenCapture {

inline constexpr const char* kFolderName = "ScreenShots";
inline constexpr std::size_t kMaxPending = 16;
inline constexpr int kMaxSuperSize = 8;

/// Writes one picture; returns false when the file could not be written.
using Writer = std::function<bool(const ScreenshotRequest&)>;

/// The absolute path of the screenshot folder (it may not exist yet).
std::string FolderPath();

/// Queues a screenshot of the next drawn frame into `FolderPath()/fileName` at `superSize`
/// times the screen resolution (clamped to 1..kMaxSuperSize). Returns the absolute path the
/// picture will be written to, or nullopt (after an error line) when the name is refused, the
/// folder cannot be created or the queue is full. Must not be called from inside an engine
/// module's own step (physics dispatch is detected; the queue then waits for the next call
/// made outside it).
std::optional<std::string> CaptureScreenshot(std::string_view fileName, int superSize = 1);

/// True when `fileName` is accepted as a screenshot file name (see the header comment).
bool IsValidFileName(std::string_view fileName);

/// The queued requests, oldest first. Invalidated by the next capture or fulfilment.
std::span<const ScreenshotRequest> Pending();

/// Passes every queued request to `write`, oldest first, and empties the queue; logs
/// "Screenshot saved: <path>" for each written file and an error line for each failure (a
/// writer that throws counts as a failure). The windowed host calls it after drawing a frame.
void FulfilPending(const Writer& write);

/// Drops every queued request without writing (each is logged).
void DropPending(std::string_view reason);

/// The writer used by headless engines at the end of each frame (empty: requests are dropped).
/// A backend with an off-screen renderer sets it; tests set their own.
void SetOffscreenWriter(Writer write);

}  // namespace ScreenCapture

}  // namespace eng
