// The seams through which the data module serves the engine's core: scene loads go through the
// installed scene reader, and components name themselves through the registry's look-up.
#include <stdexcept>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"

namespace {

using eng::Engine;
using testsupport::EngineTest;

// Keeps the last name given to FakeReader, which is a free function and has no object to store it
// in.
std::string g_readName;

// Reading and building are two stages: a failure here is raised before any builder exists, so the
// running scene has not been touched. The builder captures the name by copy, because the
// referenced string may be gone when it runs.
std::function<void(eng::Scene&)> FakeReader(const std::string& name) {
    g_readName = name;
    if (name == "broken") throw std::runtime_error("broken scene");
    return [name](eng::Scene& scene) { scene.CreateGameObject("built " + name); };
}

// Saves the installed reader and puts it back afterwards, since the reader is static in Engine and
// shared with later tests.
class SceneReaderTest : public EngineTest {
  protected:
    SceneReaderTest() : installed_(Engine::sceneReader()) {}
    ~SceneReaderTest() override { Engine::SetSceneReader(installed_); }

    Engine::SceneReader installed_;
};

TEST_F(SceneReaderTest, TheDataModuleInstallsTheReaderAndTheNamesOfComponents) {
    EXPECT_NE(installed_, nullptr);
    eng::GameObject* go = scene().CreateGameObject("sprite");
    EXPECT_EQ(go->AddComponent<eng::SpriteRenderer>()->TypeName(), "SpriteRenderer");
}

TEST_F(SceneReaderTest, ALoadReadsFirstThenReplacesTheSceneWithWhatTheReaderBuilds) {
    Engine::SetSceneReader(&FakeReader);
    scene().CreateGameObject("old");
    engine().LoadScene("next");
    // LoadScene only asks for the load and this step carries it out. LoadSceneNow below loads
    // within the call, so its error can be expected there.
    Step();
    EXPECT_EQ(g_readName, "next");
    EXPECT_EQ(scene().name(), "next");
    EXPECT_NE(scene().Find("built next"), nullptr);
    EXPECT_EQ(scene().Find("old"), nullptr);

    // A reader that fails leaves the running scene as it was.
    EXPECT_THROW(engine().LoadSceneNow("broken"), std::runtime_error);
    EXPECT_EQ(scene().name(), "next");
    EXPECT_NE(scene().Find("built next"), nullptr);
}

TEST_F(SceneReaderTest, WithoutAReaderALoadFailsNamingTheSceneAndTouchesNothing) {
    Engine::SetSceneReader(nullptr);
    scene().CreateGameObject("kept");
    try {
        engine().LoadSceneNow("menu");
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        // The quotes are part of the search, so the message has to quote the scene's name and not
        // merely contain the word.
        EXPECT_NE(std::string(e.what()).find("\"menu\""), std::string::npos) << e.what();
    }
    EXPECT_NE(scene().Find("kept"), nullptr);
}

}  // namespace
