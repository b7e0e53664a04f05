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

}  // namespace
