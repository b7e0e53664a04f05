/*
 * Gives each test its own folder, settings store and engine, setting up the folder and store
 * before the engine that runs on them, and taking the engine down before the statics are restored
 * and the store closes.
 */
#include "support/engine_fixture.h"

#include <unistd.h>
#include <atomic>
#include <random>

#include "engine/services/prefs.h"

namespace testsupport {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("bb-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // An earlier process with the same id may have left a folder of this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor, which would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

EngineTest::EngineTest() {
    eng::Application::SetPersistentDataPath(userDir_.str());
    eng::PlayerPrefs::Open((userDir_.path() / "settings.db").string());
    eng::Engine::Options o;
    o.headless = true;
    engine_ = std::make_unique<eng::Engine>(o);
}

EngineTest::~EngineTest() {
    engine_.reset();
    // Before the store closes: a score set back is stored in the test's own store.
    statics_.Restore();
    eng::PlayerPrefs::Close();
}

void EngineTest::Click(float x, float y) {
    Press(x, y);
    Step(1);
    Release(x, y);
    Step(1);
}

void EngineTest::Restart(eng::Engine::Options options) {
    // Assigning alone would build the new engine while the old one still lives.
    engine_.reset();
    engine_ = std::make_unique<eng::Engine>(options);
}

void EngineTest::RestartWithScreen(int width, int height) {
    eng::Engine::Options o;
    o.screenWidth = width;
    o.screenHeight = height;
    Restart(o);
}

}  // namespace testsupport
