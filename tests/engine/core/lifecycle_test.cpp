// Frame order, lifecycle callbacks, deferred destruction and weak references.
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace {

using eng::Behaviour;
using eng::GameObject;
using eng::Ref;
using testsupport::EngineTest;

// Trace sink shared between the fixture and each Tracer. It is non-null only while a LifecycleTest
// exists, and Trace drops its text when it is null.
std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) {
    if (g_trace) g_trace->push_back(s);
}

class Tracer : public Behaviour {
  public:
    std::string id = "t";
    void Awake() override { Trace(id + ".Awake"); }
    void OnEnable() override { Trace(id + ".OnEnable"); }
    // The entry is written before the coroutine starts, so t.Start precedes t.Co0 in the expected
    // traces.
    void Start() override {
        Trace(id + ".Start");
        StartCoroutine(Co());
    }
    void FixedUpdate() override { Trace(id + ".Fixed"); }
    void Update() override { Trace(id + ".Update"); }
    void LateUpdate() override { Trace(id + ".Late"); }
    void OnDisable() override { Trace(id + ".OnDisable"); }
    void OnDestroy() override { Trace(id + ".OnDestroy"); }
    // Leaves one entry on each side of the suspension, so a trace shows both when the body first
    // runs and in which frame it resumes.
    eng::Coroutine Co() {
        Trace(id + ".Co0");
        co_await eng::WaitForNextFrame{};
        Trace(id + ".Co1");
    }
};

class LifecycleTest : public EngineTest {
  protected:
    LifecycleTest() { g_trace = &trace; }
    // Runs before the trace member and the EngineTest base are destroyed, so a callback fired
    // during base teardown finds null instead of a dead vector.
    ~LifecycleTest() override { g_trace = nullptr; }
    std::vector<std::string> trace;
};

TEST_F(LifecycleTest, FrameOrderFollowsTheContract) {
    GameObject* go = scene().CreateGameObject("a");
    go->AddComponent<Tracer>();
    // Awake and OnEnable run inside AddComponent because the object is active. No frame has been
    // stepped yet, so Start is still pending.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
    trace.clear();
    Step(1, 0.02f);  // exactly one fixed step
    // There is no t.Fixed in this frame: the behaviour gets its first FixedUpdate in the frame
    // after its Start. Co0 appears before Update, and Co1 has to wait for the next frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Start", "t.Co0", "t.Update", "t.Late"}));
    trace.clear();
    Step(1, 0.02f);
    // Fixed steps precede updates; the sequence resumes after Update and before LateUpdate.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Fixed", "t.Update", "t.Co1", "t.Late"}));
}

/// Counts its fixed updates, and from the first one on asks to be passed over until `until`.
class Sleeper : public Behaviour {
  public:
    // Step number to ask for; zero means that no request is made.
    long long until = 0;
    std::vector<long long> steps;
    void FixedUpdate() override {
        // Recorded before the request, so the call that asks to be passed over is itself in the
        // list. The request is repeated on later calls, but once the step count has reached
        // `until` it no longer holds anything back.
        steps.push_back(eng::Time::fixedStepCount());
        if (until > 0) SkipFixedUpdatesUntil(until);
    }
};

TEST_F(LifecycleTest, WalksPassOverIdleRunsAndStillCallEveryBehaviourInOrder) {
    // Runs of behaviours with nothing to do in a phase (passed over eight at a time) between
    // the ones that trace, at every offset within a run of eight.
    std::vector<std::string> expected;
    // Tracers land at i = 3, 10, 17, 24, 31, 38 and 40. The last one is also the last object, so a
    // walk that stops short of the end loses an expected entry.
    for (int i = 0; i < 41; ++i) {
        GameObject* go = scene().CreateGameObject("o" + std::to_string(i));
        if (i % 7 == 3 || i == 40) {
            go->AddComponent<Tracer>()->id = std::to_string(i);
            expected.push_back(std::to_string(i));
        } else {
            // A plain Behaviour overrides no callback, which makes it idle in the phases checked
            // below.
            go->AddComponent<Behaviour>();
        }
    }
    // The first frame only gets Start out of the way; its trace is thrown away because no Tracer
    // has a Fixed entry in it.
    Step(1, 0.02f);
    trace.clear();
    Step(1, 0.02f);
    // Each phase is picked out by suffix and the suffix cut off, so "10.Update" gives "10" and the
    // Co1 entries drop out. Comparing with the ids in creation order catches a missed call, a
    // repeated one and a wrong order.
    for (const char* phase : {".Fixed", ".Update", ".Late"}) {
        std::vector<std::string> got;
        for (const std::string& t : trace)
            if (t.size() > std::string(phase).size() && t.ends_with(phase))
                got.push_back(t.substr(0, t.size() - std::string(phase).size()));
        EXPECT_EQ(got, expected) << phase;
    }
}

