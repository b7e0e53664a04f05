// The same seed and the same inputs give the same game: the board's draws come from a stream of
// their own, and every number drawn is made by the engine's own code from raw generator bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/shake_effects.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/services/prefs.h"
#include "game/autoplay.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;

/// Drops the log while whole games run (every contact writes a line).
class QuietLog {
  public:
    QuietLog() : previous_(eng::Debug::SetSink({})) {}
    ~QuietLog() { eng::Debug::SetSink(std::move(previous_)); }

  private:
    eng::LogSink previous_;
};

/// What a game was, round by round: the printed boards and the result line's numbers.
std::string Record(uint32_t seed, game::AutoplayOptions o) {
    o.printBoard = false;
    o.out = nullptr;
    game::GameResult r = game::PlayGame(seed, o);
    return r.finalBoard + " score " + std::to_string(r.score) + " rounds " +
           std::to_string(r.rounds) + " frames " + std::to_string(r.frames);
}

TEST_F(EngineTest, SoundsAndEffectsNeverMoveTheBoardsDraws) {
    QuietLog quiet;
    struct Case {
        const char* name;
        int musicOn;
        bool shakeAllGame;  // a camera-less shake drawing every frame, with no seed of its own
    };
    const Case cases[] = {
        {"music off", 0, false},
        {"a shake drawing every frame", 1, true},
        {"music off and a shake", 0, true},
    };
    eng::PlayerPrefs::SetInt("MusicOn", 1);
    const std::string reference = Record(3, {});
    for (const Case& c : cases) {
        eng::PlayerPrefs::SetInt("MusicOn", c.musicOn);
        game::AutoplayOptions o;
        if (c.shakeAllGame)
            o.onGameStart = [](eng::Engine& engine) {
                eng::GameObject* go = engine.scene().CreateGameObject("extra shake");
                auto* shake = go->AddComponent<PositionShakeRandom>();
                shake->randomSeed = 0;
                shake->shakeOnSpaceKey = false;
                shake->duration = 1e6f;
                shake->ShakeRandom();
            };
        EXPECT_EQ(Record(3, o), reference) << c.name;
    }
}

}  // namespace
