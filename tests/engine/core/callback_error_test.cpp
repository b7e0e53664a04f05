// Exceptions escaping game code: raised inside a creation callback, a per-frame step, a timed
// sequence or a contact handler, the error is never swallowed. The frame finishes with every
// walk complete, then the first error leaves Engine::Tick, once, with its type and message.
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics2d.h"
#include "support/engine_fixture.h"

namespace {

using eng::DataError;
using eng::GameObject;
using testsupport::EngineTest;

// Places the error can be raised from; each test instance arms one. Thrower calls Fire from every
// callback and sequence named here, and SiteText uses the numeric values as an index into its name
// table, so the order must match there. A new site also needs a Fire call and an entry in the
// instantiation list.
enum class Site {
    Awake,
    Start,
    Update,
    FixedUpdate,
    LateUpdate,
    SequenceStep,
    NestedSequence,
    ContactHandler,
    OnDisable,
    OnDestroy
};

[[noreturn]] void Fail() {
    throw DataError("templates/ball.json", "components[4].distanceRate", "expected a number");
}

/// Throws the data error once, at the armed site.
class Thrower : public eng::Behaviour {
  public:
    // These switches are static because some throwers are built by a template or from scene data,
    // where the test holds no pointer to them. All live throwers share them, so the first to reach
    // the armed site raises the error.
    static inline Site site = Site::Update;
    static inline bool armed = false;
    static inline int outerResumed = 0;
    // Disarms before throwing, so a second pass through the same site returns false instead of
    // raising again. Fail never returns, which is why no return follows it.
    bool Fire(Site s) {
        if (!armed || site != s) return false;
        armed = false;
        Fail();
    }
    void Awake() override { Fire(Site::Awake); }
    void Start() override { Fire(Site::Start); }
    void Update() override { Fire(Site::Update); }
    void FixedUpdate() override { Fire(Site::FixedUpdate); }
    void LateUpdate() override { Fire(Site::LateUpdate); }
    void OnDisable() override { Fire(Site::OnDisable); }
    void OnDestroy() override { Fire(Site::OnDestroy); }
    void OnCollisionEnter2D(const eng::Collision2D&) override { Fire(Site::ContactHandler); }
    // Waits before each check, so the throw happens in a resume during a frame and not inside the
    // StartCoroutine call.
    eng::Coroutine Steps() {
        for (;;) {
            co_await eng::WaitForNextFrame{};
            Fire(Site::SequenceStep);
        }
    }
    // Throws after one wait, when Outer is already suspended on this sequence.
    eng::Coroutine Inner() {
        co_await eng::WaitForNextFrame{};
        Fire(Site::NestedSequence);
    }
    eng::Coroutine Outer() {
        co_await Inner();
        ++outerResumed;  // never: a failed nested sequence ends the one waiting on it
    }
};

/// Counts its steps and removes an object of its own every frame, to show that the failing
/// frame still ran to its end.
class Witness : public eng::Behaviour {
  public:
    int updates = 0, lateUpdates = 0;
    // Weak reference to the object made in the latest Update. It turns false only once the
    // deferred destruction has run, so it tells whether that stage of the frame was reached.
    eng::Ref<GameObject> doomed;
    void Update() override {
        ++updates;
        doomed = eng::CreateGameObject("doomed");
        eng::Destroy(doomed.get());
    }
    void LateUpdate() override { ++lateUpdates; }
};

class CallbackErrorTest : public EngineTest, public ::testing::WithParamInterface<Site> {
  protected:
    // Disarms even when a failed assertion ends the test early; the static flag would otherwise
    // carry over into the next test.
    ~CallbackErrorTest() override { Thrower::armed = false; }