TEST_F(LifecycleTest, ABehaviourPassedOverInFixedStepsIsCalledAgainAtItsStep) {
    GameObject* go = scene().CreateGameObject("a");
    auto* s = go->AddComponent<Sleeper>();
    Step(1, 0.02f);  // Start
    // The next fixed step to run. If the count is 1 here, first is 2 and until is 7; the eight
    // frames cover steps 2 to 9, and the calls come at 2, 7, 8 and 9.
    const long long first = eng::Time::fixedStepCount() + 1;
    s->until = first + 5;
    for (int i = 0; i < 8; ++i) Step(1, 0.02f);
    // Called at the first step, then at the step it asked for, and every step after it.
    ASSERT_GE(s->steps.size(), 3u);
    EXPECT_EQ(s->steps[0], first);
    EXPECT_EQ(s->steps[1], first + 5);
    EXPECT_EQ(s->steps[2], first + 6);
    // Zeroing the field keeps FixedUpdate from asking again, and the call below it replaces the
    // request already made. After both, two steps must give two calls.
    s->until = 0;
    s->SkipFixedUpdatesUntil(0);
    const size_t before = s->steps.size();
    Step(2, 0.02f);
    EXPECT_EQ(s->steps.size(), before + 2);
}

TEST_F(LifecycleTest, InactiveObjectsGetNoCallbacksUntilActivated) {
    GameObject* go = scene().CreateGameObject("a");
    // Deactivated before the component is added, so that even Awake is held back.
    go->SetActive(false);
    go->AddComponent<Tracer>();
    Step(3);
    EXPECT_TRUE(trace.empty());
    go->SetActive(true);
    // SetActive delivers both callbacks itself, without a frame being stepped.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
    trace.clear();
    go->SetActive(false);
    // No frame ran while the object was active, so neither Start nor Update shows up before
    // OnDisable.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.OnDisable"}));
}

TEST_F(LifecycleTest, DisablingABehaviourStopsItsSequencesAndUpdates) {
    GameObject* go = scene().CreateGameObject("a");
    auto* t = go->AddComponent<Tracer>();
    Step(1);  // Start + Co0
    t->SetEnabled(false);
    // Drops the first frame's entries together with whatever disabling itself traced.
    trace.clear();
    Step(3);
    EXPECT_EQ(trace, (std::vector<std::string>{}));  // no Update, no Co1
    t->SetEnabled(true);
    // Enabling again repeats OnEnable but not Awake.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    GameObject* parent = scene().CreateGameObject("p");
    GameObject* child = scene().CreateGameObject("c", parent->transform());
    auto* t = child->AddComponent<Tracer>();
    Ref<GameObject> rp(parent), rc(child);
    Ref<Tracer> rt(t);
    // Only the parent is named; the child and its component must go with it, which the three
    // references check separately.
    scene().Destroy(parent);
    EXPECT_TRUE(rp);
    EXPECT_TRUE(rc);
    EXPECT_TRUE(rt);
    trace.clear();
    Step(1);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rt);
    // An object marked for destruction still gets its whole frame, including a Start that was
    // pending, and only then OnDisable and OnDestroy.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Start", "t.Co0", "t.Update", "t.Late",
                                               "t.OnDisable", "t.OnDestroy"}));
    // Access through a dead reference throws rather than reaching the destroyed component.
    EXPECT_THROW((void)rt->id, eng::MissingReferenceError);
}

TEST_F(LifecycleTest, DestroyImmediateAndStaleRefsNeverAliasNewObjects) {
    GameObject* a = scene().CreateGameObject("a");
    Ref<GameObject> ra(a);
    scene().DestroyImmediate(a);
    EXPECT_FALSE(ra);
    GameObject* b = scene().CreateGameObject("b");  // may reuse the slot
    // Checked again now that b exists: if b took over a's slot, the old reference must still read
    // as dead and not as b.
    EXPECT_FALSE(ra);
    EXPECT_TRUE(Ref<GameObject>(b));
}

