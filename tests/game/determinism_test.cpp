// The same seed and the same inputs give the same game: the board's draws come from a stream of
// their own, and every number drawn is made by the engine's own code from raw generator bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/shake_effects.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/services/prefs.h"
#include "game/autoplay.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;
using testsupport::QuietLog;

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

namespace {

/// Frame steps, time scales and world steps a frame (the hurried shot's x2 and x3) under which
/// a seeded game must be the same, shot by shot.
struct Pace {
    const char* name;
    float frameStep;
    float timeScale;
    int worldSteps;
};

/// Every delay of the board counts fixed steps: each shot leaves the same board (bricks and
/// their numbers, circles, balls, score, launch point) and lasts the same number of fixed steps
/// from its fire to the board's opening, whatever the frames are like.
TEST_F(EngineTest, AGameIsTheSameShotByShotAtEveryFrameStepAndTimeScale) {
    QuietLog quiet;
    const Pace paces[] = {
        {"1/30 s frames", 1.0f / 30, 1, 1},
        {"1/144 s frames", 1.0f / 144, 1, 1},
        {"time scale 2", 1.0f / 60, 2, 1},
        {"time scale 3", 1.0f / 60, 3, 1},
        {"1/30 s frames at time scale 3", 1.0f / 30, 3, 1},
        {"two world steps a frame", 1.0f / 60, 1, 2},
        {"three world steps a frame", 1.0f / 60, 1, 3},
        {"1/144 s frames, time scale 2, three world steps", 1.0f / 144, 2, 3},
    };
    for (const uint32_t seed : {3u, 7u}) {
        auto play = [seed](const Pace& p) {
            game::AutoplayOptions o;
            o.out = nullptr;
            o.frameStep = p.frameStep;
            o.maxRounds = 12;
            o.onGameStart = [p](eng::Engine&) {
                eng::Time::SetTimeScale(p.timeScale);
                eng::Time::SetWorldSteps(p.worldSteps);
            };
            return game::PlayGame(seed, o);
        };
        const game::GameResult reference = play({"1/60 s frames", 1.0f / 60, 1, 1});
        ASSERT_GE(reference.shots.size(), 10u) << "seed " << seed;
        for (const Pace& p : paces) {
            const game::GameResult r = play(p);
            ASSERT_EQ(r.shots.size(), reference.shots.size()) << p.name << ", seed " << seed;
            for (size_t i = 0; i < r.shots.size(); ++i) {
                EXPECT_EQ(r.shots[i].board, reference.shots[i].board)
                    << p.name << ", seed " << seed << ", shot " << i + 1;
                EXPECT_EQ(r.shots[i].steps, reference.shots[i].steps)
                    << p.name << ", seed " << seed << ", shot " << i + 1;
            }
            EXPECT_EQ(r.score, reference.score) << p.name << ", seed " << seed;
        }
    }
}

}  // namespace
