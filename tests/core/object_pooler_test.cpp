// The list-based object pool: set-up, hand-out order, growth, and bad indices.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/object_pooler.h"
#include "engine/assets/data.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::EngineTest;

// Registers a template whose set-up callback does nothing, so the tests deal with pooling alone.
// The designer data in the last test refers to the template by this same name.
class ObjectPoolerTest : public EngineTest {
  protected:
    ObjectPoolerTest() {
        bullet = eng::DataLibrary::AddTemplate("PoolerTestBullet", [](eng::GameObject*) {});
    }
    /// An awake pooler without entries.
    ObjectPooler* MakePooler(std::vector<ObjectPoolItem> items = {}) {
        eng::GameObject* go = scene().CreateGameObject("pooler");
        go->SetActive(false);  // set the designer list before Awake
        auto* pooler = go->AddComponent<ObjectPooler>();
        pooler->itemsToPool = std::move(items);
        // Activation runs Awake, which builds the pools from the list set above.
        go->SetActive(true);
        return pooler;
    }
    /// Index in the pool of the copy handed out, -1 for none.
    static int Take(ObjectPooler* pooler, int pool, bool activate = true) {
        eng::GameObject* copy = pooler->GetPooledObject(pool);
        if (!copy) return -1;
        EXPECT_FALSE(copy->activeSelf());
        // A copy counts as taken while it is active; handing it out does not mark it. Without this
        // step it stays free for a later round.
        if (activate) copy->SetActive(true);
        const auto& all = pooler->GetAllPooledObjects(pool);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == copy) return static_cast<int>(i);
        ADD_FAILURE() << "copy is not in its pool";
        // Keeps a copy from elsewhere apart from -1, which means that the pool gave nothing.
        return -2;
    }
    eng::TemplateRef bullet = nullptr;
};

ObjectPoolItem Entry(eng::TemplateRef t, int amount, bool expand) {
    ObjectPoolItem item;
    item.objectToPool = t;
    item.amountToPool = amount;  // as designer data: no minimum
    item.shouldExpand = expand;
    return item;
}

TEST_F(ObjectPoolerTest, AwakeBuildsOneInactivePoolPerEntryUnderThePooler) {
    ObjectPooler* pooler = MakePooler({Entry(bullet, 3, false), Entry(bullet, 2, true)});
    EXPECT_EQ(ObjectPooler::SharedInstance(), pooler);
    ASSERT_EQ(pooler->pooledObjectsList().size(), 2u);
    EXPECT_EQ(pooler->GetAllPooledObjects(0).size(), 3u);
    EXPECT_EQ(pooler->GetAllPooledObjects(1).size(), 2u);
    // Points at the pool built last, here the second.
    EXPECT_EQ(pooler->pooledObjects(), &pooler->pooledObjectsList()[1]);
    EXPECT_EQ(pooler->positions(), (std::vector<int>{0, 0}));
    EXPECT_EQ(pooler->transform()->childCount(), 5);
    for (const auto& copy : pooler->GetAllPooledObjects(0)) {
        ASSERT_TRUE(copy);
        EXPECT_FALSE(copy->activeSelf());
        EXPECT_EQ(copy->transform()->parent(), pooler->transform());
    }
    // The shared instance is the pooler that awoke last, even one without entries.
    ObjectPooler* second = MakePooler();
    EXPECT_EQ(ObjectPooler::SharedInstance(), second);
}

TEST_F(ObjectPoolerTest, HandsOutRoundRobinAfterTheLastOneAndGrowsOnlyWhenAllowed) {
    ObjectPooler* pooler = MakePooler({Entry(bullet, 3, false), Entry(bullet, 3, true)});
    // The last position starts at 0 and the search begins one after it, so the order is 1, 2, then
    // round to 0. The copies stay active, so three calls use up either pool.
    for (int pool : {0, 1}) {
        EXPECT_EQ(Take(pooler, pool), 1);
        EXPECT_EQ(Take(pooler, pool), 2);
        EXPECT_EQ(Take(pooler, pool), 0);
    }
    EXPECT_EQ(Take(pooler, 0), -1);  // may not grow
    EXPECT_EQ(pooler->GetAllPooledObjects(0).size(), 3u);
    EXPECT_EQ(Take(pooler, 1), 3);  // a new fourth copy
    EXPECT_EQ(pooler->GetAllPooledObjects(1).size(), 4u);
    EXPECT_EQ(pooler->positions()[1], 0);  // growth leaves the last position alone
    // 3 + 3 first copies plus the grown one, which is also placed under the pooler.
    EXPECT_EQ(pooler->transform()->childCount(), 7);

    // Given back in turn, copies cycle 1, 2, 0, 1 ...
    ObjectPooler* cycling = MakePooler({Entry(bullet, 3, false)});
    // Each copy is free again before the next call, yet the search moves on from the last position
    // instead of going back to the lowest free copy.
    for (int expected : {1, 2, 0, 1, 2}) {
        eng::GameObject* copy = cycling->GetPooledObject(0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy, cycling->GetAllPooledObjects(0)[static_cast<size_t>(expected)].get());
        copy->SetActive(true);
        copy->SetActive(false);
    }
}