TEST_F(LifecycleTest, TransformHierarchyKeepsWorldValues) {
    GameObject* p = scene().CreateGameObject("p");
    p->transform()->SetPosition({1, 2, 0});
    p->transform()->SetLocalScale({2, 2, 1});
    p->transform()->SetLocalEulerAngles({0, 0, 90});
    GameObject* c = scene().CreateGameObject("c");
    c->transform()->SetPosition({1, 4, 0});
    // With no second argument, SetParent keeps the world position and recomputes the local one.
    c->transform()->SetParent(p->transform());
    EXPECT_NEAR(c->transform()->position().x, 1, 1e-5);
    EXPECT_NEAR(c->transform()->position().y, 4, 1e-5);
    // Local position: (0, 2) world offset, rotated back by 90 degrees and halved.
    EXPECT_NEAR(c->transform()->localPosition().x, 1, 1e-5);
    EXPECT_NEAR(c->transform()->localPosition().y, 0, 1e-5);
    EXPECT_EQ(p->transform()->childCount(), 1);
    p->transform()->DetachChildren();
    EXPECT_EQ(p->transform()->childCount(), 0);
    EXPECT_NEAR(c->transform()->position().y, 4, 1e-5);
}

TEST(EulerAngles, RoundTripThroughQuaternions) {
    for (eng::Vector3 e :
         {eng::Vector3{0, 0, 0}, {0, 0, 90}, {30, 45, 60}, {10, 200, 350}, {80, 10, 20}}) {
        eng::Vector3 back = eng::Quaternion::Euler(e).eulerAngles();
        // The angle between the two rotations is compared, not the triples, because different
        // Euler angles can describe the same rotation.
        float ang = eng::Quaternion::Angle(eng::Quaternion::Euler(e), eng::Quaternion::Euler(back));
        EXPECT_LT(ang, 0.05f) << e.x << "," << e.y << "," << e.z;
    }
    // A quarter turn about z takes the x axis onto the y axis.
    eng::Vector3 z = eng::Quaternion::Euler(0, 0, 90) * eng::Vector3{1, 0, 0};
    EXPECT_NEAR(z.y, 1, 1e-5);
}

TEST_F(LifecycleTest, TimeScaleZeroFreezesGameTimeNotRealTime) {
    eng::Time::SetTimeScale(0);
    Step(30, 0.1f);
    EXPECT_FLOAT_EQ(eng::Time::time(), 0);
    // 30 frames of 0.1 s add up to 3 s of real time, while scaled time stays at 0.
    EXPECT_NEAR(eng::Time::realtimeSinceStartup(), 3.0f, 1e-4);
    eng::Time::SetTimeScale(1);
    Step(1, 1.0f);  // clamped to 1/3 s
    EXPECT_NEAR(eng::Time::deltaTime(), 1.0f / 3, 1e-6);
    // The 30 frozen frames count as well, plus the one after them.
    EXPECT_EQ(eng::Time::frameCount(), 31);
}

}  // namespace

namespace {

class PoseProbe : public eng::Behaviour {
  public:
    // Position at the moment of Awake, which tells a pose set before Awake from one applied later.
    eng::Vector3 seenAtAwake{};
    bool awake = false;
    void Awake() override {
        awake = true;
        seenAtAwake = transform()->position();
    }
};

class Spawner : public eng::Behaviour {
  public:
    PoseProbe* child = nullptr;
    bool childAwakeWhenReturned = false;
    void Awake() override {
        const eng::Template* t = eng::DataLibrary::AddTemplate(
            "pose-probe", [](eng::GameObject* root) { root->AddComponent<PoseProbe>(); });
        eng::GameObject* go = eng::Instantiate(t, {3, 4, 0}, eng::Quaternion::identity());
        child = go->GetComponent<PoseProbe>();
        // Copied right after Instantiate returns. Reading child->awake at the end of the test
        // could not tell an immediate Awake from one delayed until EndBuild.
        childAwakeWhenReturned = child->awake;
    }
};

TEST_F(LifecycleTest, InstantiateInsideABuildReturnsAwakenedObjectsAtTheirPose) {
    // The spawner itself is made inside a build (as a scene load does).
    scene().BeginBuild();
    auto* s = scene().CreateGameObject("spawner")->AddComponent<Spawner>();
    scene().EndBuild();
    // An assertion that ends the test, since the lines below dereference the child.
    ASSERT_NE(s->child, nullptr);
    EXPECT_TRUE(s->childAwakeWhenReturned);
    EXPECT_EQ(s->child->seenAtAwake, eng::Vector3(3, 4, 0));
}

}  // namespace
