// Stop hooks of particle effects: each acts once its system has stopped, by its type, and the
// pooled looping effect's life; the loop and play-on-activation helpers.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "effects/particle_system_controllers.h"
#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/render.h"
#include "engine/services/object_pool.h"
#include "support/engine_fixture.h"

namespace {

using eng::GameObject;
using eng::ParticleSystem;

// A short burst: emission ends after 0.1 s, the last particle dies 0.2 s after it was born.
void ShortBurst(ParticleSystem* ps) {
    // All five particles come in one burst, so the system has stopped 0.3 s after it began at the
    // latest: 0.1 s of emission plus 0.2 s of life.
    ps->burstCount = 5;
    ps->main.duration = 0.1f;
    ps->main.startLifetime = 0.2f;
}

// Fixture for the stop hooks. MakeEffect builds an inactive effect, the test sets the hook's
// fields and activates it, and running time past the burst lets the system stop and call the hook.
class ParticleHooksTest : public testsupport::EngineTest {
  protected:
    // A parent holding an effect child whose system plays on creation.
    template <class Hook>
    Hook* MakeEffect(GameObject** parentOut = nullptr) {
        GameObject* parent = scene().CreateGameObject("holder");
        GameObject* fx = scene().CreateGameObject("effect", parent->transform());
        // Inactive while it is put together, so the system does not start before the test has set
        // the hook's fields.
        fx->SetActive(false);
        // The system goes in before the hook, since the hook works with the ParticleSystem on its
        // own object.
        ShortBurst(fx->AddComponent<ParticleSystem>());
        Hook* hook = fx->AddComponent<Hook>();
        if (parentOut) *parentOut = parent;
        return hook;
    }
    // Twice the 0.3 s that a burst can last, so the hook has been called by the time this returns.
    void RunUntilStopped() { RunFor(0.6f); }
};

// Destroy differs from the expected value, so the test fails if the hook leaves the authored stop
// action in place.
TEST_F(ParticleHooksTest, StartSwitchesTheStopActionToCallback) {
    ParticleSystemStopped* hook = MakeEffect<ParticleSystemStopped>();
    auto* ps = hook->GetComponent<ParticleSystem>();
    ps->main.stopAction = eng::ParticleSystemStopAction::Destroy;
    hook->gameObject()->SetActive(true);
    // The switch is expected after the first frame, not at the moment of activation.
    Step();
    EXPECT_EQ(ps->main.stopAction, eng::ParticleSystemStopAction::Callback);
}

// Despawn and disable both leave the target inactive. Only the pool query tells them apart, which
// is why each case carries the pooled flag.
TEST_F(ParticleHooksTest, StoppedActsOnItselfOrItsParentByType) {
    struct Case {
        PsCallbackType type;
        // True if the effect itself is switched off, false if its parent is.
        bool selfTarget;
        bool pooled;
    };
    // The first case is the default value: the parent goes back to the pool, not the effect.
    for (const Case& c : {Case{ParticleSystemStopped{}.psCallbackType, false, true},
                          Case{PsCallbackType::DespawnSelf, true, true},
                          Case{PsCallbackType::DisableParent, false, false},
                          Case{PsCallbackType::DisableSelf, true, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        GameObject* parent = nullptr;
        ParticleSystemStopped* hook = MakeEffect<ParticleSystemStopped>(&parent);
        hook->psCallbackType = c.type;
        GameObject* self = hook->gameObject();
        self->SetActive(true);
        Step();
        // The effect must survive its first frame, so a hook that acts at once instead of at the
        // stop fails here.
        EXPECT_TRUE(self->activeInHierarchy());
        RunUntilStopped();
        GameObject* target = c.selfTarget ? self : parent;
        GameObject* other = c.selfTarget ? parent : self;
        // activeSelf is needed here: when the parent is switched off, the effect is inactive in
        // the hierarchy too, but its own flag stays true.
        EXPECT_FALSE(target->activeSelf());
        EXPECT_TRUE(other->activeSelf());
        // An object that was not taken from the pool can still be handed to it: the holder was
        // created directly in the scene.
        EXPECT_EQ(eng::ObjectPool::GetOrCreate()->IsInPool(target), c.pooled);
        EXPECT_FALSE(eng::ObjectPool::GetOrCreate()->IsInPool(other));
        scene().DestroyImmediate(parent);
    }
}

// The controller acts on the object in psRoot. Here that is the holder, so the effect below it
// goes along.
TEST_F(ParticleHooksTest, ControllerActsOnItsRootByType) {
    struct Case {
        CallbackType type;
        bool destroyed, pooled;
    };
    for (const Case& c :
         {Case{CallbackType::Despawn, false, true}, Case{CallbackType::Disable, false, false},
          Case{CallbackType::Destroy, true, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        GameObject* parent = nullptr;
        auto* hook = MakeEffect<ParticleSystemController>(&parent);
        hook->psCallbackType = c.type;
        hook->psRoot = parent;
        hook->gameObject()->SetActive(true);
        // The Ref turns false once the object is destroyed. The raw parent pointer gives no such
        // sign, so it is only used after checking root.
        eng::Ref<GameObject> root(parent);
        RunUntilStopped();
        // An ASSERT, because the branch below depends on knowing whether the object still exists.
        ASSERT_EQ(!root, c.destroyed);
        if (root) {
            EXPECT_FALSE(parent->activeSelf());
            EXPECT_EQ(eng::ObjectPool::GetOrCreate()->IsInPool(parent), c.pooled);
            scene().DestroyImmediate(parent);
        }
    }
}

// With psRoot left empty the controller takes its own object as the root during the first frame,
// and the default type destroys it.
TEST_F(ParticleHooksTest, ControllerWithoutRootRemovesItsOwnObjectOnlyWhenParticlesAreGone) {
    GameObject* parent = nullptr;
    auto* hook = MakeEffect<ParticleSystemController>(&parent);
    EXPECT_EQ(hook->psCallbackType, CallbackType::Destroy);
    // A Ref, since the object is expected to be gone by the end of the test.
    eng::Ref<GameObject> self(hook->gameObject());
    self->SetActive(true);
    Step();
    // Read while the hook still exists. After the run below it is destroyed along with its object.
    EXPECT_TRUE(hook->psRoot == self.get());
    // This is past the 0.1 s of emission but before the 0.2 s lifetime has run out, the window in
    // which removal would be too early.
    RunFor(0.15f);  // emission over, particles still alive
    EXPECT_TRUE(self);
    EXPECT_GT(self->GetComponent<ParticleSystem>()->particleCount(), 0);
    RunFor(0.3f);
    EXPECT_FALSE(self);
    // Only the effect goes; its parent is left in the scene.
    EXPECT_TRUE(eng::IsAlive(parent));
}

TEST_F(ParticleHooksTest, CallbackControllerInvokesItsEventOnce) {
    auto* hook = MakeEffect<ParticleSystemCallbackController>();
    int calls = 0;
    hook->callback.AddListener([&] { ++calls; });
    hook->gameObject()->SetActive(true);
    RunUntilStopped();
    EXPECT_EQ(calls, 1);
    // Running on after the stop must not raise the event a second time.
    RunUntilStopped();
    EXPECT_EQ(calls, 1);

    auto* empty = MakeEffect<ParticleSystemCallbackController>();
    empty->gameObject()->SetActive(true);
    RunUntilStopped();  // an empty event is fine
}

TEST_F(ParticleHooksTest, ADisabledHookIsNotTold) {
    auto* hook = MakeEffect<ParticleSystemCallbackController>();
    int calls = 0;
    hook->callback.AddListener([&] { ++calls; });
    hook->gameObject()->SetActive(true);
    // One frame lets the hook start normally, so the test covers a hook switched off later, not
    // one that never started.
    Step();
    hook->SetEnabled(false);
    RunUntilStopped();
    EXPECT_EQ(calls, 0);
}

// The hook is added to an object without a system. It must not fail, and the warning names the
// object so it can be found in a scene.
TEST_F(ParticleHooksTest, HookWithoutParticleSystemWarns) {
    scene().CreateGameObject("bare")->AddComponent<ParticleSystemStopped>();
    Step();
    EXPECT_TRUE(log.Contains("ParticleSystemStopped on \"bare\" has no ParticleSystem"));
}

// At the top of the scene there is no parent to switch off. The hook reports an error and leaves
// the effect itself active instead of falling back to it.
TEST_F(ParticleHooksTest, ParentActionsWithoutParentAreErrors) {
    auto* go = scene().CreateGameObject("root effect");
    // Kept inactive until the type is set, as in MakeEffect.
    go->SetActive(false);
    ShortBurst(go->AddComponent<ParticleSystem>());
    go->AddComponent<ParticleSystemStopped>()->psCallbackType = PsCallbackType::DisableParent;
    go->SetActive(true);
    RunUntilStopped();
    EXPECT_TRUE(go->activeSelf());
    EXPECT_TRUE(log.Contains("DisableParent needs a parent object"));
}

// One life of a pooled looping effect: the spawner ends the loop, the child's hook re-arms it
// and returns the root to the pool, and the next spawn loops again.
TEST_F(ParticleHooksTest, LoopControllerReturnsItsParentReadyToLoopAgain) {
    // The builder describes the effect once and the pool creates instances from it. Both objects
    // have a looping system, but only the child has the hook.
    const eng::Template* t =
        eng::DataLibrary::AddTemplate("HooksTestLoopingEffect", [](GameObject* root) {
            auto* rootPs = root->AddComponent<ParticleSystem>();
            ShortBurst(rootPs);
            rootPs->main.loop = true;
            GameObject* child = root->scene()->CreateGameObject("hook", root->transform());
            auto* ps = child->AddComponent<ParticleSystem>();
            ShortBurst(ps);
            ps->main.loop = true;
            child->AddComponent<ParticleSystemLoopController>();
        });
    eng::ObjectPool* pool = eng::ObjectPool::GetOrCreate();
    GameObject* root = pool->Get(t, {}, {});
    auto* childPs = root->transform()->GetChild(0)->gameObject()->GetComponent<ParticleSystem>();
    RunFor(1.0f);
    EXPECT_TRUE(childPs->isPlaying());  // looping: still emitting after ten durations

    // Called on the root, it also changes the systems below it. Besides clearing the loop flag it
    // ends emission at once, so isPlaying is false while particles are still alive.
    ParticleSystemLoopController::SetParticlSystemLoopStatus(root, false);
    EXPECT_FALSE(childPs->main.loop);
    EXPECT_FALSE(childPs->isPlaying());
    EXPECT_GT(childPs->particleCount(), 0);  // live particles finish
    EXPECT_TRUE(root->activeSelf());
    RunUntilStopped();
    // The hook sits on the child, and what it switches off and returns to the pool is the root.
    EXPECT_FALSE(root->activeSelf());
    EXPECT_TRUE(pool->IsInPool(root));
    // Both loop flags must be set again before reuse. Otherwise the next spawn would play a single
    // burst and stop.
    EXPECT_TRUE(childPs->main.loop);
    EXPECT_TRUE(root->GetComponent<ParticleSystem>()->main.loop);
    // Two systems stopped but only one hook exists, so the message may appear once only.
    EXPECT_EQ(log.CountContaining("ParticleSystemLoopController OnParticleSystemStopped() hook"),
              1);

    // Getting the same object back shows that the instance is reused, so the loop check below
    // really tests the flags that were set again.
    EXPECT_EQ(pool->Get(t, {}, {}), root);
    RunFor(1.0f);
    EXPECT_TRUE(childPs->isPlaying());
}

// The child is inactive, so a search limited to active objects would miss its system.
TEST_F(ParticleHooksTest, PlayOnAwakeHelperReachesInactiveChildren) {
    GameObject* root = scene().CreateGameObject("root");
    auto* a = root->AddComponent<ParticleSystem>();
    GameObject* child = scene().CreateGameObject("child", root->transform());
    child->SetActive(false);
    auto* b = child->AddComponent<ParticleSystem>();
    ParticleSystemLoopController::SetParticleSystemPlayOnAwake(root, false);
    EXPECT_FALSE(a->playOnAwake);
    EXPECT_FALSE(b->playOnAwake);
    ParticleSystemLoopController::SetParticleSystemPlayOnAwake(root, true);
    EXPECT_TRUE(b->playOnAwake);
    // Both helpers accept a null root and do nothing.
    ParticleSystemLoopController::SetParticleSystemPlayOnAwake(nullptr, true);
    ParticleSystemLoopController::SetParticlSystemLoopStatus(nullptr, false);
}

TEST_F(ParticleHooksTest, HookTypesReadFromData) {
    const eng::TypeInfo* type = eng::Registry::Find("ParticleSystemStopped");
    ASSERT_NE(type, nullptr);
    auto* hook = scene().CreateGameObject("fx")->AddComponent<ParticleSystemStopped>();
    eng::LoadContext ctx("templates/test.json", &scene());
    // The enum value is given by name in the JSON, which is parsed from memory.
    eng::ApplyFields(hook, *type, eng::Json::parse(R"({"psCallbackType": "DisableSelf"})"), ctx);
    EXPECT_EQ(hook->psCallbackType, PsCallbackType::DisableSelf);
    // An unknown name is an error, not a silent fallback to the default.
    EXPECT_THROW(
        eng::ApplyFields(hook, *type, eng::Json::parse(R"({"psCallbackType": "Explode"})"), ctx),
        eng::DataError);
    // The other three hooks must be registered as well, or data could not refer to them by type
    // name.
    ASSERT_NE(eng::Registry::Find("ParticleSystemController"), nullptr);
    ASSERT_NE(eng::Registry::Find("ParticleSystemCallbackController"), nullptr);
    ASSERT_NE(eng::Registry::Find("ParticleSystemLoopController"), nullptr);
}

}  // namespace
