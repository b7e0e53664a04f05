// Layer masks, the damage roll, the sector test, range fans, Bézier points and the shared
// records of the combat toolkit.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/combat_defines.h"
#include "core/constant_defines.h"
#include "core/utility_battle.h"
#include "core/utility_bezier.h"
#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/render/debug_draw.h"
#include "support/engine_fixture.h"

namespace {

using eng::Vector3;
using testsupport::EngineTest;

// Compares axis by axis with an absolute tolerance of 1e-5. The expectations are non-fatal, so a
// bad x does not hide a bad y or z.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Replaces the engine's layer table for one test and puts the previous one back.
class LayerTable {
  public:
    // Reads the 32 current names before SetNames replaces them; in the other order the destructor
    // would put the test's own table back.
    explicit LayerTable(std::vector<std::string> names) {
        for (int i = 0; i < 32; ++i) saved_.push_back(eng::LayerMask::LayerToName(i));
        eng::LayerMask::SetNames(std::move(names));
    }
    // Runs on scope exit, so the table is restored even when a fatal assertion leaves the test
    // early.
    ~LayerTable() { eng::LayerMask::SetNames(saved_); }

  private:
    std::vector<std::string> saved_;
};

// Gives names to layers 0 and 8 to 12. The other slots stay empty strings, so the masks expected
// below follow from the index alone: layer 10 is 1 << 10 = 1024.
std::vector<std::string> ToolkitLayers() {
    std::vector<std::string> names(32);
    names[0] = "Default";
    names[8] = "bulletCollision";
    names[9] = "WallCollision";
    names[10] = "Enemy";
    names[11] = "Player";
    names[12] = "Floor";
    return names;
}

TEST(LayersDefine, MasksComeFromTheLayerTable) {
    LayerTable table(ToolkitLayers());
    // Bits 8, 9 and 10: 256 + 512 + 1024 = 1792. The bullet mask below lacks the enemy bit, which
    // leaves 256 + 512 = 768.
    EXPECT_EQ(LayersDefine::EnemyDetectionMasks(), 1792);
    EXPECT_EQ(LayersDefine::BulletCollisionMasks(), 768);
    EXPECT_EQ(LayersDefine::CollisionMasks(), 768);
    EXPECT_EQ(LayersDefine::WallCollisionMasks(), 512);
    EXPECT_EQ(LayersDefine::EnemyMask(), 1024);
    EXPECT_EQ(LayersDefine::PlayerMask(), 2048);
    // Player() and Floor() give the layer index, while the functions ending in Mask or Masks give
    // bits. Mixing the two up compiles, since both are plain integers.
    EXPECT_EQ(LayersDefine::Player(), 11);
    EXPECT_EQ(LayersDefine::Floor(), 12);
    EXPECT_EQ(LayersDefine::GetLayerId("Enemy"), 1024);  // a mask, not an index
    // An unknown name has index -1, and its mask comes out as bit 31 alone, which is the smallest
    // 32-bit integer.
    EXPECT_EQ(LayersDefine::GetLayerId("NoSuchLayer"), std::numeric_limits<int32_t>::min());
}

TEST(LayersDefine, IsRecomputedOnEveryAccessAndWrapsForMissingLayers) {
    {
        LayerTable table(ToolkitLayers());
        EXPECT_EQ(LayersDefine::Floor(), 12);
    }
    // The first table has already been restored by the end of its block, so this one starts from
    // the engine's own names. A value cached during the block would still give 12 for Floor().
    LayerTable empty(std::vector<std::string>(32));
    EXPECT_EQ(LayersDefine::Floor(), -1);
    EXPECT_EQ(LayersDefine::EnemyMask(), std::numeric_limits<int32_t>::min());
    // Two missing layers: bit 31 + bit 31 wraps to 0; the enemy's bit 31 is then added.
    EXPECT_EQ(LayersDefine::BulletCollisionMasks(), 0);
    EXPECT_EQ(LayersDefine::EnemyDetectionMasks(), std::numeric_limits<int32_t>::min());
}

// Covers the rolls whose outcome is certain, so the expected damage does not depend on the random
// generator. The damage is basicAttack, multiplied by criticalAttackRate on a critical hit, then
// cut to an integer: 10.9 gives 10, and 10.9 * 1.5 = 16.35 gives 16.
TEST_F(EngineTest, CalculateDamageTruncatesAndRollsCriticalHits) {
    struct Case {
        const char* name;
        float criticalValue, criticalAttackRate, basicAttack;
        int deCritical;
        bool withCritical;
        int damage;
        bool critical;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // With a defence of 0 the chance is 5 / (5 + 0) = 1, a certain critical. With both values 0
    // the quotient has no value, and the roll counts as not critical. Results too large for an int
    // stop at its maximum.
    const Case cases[] = {
        {"no critical roll", 5, 1.5f, 10.9f, 0, false, 10, false},
        {"certain critical", 5, 1.5f, 10.9f, 0, true, 16, true},
        {"both zero never critical", 0, 1.5f, 10.9f, 0, true, 10, false},
        {"negative truncates toward zero", 5, 1, -3.7f, 0, false, -3, false},
        {"huge saturates", 0, 0, 1e20f, 0, false, std::numeric_limits<int>::max(), false},
        {"infinite critical saturates", 5, inf, 1, 0, true, std::numeric_limits<int>::max(), true},
        {"not a number gives 0", 0, 0, std::nanf(""), 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamageInfo info;
        info.criticalValue = c.criticalValue;
        info.criticalAttackRate = c.criticalAttackRate;
        info.basicAttack = c.basicAttack;
        // Repeats the roll because a chance that is slightly off 0 or 1 could still pass once by
        // luck.
        for (int roll = 0; roll < 20; ++roll) {
            // Starts with the wrong answer, so the check fails if CalculateDamage leaves the
            // output parameter unwritten.
            bool isCritical = !c.critical;
            EXPECT_EQ(UtilityBattle::CalculateDamage(info, DefendInfo{c.deCritical}, isCritical,
                                                     c.withCritical),
                      c.damage);
            EXPECT_EQ(isCritical, c.critical);
        }
    }
}

// Here the chance is 1 / (1 + 3) = 0.25, so the outcome is counted over many rolls instead of
// being checked one by one.
TEST_F(EngineTest, CriticalChanceIsCriticalValueOverTheSumWithTheDefence) {
    DamageInfo info;
    info.criticalValue = 1;
    info.criticalAttackRate = 2;
    info.basicAttack = 10;
    int criticals = 0;
    for (int i = 0; i < 2000; ++i) {
        bool isCritical = false;
        int damage = UtilityBattle::CalculateDamage(info, DefendInfo{3}, isCritical, true);
        // Ties the damage to the reported flag in the same roll: 10 * 2 = 20 when critical,
        // otherwise the plain 10.
        EXPECT_EQ(damage, isCritical ? 20 : 10);
        criticals += isCritical ? 1 : 0;
    }
    // The standard deviation is sqrt(2000 * 0.25 * 0.75), about 19, so the bounds lie about five
    // deviations from 500. They still tell 0.25 apart from a chance such as 1/3, which would give
    // about 667.
    EXPECT_GT(criticals, 400);  // p = 0.25, about 500 of 2000 (seeded)
    EXPECT_LT(criticals, 600);
}

// Offset in the ground plane, with the angle measured from +z towards +x: Off(0, 5) is (0, 0, 5)
// and Off(90, 5) is about (5, 0, 0).
Vector3 Off(float degrees, float distance) {
    return Vector3{std::sin(degrees * eng::kDeg2Rad), 0, std::cos(degrees * eng::kDeg2Rad)} *
           distance;
}

TEST(UtilityBattle, SectorAndDistanceTests) {
    struct Case {
        const char* name;
        Vector3 enemy, direction;
        float angle, radius;
        bool inSector;
    };
    const Vector3 fwd{0, 0, 1};
    // The angle is the whole opening of the fan, so half of it lies on each side: 90 admits less
    // than 45 degrees off. Both limits are strict. An undefined direction counts as 90 off, so it
    // fails a 180 fan (90 is not below 90) but passes a 200 fan (90 is below 100). Straight behind
    // is 180 off, inside 361 / 2 = 180.5 but outside 359 / 2 = 179.5.
    const Case cases[] = {
        {"44 degrees off is inside a 90 fan", Off(44, 5), fwd, 90, 10, true},
        {"46 degrees off is outside", Off(46, 5), fwd, 90, 10, false},
        {"exactly radius away is outside", Off(0, 10), fwd, 90, 10, false},
        {"just inside the radius", Off(0, 9.99f), fwd, 90, 10, true},
        {"direction need not be unit length", Off(10, 5), fwd * 7, 30, 10, true},
        {"enemy on the player counts as 90 off", Vector3{}, fwd, 90, 10, false},
        {"... and is inside a fan wider than 180", Vector3{}, fwd, 200, 10, true},
        {"zero direction counts as 90 off", Off(0, 5), Vector3{}, 180, 10, false},
        {"behind is inside only a fan over a full turn", Off(180, 5), fwd, 361, 10, true},
        {"behind", Off(180, 5), fwd, 359, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A player away from the origin makes the test fail if the enemy's position is used
        // directly instead of its offset from the player.
        const Vector3 player{1, 2, 3};
        EXPECT_EQ(UtilityBattle::DetectEnemyInRage(player, player + c.enemy, c.direction, c.angle,
                                                   c.radius),
                  c.inSector);
    }
    // The 3-4-5 triangle gives a distance of exactly 5. This check accepts the limit itself,
    // unlike the sector test above.
    EXPECT_TRUE(UtilityBattle::CheckPointInRange({0, 0, 0}, {3, 4, 0}, 5));  // inclusive
    EXPECT_FALSE(UtilityBattle::CheckPointInRange({0, 0, 0}, {3, 4.001f, 0}, 5));
}

TEST_F(EngineTest, TransformOverloadsUseThePositionsAndTheAttackersForward) {
    auto* attacker = scene().CreateGameObject("attacker")->transform();
    auto* enemy = scene().CreateGameObject("enemy")->transform();
    attacker->SetPosition({1, 0, 0});
    // Turning 90 degrees about the up axis takes the default forward +z to +x, so the enemy, 3
    // units along +x, lies straight ahead.
    attacker->SetRotation(eng::Quaternion::AngleAxis(90, Vector3::up()));  // forward = +x
    enemy->SetPosition({4, 0, 0});
    EXPECT_TRUE(UtilityBattle::DetectEnemyInRage(attacker, enemy, 20, 5));
    // The enemy is exactly 3 away: the sector test excludes its radius, while CheckEnemyDistance
    // on the next line includes it.
    EXPECT_FALSE(UtilityBattle::DetectEnemyInRage(attacker, enemy, 20, 3));
    EXPECT_TRUE(UtilityBattle::CheckEnemyDistance(attacker, enemy, 3));
    enemy->SetPosition({1, 0, 3});  // along the old forward, 90 degrees off the new one
    EXPECT_FALSE(UtilityBattle::DetectEnemyInRage(attacker, enemy, 90, 5));

    // A null transform on either side yields false and one log line, hence the count of 2 for
    // these two calls.
    EXPECT_FALSE(UtilityBattle::DetectEnemyInRage(attacker, nullptr, 90, 5));
    EXPECT_FALSE(UtilityBattle::CheckEnemyDistance(nullptr, enemy, 5));
    EXPECT_EQ(log.CountContaining("transform is missing"), 2);
}

TEST_F(EngineTest, RangeFanDrawsOneLineEveryTenDegreesForThisFrame) {
    if (!eng::Application::isEditor()) GTEST_SKIP() << "debug lines exist in development builds";
    struct Case {
        float angle;
        size_t lines;
    };
    // Lines start at minus half the angle and go on in steps of 10 while they stay within plus
    // half. 45 gives 5 lines, 90 gives 10 with both edges, and 9.9 gives 1 because -4.95 + 10 is
    // past 4.95. 720 is held to the 36 lines of one full turn; negative and NaN angles draw
    // nothing.
    const Case cases[] = {{45, 5},
                          {90, 10},
                          {0, 1},
                          {9.9f, 1},
                          {-10, 0},
                          {720, 36},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // Lines stay in the list until a frame passes, so without clearing, the cases would add
        // up.
        eng::Debug::ClearDebugLines();
        UtilityBattle::DrawRangeGizmos({1, 0, 0}, {0, 0, 1}, c.angle, 2, eng::Color::red());
        EXPECT_EQ(eng::Debug::DebugLines().size(), c.lines);
    }

    eng::Debug::ClearDebugLines();
    UtilityBattle::DrawRangeGizmos({1, 0, 0}, {0, 0, 1}, 45, 2, eng::Color::red());
    const auto& lines = eng::Debug::DebugLines();
    ASSERT_EQ(lines.size(), 5u);
    // Half of 45 is 22.5, so the fan starts there and stops at 17.5; the next step, 27.5, would
    // leave it. The fan is therefore not symmetric about the forward direction.
    const float yaws[] = {-22.5f, -12.5f, -2.5f, 7.5f, 17.5f};
    for (size_t i = 0; i < 5; ++i) {
        ExpectNear(lines[i].start, {1, 0, 0});
        ExpectNear(lines[i].end, Vector3{1, 0, 0} + Off(yaws[i], 2));
        EXPECT_EQ(lines[i].color, eng::Color::red());
    }
    // The fan has no duration, so one frame removes it and a caller has to draw it again for the
    // next one.
    Step(1);
    EXPECT_TRUE(eng::Debug::DebugLines().empty());
}

TEST_F(EngineTest, DebugLinesWithADurationExpireOnGameTime) {
    if (!eng::Application::isEditor()) GTEST_SKIP() << "debug lines exist in development builds";
    eng::Debug::ClearDebugLines();
    eng::Debug::DrawLine({0, 0, 0}, {1, 0, 0}, eng::Color::green(), 0.5f);
    eng::Time::SetTimeScale(0);
    // This runs for twice the line's duration, but with a time scale of 0 none of it counts
    // towards the 0.5 seconds.
    RunFor(1.0f);
    EXPECT_EQ(eng::Debug::DebugLines().size(), 1u);  // game time stood still
    eng::Time::SetTimeScale(1);
    RunFor(0.4f);
    EXPECT_EQ(eng::Debug::DebugLines().size(), 1u);
    // Brings the counted time to 0.4 + 0.2 = 0.6, past the 0.5 the line was given.
    RunFor(0.2f);
    EXPECT_TRUE(eng::Debug::DebugLines().empty());
}

TEST_F(EngineTest, BezierPolylinesLeaveOutTheStartAndEndOnTheEndPoint) {
    log.Clear();
    auto line = UtilityBezier::GetLineBeizerList({0, 0, 0}, {4, 0, 0}, 4);
    ASSERT_EQ(line.size(), 4u);
    // Point i sits at t = (i + 1) / 4, so the start is left out and the last point is the end
    // itself.
    for (size_t i = 0; i < 4; ++i) ExpectNear(line[i], {static_cast<float>(i + 1), 0, 0});
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "(1.00, 0.00, 0.00)"), 1);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "(4.00, 0.00, 0.00)"), 1);

