// Timed sequences: first step at once, waits on game and real time, nesting, and stopping.
#include <string>
#include <vector>

#include "core/scene_extension.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace {

using eng::Coroutine;
using testsupport::EngineTest;

// Sequences for the tests to start. They write markers to a log or raise a counter, so the order
// and number of their resumes can be compared afterwards.
class Runner : public eng::Behaviour {
  public:
    std::vector<std::string> log;
    Coroutine Steps() {
        log.push_back("0");
        co_await eng::WaitForSeconds{1.0f};
        log.push_back("game");
    }
    Coroutine Real() {
        co_await eng::WaitForSecondsRealtime{1.0f};
        log.push_back("real");
    }
    Coroutine Inner() {
        log.push_back("inner0");
        // Two waits put inner1 on the second step after the start. The end of Inner resumes Outer
        // in the same frame, so outer1 follows without a further step.
        co_await eng::WaitForNextFrame{};
        co_await eng::WaitForNextFrame{};
        log.push_back("inner1");
    }
    Coroutine Outer() {
        log.push_back("outer0");
        co_await Inner();
        log.push_back("outer1");
    }
    // A fade-like sequence whose end action deactivates its own object.
    int endRuns = 0;
    Coroutine FadeThenHide() {
        for (int i = 0; i < 3; ++i) co_await eng::WaitForNextFrame{};
        ++endRuns;
        gameObject()->SetActive(false);
        log.push_back("after-hide");  // the body goes on to its end in this resume
    }
    // The frame outlives the object: code after the destruction must not touch members.
    static inline int afterDestroy = 0;
    Coroutine SelfDestroy() {
        co_await eng::WaitForNextFrame{};
        eng::DestroyImmediate(gameObject());
        ++afterDestroy;
        co_await eng::WaitForNextFrame{};
        ++afterDestroy;  // never reached: the sequence stopped with its owner
    }
};

class CoroutineTest : public EngineTest {
  protected:
    Runner* MakeRunner() { return scene().CreateGameObject("r")->AddComponent<Runner>(); }
};

TEST_F(CoroutineTest, StartRunsTheFirstStepAtOnce) {
    Runner* r = MakeRunner();
    r->StartCoroutine(r->Steps());
    EXPECT_EQ(r->log, (std::vector<std::string>{"0"}));
}

TEST_F(CoroutineTest, GameTimeWaitsStandStillAtTimeScaleZeroRealTimeWaitsGoOn) {
    Runner* r = MakeRunner();
    r->StartCoroutine(r->Steps());
    r->StartCoroutine(r->Real());
    eng::Time::SetTimeScale(0);
    // 70 frames of 1/60 s make about 1.17 s, past the one-second wait in real time, while game
    // time does not move.
    Step(70, 1.0f / 60);
    EXPECT_EQ(r->log, (std::vector<std::string>{"0", "real"}));
    eng::Time::SetTimeScale(1);
    // 59 frames give about 0.983 s of game time, just short of the wait, and the two after them
    // reach about 1.017 s. Avoiding a check at exactly 60 frames keeps rounding out of the result.
    Step(59, 1.0f / 60);
    EXPECT_EQ(r->log.size(), 2u);
    Step(2, 1.0f / 60);
    EXPECT_EQ(r->log, (std::vector<std::string>{"0", "real", "game"}));
}

TEST_F(CoroutineTest, NestedSequenceResumesOuterWhenItEnds) {
    Runner* r = MakeRunner();
    r->StartCoroutine(r->Outer());
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer0", "inner0"}));
    Step(1);
    EXPECT_EQ(r->log.size(), 2u);
    Step(1);
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer0", "inner0", "inner1", "outer1"}));
    // Neither the inner nor the outer sequence may stay behind in the scheduler.
    EXPECT_EQ(engine().scheduler().LiveCount(), 0);
}

TEST_F(CoroutineTest, StopSequenceNestedStopsTheChain) {
    Runner* r = MakeRunner();
    eng::SequenceHandle outer = r->StartCoroutine(r->Outer());
    // Outer ran into its nested wait during StartCoroutine, so the handle can already name the
    // inner sequence without a step.
    ASSERT_EQ(outer.CurrentWait(), eng::WaitKind::Sequence);
    eng::SequenceHandle inner = outer.WaitingOn();
    EXPECT_TRUE(inner);
    // Must take down both handles; stopping just the outer one leaves the inner alive, as the next
    // test shows.
    SceneExtension::StopSequenceNested(r, outer);
    EXPECT_FALSE(outer);
    EXPECT_FALSE(inner);
    Step(5);
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer0", "inner0"}));
}

TEST_F(CoroutineTest, StoppingOnlyTheOuterLeavesTheInnerRunning) {
    Runner* r = MakeRunner();
    eng::SequenceHandle outer = r->StartCoroutine(r->Outer());
    r->StopCoroutine(outer);
    Step(3);
    // There is no outer1: Inner reached its end with nothing left to resume.
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer0", "inner0", "inner1"}));
}

TEST_F(CoroutineTest, SequenceThatDeactivatesItsOwnObjectEndsCleanly) {
    Runner* r = MakeRunner();
    r->StartCoroutine(r->FadeThenHide());
    // The three waits are over on the third step; the other seven give the sequence the chance to
    // run again, which it must not take.
    Step(10);
    EXPECT_EQ(r->endRuns, 1);
    EXPECT_FALSE(r->gameObject()->activeSelf());
    // Deactivation stopped the sequence mid-resume: the rest of that resume still ran, no more.
    EXPECT_EQ(r->log, (std::vector<std::string>{"after-hide"}));
    EXPECT_EQ(engine().scheduler().LiveCount(), 0);
    // Activating the object again must not revive the stopped sequence.
    r->gameObject()->SetActive(true);
    Step(5);
    EXPECT_EQ(r->endRuns, 1);
}

TEST_F(CoroutineTest, SequenceThatDestroysItsOwnObjectImmediatelyIsSafe) {
    Runner* r = MakeRunner();
    eng::Ref<Runner> ref(r);
    // The counter is static and keeps its value between runs, so it is reset here.
    Runner::afterDestroy = 0;
    r->StartCoroutine(r->SelfDestroy());
    // The first step destroys the owner and still runs the increment after it, giving 1. The other
    // two would bring it to 2 if the sequence were still alive.
    Step(3);
    EXPECT_FALSE(ref);
    EXPECT_EQ(Runner::afterDestroy, 1);
    EXPECT_EQ(engine().scheduler().LiveCount(), 0);
}

TEST_F(CoroutineTest, DestroyingTheOwnerStopsItsSequences) {
    Runner* r = MakeRunner();
    r->StartCoroutine(r->Steps());
    scene().Destroy(r->gameObject());
    // Destroy is deferred, so the owner and its waiting sequence go in this step.
    Step(1);
    EXPECT_EQ(engine().scheduler().LiveCount(), 0);
    // Further frames give any leftover sequence time to resume on the destroyed owner.
    Step(100);
}

// A refusal shows in three ways: an empty handle, a first step that never ran and a logged
// message. The plain log is the fixture's; r->log belongs to the Runner.
TEST_F(CoroutineTest, StartOnInactiveBehaviourIsRefused) {
    Runner* r = MakeRunner();
    r->gameObject()->SetActive(false);
    eng::SequenceHandle h = r->StartCoroutine(r->Steps());
    EXPECT_FALSE(h);
    EXPECT_TRUE(r->log.empty());
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started"));
}

}  // namespace
