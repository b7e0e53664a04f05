// A sequence that waits for fixed steps runs once per fixed physics step, in the step's fixed
// update phase, whatever the frames' steps and the time scale: the world's clock.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;

class StepCounter : public eng::Behaviour {
  public:
    std::vector<long long> seen;
    eng::Coroutine Count(int steps) {
        for (int i = 0; i < steps; ++i) {
            co_await eng::WaitForFixedStep{};
            seen.push_back(eng::Time::fixedStepCount());
        }
    }
};

TEST_F(EngineTest, AFixedStepWaitResumesOncePerFixedStepAtAnyFrameStepAndTimeScale) {
    struct Pace {
        float frameStep, timeScale;
    };
    for (Pace p : {Pace{1.0f / 60, 1}, Pace{1.0f / 30, 1}, Pace{1.0f / 144, 1}, Pace{1.0f / 60, 3},
                   Pace{1.0f / 30, 2}}) {
        Restart({});
        eng::Time::SetTimeScale(p.timeScale);
        auto* c = scene().CreateGameObject("counter")->AddComponent<StepCounter>();
        Step(1, p.frameStep);
        const long long start = eng::Time::fixedStepCount();
        c->StartCoroutine(c->Count(20));
        while (eng::Time::fixedStepCount() < start + 25) Step(1, p.frameStep);
        std::vector<long long> expected;
        for (long long k = 1; k <= 20; ++k) expected.push_back(start + k);
        EXPECT_EQ(c->seen, expected) << p.frameStep << " s frames at time scale " << p.timeScale;
        eng::Time::SetTimeScale(1);
    }
}

// A hold of the fixed steps (`Time::SetFixedStepLimit`) stops every frame at that step, so the
// frame's updates run with the world there however long the frame is, and the game time it
// could not step in runs in the frames after the hold is lifted: no step is lost.
class UpdateSteps : public eng::Behaviour {
  public:
    std::vector<long long> seen;
    void Update() override { seen.push_back(eng::Time::fixedStepCount()); }
};

TEST_F(EngineTest, AHeldFixedStepStopsEveryFrameThereAndKeepsTheTimeItCouldNotStep) {
    // The same frames without a hold, for the count of steps that their game time holds.
    Step(1, 0.02f);
    const long long unheldStart = eng::Time::fixedStepCount();
    Step(2, eng::Time::kMaximumDeltaTime);
    Step(1, 0.02f);
    const long long unheld = eng::Time::fixedStepCount() - unheldStart;
    ASSERT_GT(unheld, 30);

    Restart({});
    auto* c = scene().CreateGameObject("updates")->AddComponent<UpdateSteps>();
    Step(1, 0.02f);
    const long long start = eng::Time::fixedStepCount();
    eng::Time::SetFixedStepLimit(start + 3);
    Step(1, eng::Time::kMaximumDeltaTime);  // 16 steps of game time
    EXPECT_EQ(eng::Time::fixedStepCount(), start + 3);
    EXPECT_EQ(c->seen.back(), start + 3) << "the updates see the world at the held step";
    Step(1, eng::Time::kMaximumDeltaTime);
    EXPECT_EQ(eng::Time::fixedStepCount(), start + 3) << "held while it is set";
    eng::Time::SetFixedStepLimit(-1);
    EXPECT_EQ(eng::Time::fixedStepLimit(), -1);
    Step(1, 0.02f);
    EXPECT_EQ(eng::Time::fixedStepCount() - start, unheld) << "no step of game time is lost";
    Restart({});
    EXPECT_EQ(eng::Time::fixedStepLimit(), -1) << "a new engine holds nothing";
}

}  // namespace
