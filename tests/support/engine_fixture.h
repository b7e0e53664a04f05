// Shared fixture: a fresh headless engine per test, with its own temporary user-data folder,
// a captured log, and helpers to step frames and script the primary pointer. The statics that
// a test changes (`SavedStatics`) are as it found them once it ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "support/saved_statics.h"

namespace testsupport {

/// Drops the log while it lives, for tests that run whole games (every contact writes a line),
/// and puts back the sink it found.
class QuietLog {
  public:
    QuietLog() : previous_(eng::Debug::SetSink({})) {}
    ~QuietLog() { eng::Debug::SetSink(std::move(previous_)); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

  private:
    eng::LogSink previous_;
};

/// A unique empty folder removed when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

class EngineTest : public ::testing::Test {
    // Made first, so it copies the statics before the fixture changes any.
    SavedStatics statics_;

  protected:
    EngineTest();
    ~EngineTest() override;

    eng::Engine& engine() { return *engine_; }
    eng::Scene& scene() { return engine_->scene(); }
    /// Steps `frames` frames of `dt` seconds of real time.
    void Step(int frames = 1, float dt = 1.0f / 60.0f) { engine_->Step(frames, dt); }
    void RunFor(float seconds, float dt = 1.0f / 60.0f) { engine_->RunFor(seconds, dt); }
    /// Scripted primary pointer at screen pixels (origin bottom-left), applied at the next frame.
    void Press(float x, float y) { engine_->input().PointerDown({x, y}); }
    void Move(float x, float y) { engine_->input().PointerMove({x, y}); }
    void Release(float x, float y) { engine_->input().PointerUp({x, y}); }
    /// Press, one frame, release, one frame.
    void Click(float x, float y);
    /// Recreates the engine with other options (data folder, screen size, seed).
    void Restart(eng::Engine::Options options);
    /// Recreates the engine (headless, other options as default) with a screen of `width` x
    /// `height` pixels.
    void RestartWithScreen(int width, int height);

    TempDir userDir_;
    eng::LogCapture log{false};

  private:
    std::unique_ptr<eng::Engine> engine_;
};

}  // namespace testsupport
