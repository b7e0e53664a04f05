// Singletons, the global manager, delayed actions and numbered timers.
#include <vector>

#include "core/global_manager.h"
#include "core/singleton.h"
#include "core/timer_manager.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;

// inits belongs to the object and starts at 0, so it counts the Init calls of one instance, not of
// the type. A recreated singleton therefore reads 1 again.
class GoodSingleton : public Singleton<GoodSingleton> {
  public:
    int inits = 0;
    bool Init() override {
        ++inits;
        return true;
    }
};
// Init reports failure, which sends Instance() down its error path.
class BadSingleton : public Singleton<BadSingleton> {
  public:
    bool Init() override { return false; }
};

TEST_F(EngineTest, SingletonIsCreatedOnceAndRecreatedAfterDestory) {
    GoodSingleton* a = GoodSingleton::Instance();
    EXPECT_EQ(a, GoodSingleton::Instance());
    EXPECT_EQ(a, a->GetInstance());
    EXPECT_EQ(a->inits, 1);
    EXPECT_TRUE(a->Destory());
    GoodSingleton* b = GoodSingleton::Instance();
    // A count of 1 means a new object whose Init ran once. The old object initialised a second
    // time would read 2. Comparing the pointers would prove nothing, since a new object may land
    // at the old address.
    EXPECT_EQ(b->inits, 1);
    EXPECT_EQ(log.CountContaining("Singleton Instance failed"), 0);
}

TEST_F(EngineTest, FailedSingletonInitIsLoggedOnceAndStillReturned) {
    BadSingleton* a = BadSingleton::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, BadSingleton::Instance());
    // Instance() has been called twice by now, so a count of 1 also shows that the second call
    // neither logs the failure again nor retries with a new object. The text holds the type's
    // printed name, so renaming the class or moving it out of the unnamed namespace breaks the
    // match.
    EXPECT_EQ(log.Count(eng::LogLevel::Error,
                        "Singleton Instance failed, type (anonymous namespace)::BadSingleton"),
              1);
    a->Destory();
}

class Panel : public SingletonMono<Panel> {
  public:
    int inits = 0;
    void Init() override {
        // The override replaces the base version, so the base Init has to be called explicitly.
        SingletonMono<Panel>::Init();
        ++inits;
    }
};

TEST_F(EngineTest, DuplicateSingletonMonoIsRemovedAtTheEndOfTheFrame) {
    auto* first = scene().CreateGameObject("first")->AddComponent<Panel>();
    auto* second = scene().CreateGameObject("second")->AddComponent<Panel>();
    // Taken while the object is alive. The Ref turns false once the object is destroyed, whereas
    // the raw pointer second must not be used after the frame ends.
    eng::Ref<eng::GameObject> secondObj(second->gameObject());
    EXPECT_EQ(Panel::Instance(), first);
    EXPECT_EQ(first->inits, 1);
    // Being a duplicate does not skip Init: both components run it, and only the first stays
    // registered as the instance.
    EXPECT_EQ(second->inits, 1);
    EXPECT_TRUE(secondObj);  // still there until the frame ends
    Step(1);
    EXPECT_FALSE(secondObj);
    EXPECT_EQ(Panel::Instance(), first);

    scene().Destroy(first->gameObject());
    Step(1);
    // With its object destroyed, Instance() returns null instead of creating a replacement. The
    // next Panel to be added takes the free place.
    EXPECT_EQ(Panel::Instance(), nullptr);
    auto* third = scene().CreateGameObject("third")->AddComponent<Panel>();
    EXPECT_EQ(Panel::Instance(), third);
}

TEST_F(EngineTest, GlobalManagerKeepsTheScreenOn) {
    scene().CreateGameObject("g")->AddComponent<GlobalManager>();
    // No frame is stepped in between, so the setting is already made while the component is being
    // added.
    EXPECT_EQ(eng::Screen::sleepTimeout(), eng::SleepTimeout::NeverSleep);
}

class TimerTest : public EngineTest {
  protected:
    TimerTest() {
        mgr = scene().CreateGameObject("timers")->AddComponent<TimerManager>();
        // Restarts the numbering, so the first timer a test adds gets id 1.
        mgr->CancelAllTimer();
    }
    TimerManager* mgr;
};

TEST_F(TimerTest, DelayActionRunsOnRealTimeEvenWhilePaused) {
    int runs = 0;
    mgr->StartCoroutine(TimerManager::CoDelayAction([&] { ++runs; }, 2.0f));
    eng::Time::SetTimeScale(0);
    // 19 frames of 0.1 s stay below the 2 s delay, and two more bring it to 2.1 s. Scaled time
    // stands at zero throughout, so only real time can trigger the action.
    RunFor(1.9f, 0.1f);
    EXPECT_EQ(runs, 0);
    RunFor(0.2f, 0.1f);
    EXPECT_EQ(runs, 1);
}