TEST_F(ObjectPoolerTest, UntakenAndDestroyedCopiesAndTheSingleCopyPool) {
    // Each pool serves one case: 0 for copies left inactive, 1 and 2 for a single copy without and
    // with growth, 3 for a destroyed copy.
    ObjectPooler* pooler = MakePooler({Entry(bullet, 3, false), Entry(bullet, 1, false),
                                       Entry(bullet, 1, true), Entry(bullet, 3, false)});
    EXPECT_EQ(Take(pooler, 0, /*activate=*/false), 1);
    EXPECT_EQ(Take(pooler, 0), 2);
    EXPECT_EQ(Take(pooler, 0), 0);
    EXPECT_EQ(Take(pooler, 0), 1);  // never activated, so still free

    // The search leaves out the last position itself. That position starts at 0, so a pool of one
    // has nothing to offer although its copy is inactive.
    EXPECT_EQ(Take(pooler, 1, false), -1);  // the one copy is the "last handed out"
    EXPECT_EQ(Take(pooler, 2, false), 1);   // so an expanding pool grows instead
    EXPECT_EQ(pooler->GetAllPooledObjects(2).size(), 2u);

    // The destroyed copy keeps its slot, so the other indices do not shift. From 0 the search
    // passes 1 and takes 2, then 0; after that slot 1 is dead and copy 2 is active, so nothing is
    // left.
    scene().DestroyImmediate(pooler->GetAllPooledObjects(3)[1].get());
    EXPECT_EQ(Take(pooler, 3), 2);  // the destroyed copy is skipped
    EXPECT_EQ(Take(pooler, 3), 0);
    EXPECT_EQ(Take(pooler, 3), -1);
}

TEST_F(ObjectPoolerTest, AddObjectBuildsAPoolOfAtLeastTwoAndReturnsItsIndex) {
    ObjectPooler* pooler = MakePooler();
    // The amount is raised from 1 to 2, and the stored entry shows the raised value. With a single
    // copy the search would have nothing to test.
    EXPECT_EQ(pooler->AddObject(bullet, 1, false), 0);
    EXPECT_EQ(pooler->GetAllPooledObjects(0).size(), 2u);
    EXPECT_EQ(pooler->itemsToPool[0].amountToPool, 2);
    EXPECT_EQ(pooler->AddObject(bullet, 4, true), 1);
    EXPECT_EQ(pooler->GetAllPooledObjects(1).size(), 4u);
    EXPECT_EQ(pooler->pooledObjects(), &pooler->pooledObjectsList()[1]);
    EXPECT_EQ(Take(pooler, 0), 1);
    EXPECT_EQ(Take(pooler, 0), 0);

    // Before Awake only the entry is noted; Awake builds it with the rest.
    eng::GameObject* go = scene().CreateGameObject("sleeping");
    go->SetActive(false);
    auto* sleeping = go->AddComponent<ObjectPooler>();
    // The index is returned before the pool exists. It stays right because Awake builds one pool
    // per entry in list order.
    EXPECT_EQ(sleeping->AddObject(bullet, 3, false), 0);
    EXPECT_TRUE(sleeping->pooledObjectsList().empty());
    go->SetActive(true);
    EXPECT_EQ(sleeping->GetAllPooledObjects(0).size(), 3u);
}

TEST_F(ObjectPoolerTest, BadIndicesThrowAndAMissingTemplateIsLogged) {
    ObjectPooler* pooler = MakePooler({Entry(bullet, 2, false)});
    // With one pool only index 0 is valid; 1 is the first index past the end.
    for (int index : {-1, 1, 99}) {
        EXPECT_THROW(pooler->GetPooledObject(index), std::out_of_range);
        EXPECT_THROW(pooler->GetAllPooledObjects(index), std::out_of_range);
    }
    log.Clear();
    // The entry still takes index 1, so the index that threw above is now accepted and gives an
    // empty pool.
    EXPECT_EQ(pooler->AddObject(nullptr, 3, true), 1);
    EXPECT_TRUE(pooler->GetAllPooledObjects(1).empty());
    EXPECT_EQ(pooler->GetPooledObject(1), nullptr);
    // Two messages since the log was cleared, although three copies were asked for, so the error
    // is not repeated per copy.
    EXPECT_EQ(log.Count(eng::LogLevel::Error, "ObjectPooler: pool 1 has no template to copy"), 2);
}

TEST_F(ObjectPoolerTest, IsRegisteredWithItsDesignerList) {
    const eng::TypeInfo* type = eng::Registry::Find("ObjectPooler");
    ASSERT_NE(type, nullptr);
    eng::GameObject* go = scene().CreateGameObject("from data");
    go->SetActive(false);
    auto* pooler = go->AddComponent<ObjectPooler>();
    eng::LoadContext ctx("scenes/test.json", &scene());
    // The fields must be applied while the object is inactive, since Awake reads the list. The
    // template name is resolved to the registered template, and the second entry leaves out
    // shouldExpand to show that it defaults to true.
    eng::ApplyFields(pooler, *type, eng::Json::parse(R"({"itemsToPool": [
        {"objectToPool": "PoolerTestBullet", "amountToPool": 3, "shouldExpand": false},
        {"objectToPool": null, "amountToPool": 0}]})"),
                     ctx);
    ASSERT_EQ(pooler->itemsToPool.size(), 2u);
    EXPECT_EQ(pooler->itemsToPool[0].objectToPool, bullet);
    EXPECT_FALSE(pooler->itemsToPool[0].shouldExpand);
    EXPECT_TRUE(pooler->itemsToPool[1].shouldExpand);
    go->SetActive(true);
    EXPECT_EQ(pooler->GetAllPooledObjects(0).size(), 3u);
    EXPECT_TRUE(pooler->GetAllPooledObjects(1).empty());
}

}  // namespace