    // Despite its name this function takes three control points. At t = 0.5 their weights are 1/4,
    // 1/2 and 1/4, which gives (1, 1, 0).
    auto quad = UtilityBezier::GetCubicBeizerList({0, 0, 0}, {1, 2, 0}, {2, 0, 0}, 2);
    ASSERT_EQ(quad.size(), 2u);
    ExpectNear(quad[0], {1, 1, 0});
    ExpectNear(quad[1], {2, 0, 0});
    // Both functions log each point they return: 4 from the line and 2 from this curve.
    EXPECT_EQ(log.entries().size(), 6u);

    log.Clear();
    auto cubic =
        UtilityBezier::GetThreePowerBeizerList({0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, 2);
    ASSERT_EQ(cubic.size(), 2u);
    // With four control points the weights at t = 0.5 are 1/8, 3/8, 3/8 and 1/8, so x = 3/8 + 1/8
    // = 0.5 and y = 3/8 + 3/8 = 0.75. This variant writes no log lines.
    ExpectNear(cubic[0], {0.5f, 0.75f, 0});
    ExpectNear(cubic[1], {1, 0, 0});
    EXPECT_TRUE(log.entries().empty());

    // Zero segments is a valid request for no points. A negative or very large count is refused
    // with an exception.
    EXPECT_TRUE(UtilityBezier::GetLineBeizerList({}, {1, 1, 1}, 0).empty());
    EXPECT_THROW(UtilityBezier::GetLineBeizerList({}, {1, 1, 1}, -1), std::invalid_argument);
    EXPECT_THROW(UtilityBezier::GetThreePowerBeizerList({}, {}, {}, {}, 1 << 30),
                 std::invalid_argument);
}

TEST(UtilityBezier, SinglePoints) {
    ExpectNear(UtilityBezier::CalculateCubicBezierPoint(0.5f, {0, 0, 0}, {1, 2, 0}, {2, 0, 0}),
               {1, 1, 0});
    ExpectNear(UtilityBezier::CalculateLineBezierPoint(0.25f, {0, 0, 0}, {4, 8, -4}), {1, 2, -1});
    const Vector3 p0{1, 2, 3}, p1{4, 0, 1}, p2{-2, 5, 0}, p3{7, 7, 7};
    // At t = 0 and t = 1 the inner control points have no weight, so the curve must meet its end
    // points exactly.
    ExpectNear(UtilityBezier::CalculateThreePowerBezierPoint(0, p0, p1, p2, p3), p0);
    ExpectNear(UtilityBezier::CalculateThreePowerBezierPoint(1, p0, p1, p2, p3), p3);
}

TEST(CombatRecords, DefaultsConstructorsAndTables) {
    DamageInfo d;
    EXPECT_EQ(d.damageType, DamageType::Default);
    EXPECT_EQ(d.basicAttack + d.criticalValue + d.criticalAttackRate + d.punchAway + d.speed, 0);

    // Amounts of 0 or less are replaced by 2, while positive ones are kept.
    EXPECT_EQ(ObjectPoolItem(nullptr, 0, true).amountToPool, 2);
    EXPECT_EQ(ObjectPoolItem(nullptr, -5, true).amountToPool, 2);
    EXPECT_EQ(ObjectPoolItem(nullptr, 7, false).amountToPool, 7);
    EXPECT_FALSE(ObjectPoolItem(nullptr, 7, false).shouldExpand);
    EXPECT_TRUE(ObjectPoolItem().shouldExpand);

    BasicInfo b(1.5f, 2.0f, true);
    EXPECT_EQ(b.attackRate, 1.5f);
    EXPECT_EQ(b.hpRate, 2.0f);
    EXPECT_TRUE(b.withAlertEffect);
    EXPECT_EQ(BasicInfo::GetPunchAwayRateByBodySize(BodySize::small), 1.0f);
    EXPECT_EQ(BasicInfo::GetPunchAwayRateByBodySize(BodySize::big), 0.5f);
    EXPECT_EQ(BasicInfo::GetPunchAwayRateByBodySize(BodySize::other), 0.0f);
    // The value 3 lies outside the table of rates and must throw instead of yielding a rate.
    EXPECT_THROW(BasicInfo::GetPunchAwayRateByBodySize(static_cast<BodySize>(3)),
                 std::out_of_range);

    // Pins the numeric values, which would shift if an enumerator were inserted earlier in the
    // list.
    EXPECT_EQ(static_cast<int>(TriggerType::PlayerHPEmpty), 13);
    EXPECT_EQ(static_cast<int>(MainState::Dying), 5);
    EXPECT_EQ(ConstantDefines::DamageConsantInt, 602);
    EXPECT_EQ(TagType::PoisonFog, "PoisonFog");
    EXPECT_EQ(AnimationNames::Fire_MainWeapon, "Fire_MainWeapon");
    EXPECT_EQ(CustomLabelAttribute("Speed").name, "Speed");
}

TEST(CombatRecords, DesignerDataIsReadByFieldNameAndRejectedClearly) {
    eng::LoadContext ctx("assets/test.json", nullptr);
    DamageInfo d;
    eng::FieldCodec<DamageInfo>::Read(
        eng::Json::parse(R"({"damageType": "Poison", "basicAttack": 3.5, "speed": 2})"), d, ctx);
    EXPECT_EQ(d.damageType, DamageType::Poison);
    EXPECT_EQ(d.basicAttack, 3.5f);
    EXPECT_EQ(d.speed, 2.0f);
    DefendInfo def;
    eng::FieldCodec<DefendInfo>::Read(eng::Json::parse(R"({"DeCriticalValue": 4})"), def, ctx);
    EXPECT_EQ(def.DeCriticalValue, 4);

    struct Bad {
        const char* json;
        const char* fragment;
    };
    // Each message has to name the offending field or value. A misspelt field is an error, so a
    // typing mistake cannot quietly leave a default in place.
    const Bad bad[] = {
        {R"({"basicAtack": 1})", "basicAtack: unknown field"},
        {R"({"basicAttack": "high"})", "basicAttack: expected a number"},
        {R"({"damageType": "Fire"})", "unknown value \"Fire\""},
        {R"([1, 2])", "expected an object"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.json);
        try {
            DamageInfo x;
            eng::FieldCodec<DamageInfo>::Read(eng::Json::parse(b.json), x, ctx);
            // Reached only if Read accepts the bad input; without this line a missing exception
            // would let the case pass.
            ADD_FAILURE() << "accepted";
        } catch (const eng::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(b.fragment), std::string::npos) << e.what();
        }
    }
    ObjectPoolItem item;
    // Reading is stricter than the constructor: a negative amount in the data is an error here,
    // while the constructor turns it into 2.
    EXPECT_THROW(eng::FieldCodec<ObjectPoolItem>::Read(eng::Json::parse(R"({"amountToPool": -1})"),
                                                       item, ctx),
                 eng::DataError);
}

}  // namespace