TEST_F(TimerTest, DelayActionOnADestroyedComponentNeverRuns) {
    auto* owner = scene().CreateGameObject("owner")->AddComponent<TimerManager>();  // any behaviour
    int runs = 0;
    // The coroutine belongs to the component that starts it, here owner and not mgr, so it ends
    // with owner although the action itself uses nothing of that object.
    owner->StartCoroutine(TimerManager::CoDelayAction([&] { ++runs; }, 1.0f));
    scene().Destroy(owner->gameObject());
    RunFor(2.0f, 0.1f);
    EXPECT_EQ(runs, 0);
}

TEST_F(TimerTest, OneShotTimerProgressAndCompletionFrames) {
    std::vector<float> progress;
    std::vector<int> completeFrames;
    // Frames of 0.25 s: the timer becomes active at the next update.
    int id = mgr->AddTimer(
        3.0f, [&] { completeFrames.push_back(eng::Time::frameCount()); }, false,
        [&](float left) { progress.push_back(left); });
    EXPECT_EQ(id, 1);
    Step(1, 0.25f);  // frame 1: activated and first update
    // With the frame above this makes 15 frames, or 3.75 s: enough for the 3 s timer plus the
    // frame spent on activation. Progress is reported once per second with the time left, about 2,
    // 1 and 0. A report can come up to one 0.25 s frame late, hence the tolerance of 0.26.
    for (int i = 0; i < 14; ++i) Step(1, 0.25f);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress[0], 2.0f, 0.26f);
    EXPECT_NEAR(progress[1], 1.0f, 0.26f);
    EXPECT_FLOAT_EQ(progress[2], 0.0f);
    ASSERT_EQ(completeFrames.size(), 1u);
    EXPECT_EQ(mgr->ActiveCount(), 0);
}

TEST_F(TimerTest, TimersStandStillAtTimeScaleZero) {
    int done = 0;
    mgr->AddTimer(
        0.5f, [&] { ++done; }, false, nullptr);
    eng::Time::SetTimeScale(0);
    // 10 s of real time, twenty times the timer's length, must not advance it.
    Step(100, 0.1f);
    EXPECT_EQ(done, 0);
    eng::Time::SetTimeScale(1);
    Step(10, 0.1f);
    EXPECT_EQ(done, 1);
}

TEST_F(TimerTest, CancelRulesAndIdReuse) {
    int id = mgr->AddTimer(10, nullptr, false, nullptr);
    // AddTimer only queues the timer, and CancelTimer looks among active ones, so it returns false
    // until an update has activated the id.
    EXPECT_FALSE(mgr->CancelTimer(id));  // not active yet
    Step(1);
    EXPECT_TRUE(mgr->CancelTimer(id));
    EXPECT_FALSE(mgr->CancelTimer(id));
    EXPECT_FALSE(mgr->CancelTimer(999));
    Step(1);
    EXPECT_EQ(mgr->ActiveCount(), 0);
    mgr->CancelAllTimer();
    // Numbering starts over after CancelAllTimer. An id kept from before that call can therefore
    // name a different, newer timer.
    EXPECT_EQ(mgr->AddTimer(1, nullptr, false, nullptr), 1);
}

TEST_F(TimerTest, TimerCancelledByAnotherStillUpdatesThatFrameAndZeroLoopFiresEveryFrame) {
    int bUpdates = 0, loops = 0;
    int b = 0;
    // b is captured by reference because its id is assigned only by the next statement. The
    // callback runs during a later Step, when b is set; a copy would still hold 0.
    mgr->AddTimer(
        0.0f, [&] { mgr->CancelTimer(b); }, false, nullptr);
    b = mgr->AddTimer(100.0f, nullptr, false, [&](float) { ++bUpdates; });
    mgr->AddTimer(
        0.0f, [&] { ++loops; }, true, nullptr);
    Step(1, 1.0f / 3);
    Step(1, 1.0f / 3);
    Step(1, 1.0f / 3);
    Step(1, 1.0f / 3);  // b has gathered >= 1 s by now if it were still active
    // A loop of zero length fires once per frame, including the frame that activates it: four
    // steps, four calls.
    EXPECT_EQ(loops, 4);
    EXPECT_EQ(bUpdates, 0);
    EXPECT_EQ(mgr->ActiveCount(), 1);  // only the loop remains
}

TEST_F(TimerTest, CancelAllFromACallbackIsSafe) {
    int runs = 0;
    mgr->AddTimer(
        0.0f,
        [&] {
            ++runs;
            mgr->CancelAllTimer();
        },
        true, nullptr);
    mgr->AddTimer(
        0.0f, [&] { ++runs; }, true, nullptr);
    Step(3);
    // The first callback empties the timer list while it is being updated. The second timer, due
    // in the same frame, no longer fires, and neither loop starts again, so the count stays at 1
    // over all three frames.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(mgr->ActiveCount(), 0);
}

}  // namespace