    // Makes a gravity-free body with a circle of radius 0.25. Radius and gravity scale are set
    // inside the build bracket, the velocity only after EndBuild has closed it.
    GameObject* Body(const char* name, eng::Vector2 pos, eng::Vector2 velocity) {
        scene().BeginBuild();
        GameObject* go = scene().CreateGameObject(name);
        go->transform()->SetPosition({pos.x, pos.y, 0});
        auto* rb = go->AddComponent<eng::Rigidbody2D>();
        rb->gravityScale = 0;
        go->AddComponent<eng::CircleCollider2D>()->radius = 0.25f;
        scene().EndBuild();
        rb->SetVelocity(velocity);
        return go;
    }
};

// Runs once per site: one clean frame with the thrower unarmed, then the site's own setup, then
// arming, then steps until the error comes out of Step.
TEST_P(CallbackErrorTest, TheErrorLeavesTickAfterTheFrameFinished) {
    const Site site = GetParam();
    Thrower::site = site;
    Thrower::outerResumed = 0;
    GameObject* host = nullptr;
    if (site == Site::ContactHandler) {
        // The centres are 1 apart and the radii add up to 0.5, so at speed 20 the host closes the
        // gap of 0.5 in 0.025 s. The contact has to come after arming, because an enter before
        // that finds the thrower unarmed and passes unnoticed.
        host = Body("host", {0, 0}, {20, 0});
        Body("wall", {1, 0}, {0, 0});
    } else {
        host = scene().CreateGameObject("host");
    }
    Thrower* thrower = host->AddComponent<Thrower>();
    auto* witness = scene().CreateGameObject("witness")->AddComponent<Witness>();
    // Serves the Awake case, which needs a Thrower created after arming; the host's own Awake ran
    // when the component was added, with the flag still off.
    const eng::Template* tmpl = eng::DataLibrary::AddTemplate(
        "thrower", [](GameObject* root) { root->AddComponent<Thrower>(); });
    // The host's Start is spent in this unarmed frame, so the Start case adds a fresh object whose
    // Start is still to come.
    Step(1);
    if (site == Site::Start) scene().CreateGameObject("fresh")->AddComponent<Thrower>();
    if (site == Site::SequenceStep) thrower->StartCoroutine(thrower->Steps());
    if (site == Site::NestedSequence) thrower->StartCoroutine(thrower->Outer());
    // The template is built inside a step, the way the board builds its balls and bricks.
    if (site == Site::Awake)
        witness->StartCoroutine([](const eng::Template* t) -> eng::Coroutine {
            // The pointer arrives as a parameter and not as a capture: parameters are copied into
            // the coroutine frame, while captures live in the lambda object, which is gone by the
            // first resume.
            co_await eng::WaitForNextFrame{};
            eng::Instantiate(t);
        }(tmpl));
    // Destroy only queues the host, so its OnDestroy runs in the next step, after arming. Until
    // then it can still take the child created below.
    if (site == Site::OnDestroy) eng::Destroy(host);
    // Deactivated by a step, with a child that must be deactivated too.
    GameObject* child = scene().CreateGameObject("child", host->transform());
    if (site == Site::OnDisable)
        witness->StartCoroutine([](GameObject* go) -> eng::Coroutine {
            co_await eng::WaitForNextFrame{};
            go->SetActive(false);
        }(host));
    // Arming comes last, so nothing in the setup can use up the single throw.
    Thrower::armed = true;

    bool raised = false;
    for (int frame = 0; frame < 30 && !raised; ++frame) {
        const int before = witness->updates;
        try {
            Step(1);
        } catch (const DataError& e) {
            raised = true;
            EXPECT_EQ(e.file(), "templates/ball.json");
            EXPECT_EQ(e.path(), "components[4].distanceRate");
            EXPECT_NE(std::string(e.what()).find("expected a number"), std::string::npos);
            // The failing frame ran to its end: every step, the after-update step and the
            // destructions.
            EXPECT_EQ(witness->updates, before + 1);
            // Both witness counters advance together, so one saved value serves for both. A throw
            // in the first pass finds it at 1, from the clean frame, and expects 2 and 2.
            EXPECT_EQ(witness->lateUpdates, before + 1);
            EXPECT_FALSE(witness->doomed);
        }
    }
    ASSERT_TRUE(raised) << "the error was swallowed";
    EXPECT_FALSE(Thrower::armed);
    if (site == Site::OnDisable) {
        // The host's own OnDisable threw, yet the deactivation still had to reach the child below
        // it.
        EXPECT_FALSE(child->activeInHierarchy());
    }
    EXPECT_EQ(Thrower::outerResumed, 0);
    // Raised once; the engine goes on working afterwards.
    const int after = witness->updates;
    EXPECT_NO_THROW(Step(3));
    EXPECT_EQ(witness->updates, after + 3);
    // A newly queued destruction must be carried out too, which shows that the end-of-frame stage
    // still works after the error.
    GameObject* late = scene().CreateGameObject("late");
    eng::Ref<GameObject> lateRef(late);
    eng::Destroy(late);
    Step(1);
    EXPECT_FALSE(lateRef);
}

const char* SiteText(Site site) {
    static const char* const names[] = {
        "Awake",        "Start",          "Update",         "FixedUpdate", "LateUpdate",
        "SequenceStep", "NestedSequence", "ContactHandler", "OnDisable",   "OnDestroy"};
    return names[static_cast<int>(site)];
}

// GoogleTest finds this overload by argument-dependent lookup and prints the parameter by name in
// its messages.
void PrintTo(Site site, std::ostream* os) {
    *os << SiteText(site);
}

// The result becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
std::string SiteName(const ::testing::TestParamInfo<Site>& i) {
    return SiteText(i.param);
}

INSTANTIATE_TEST_SUITE_P(EverySite, CallbackErrorTest,
                         ::testing::Values(Site::Awake, Site::Start, Site::Update,
                                           Site::FixedUpdate, Site::LateUpdate, Site::SequenceStep,
                                           Site::NestedSequence, Site::ContactHandler,
                                           Site::OnDisable, Site::OnDestroy),
                         SiteName);

// This load happens inside the call, so the error leaves LoadSceneNow directly and not a later
// Tick.
TEST_F(EngineTest, AnErrorInACreationCallbackOfASceneLeavesTheSceneLoad) {
    testsupport::TempDir data;
    std::filesystem::create_directories(data.path() / "scenes");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the load reads it.
    std::ofstream(data.path() / "scenes" / "s.json")
        << R"({"objects": [{"name": "a", "components": [{"type": "CallbackErrorThrower"}]}]})";
    eng::Registry::Component<Thrower>("CallbackErrorThrower");
    eng::Engine::Options o;
    o.dataPath = data.str();
    Restart(o);
    eng::DataLibrary::Clear();
    Thrower::site = Site::Awake;
    Thrower::armed = true;
    EXPECT_THROW(engine().LoadSceneNow("s"), DataError);
    Thrower::armed = false;
    EXPECT_NO_THROW(Step(2));
    eng::DataLibrary::Clear();
    // The data path is static and outlives this test, so it is set back for the tests that follow.
    eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
}

}  // namespace
