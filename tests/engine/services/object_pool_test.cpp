// Object pool service: new copies, reuse after return, re-activation, and the harmless cases.
#include "engine/services/object_pool.h"

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "support/engine_fixture.h"

namespace {

// Counts activations, so a test can tell that a reused copy really went through OnEnable again.
class EnableCounter : public eng::Behaviour {
  public:
    int enables = 0;
    void OnEnable() override { ++enables; }
};

class ObjectPoolTest : public testsupport::EngineTest {
  protected:
    ObjectPoolTest() {
        shell = eng::DataLibrary::AddTemplate(
            "PoolTestShell", [](eng::GameObject* root) { root->AddComponent<EnableCounter>(); });
        pool = eng::ObjectPool::GetOrCreate();
    }
    const eng::Template* shell;
    eng::ObjectPool* pool;
};

TEST_F(ObjectPoolTest, OneServicePerEngine) {
    EXPECT_EQ(eng::ObjectPool::current(), pool);
    EXPECT_EQ(eng::ObjectPool::GetOrCreate(), pool);
}

TEST_F(ObjectPoolTest, ReturnDeactivatesAndGetReusesTheSameObject) {
    eng::GameObject* parent = scene().CreateGameObject("parent");
    // Handed out without a parent and at another position than the second Get asks for, so a pose
    // or parent left over from this first use would show up below.
    eng::GameObject* a = pool->Get(shell, {1, 2, 0}, {}, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->GetComponent<EnableCounter>()->enables, 1);
    EXPECT_EQ(pool->FreeCount(shell), 0);

    pool->Return(a);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_TRUE(pool->IsInPool(a));
    EXPECT_EQ(pool->FreeCount(shell), 1);

    eng::GameObject* b =
        pool->Get(shell, {-3, 4, 0}, eng::Quaternion::Euler({0, 0, 90}), parent->transform());
    EXPECT_EQ(b, a);
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_FALSE(pool->IsInPool(b));
    EXPECT_EQ(b->transform()->parent(), parent->transform());
    EXPECT_NEAR(b->transform()->position().x, -3, 1e-5f);
    EXPECT_NEAR(b->transform()->position().y, 4, 1e-5f);
    EXPECT_NEAR(b->transform()->eulerAngles().z, 90, 1e-3f);
    // One activation from each Get; the Return between them adds none.
    EXPECT_EQ(b->GetComponent<EnableCounter>()->enables, 2);

    // Nothing free: a second Get makes a new copy.
    eng::GameObject* c = pool->Get(shell, {}, {});
    EXPECT_NE(c, a);
}

TEST_F(ObjectPoolTest, HarmlessReturns) {
    pool->Return(nullptr);
    eng::GameObject* a = pool->Get(shell, {}, {});
    pool->Return(a);
    pool->Return(a);  // twice: kept once
    EXPECT_EQ(pool->FreeCount(shell), 1);
    // Only one copy is free, so this Get takes it and the next must make a new one. Had the double
    // return stored it twice, both calls would hand out the same object.
    EXPECT_EQ(pool->Get(shell, {}, {}), a);
    EXPECT_NE(pool->Get(shell, {}, {}), a);
}

TEST_F(ObjectPoolTest, ACopyDestroyedWhileFreeIsSkipped) {
    eng::GameObject* parent = scene().CreateGameObject("parent");
    // Placed under a scene object so that destroying the parent takes the free copy with it,
    // without the pool being told.
    eng::GameObject* a = pool->Get(shell, {}, {}, parent->transform());
    // The Ref turns false once its object is gone, while the raw pointer `a` would dangle and must
    // not be used after the Step.
    eng::Ref<eng::GameObject> ra(a);
    pool->Return(a);
    scene().Destroy(parent);
    // The check for destruction comes after a full frame, not directly after Destroy.
    Step();
    EXPECT_FALSE(ra);
    EXPECT_EQ(pool->FreeCount(shell), 0);
    eng::GameObject* b = pool->Get(shell, {}, {});
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeInHierarchy());
}

TEST_F(ObjectPoolTest, ACopyReactivatedByHandIsNotHandedOut) {
    eng::GameObject* a = pool->Get(shell, {}, {});
    pool->Return(a);
    // The pool still lists the copy as free at this point; Get has to notice that it is active and
    // pass over it, or two users would share one object.
    a->SetActive(true);
    eng::GameObject* b = pool->Get(shell, {}, {});
    EXPECT_NE(b, a);
}

TEST_F(ObjectPoolTest, AnObjectThePoolDidNotMakeIsDeactivatedAndKeptAside) {
    eng::GameObject* stray = scene().CreateGameObject("stray");
    pool->Return(stray);
    EXPECT_FALSE(stray->activeSelf());
    EXPECT_TRUE(pool->IsInPool(stray));
    EXPECT_TRUE(log.Contains("\"stray\" was not handed out by the pool"));
    // The stray counts as pooled but belongs to no template, so a Get for `shell` must not pick it
    // up.
    EXPECT_NE(pool->Get(shell, {}, {}), stray);
}

TEST_F(ObjectPoolTest, NullTemplateIsAnError) {
    EXPECT_EQ(pool->Get(nullptr, {}, {}), nullptr);
    EXPECT_TRUE(log.Contains("ObjectPool.Get: no template"));
}

}  // namespace
