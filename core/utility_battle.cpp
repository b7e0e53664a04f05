/*
 * Combat geometry and damage: draws a fan of debug lines, tests for an enemy in a sector or within
 * a distance, and rolls critical hits. The transform overloads log an error and stop when a
 * transform is missing, and otherwise pass positions and forward vectors to the vector versions.
 * Distances and angles are measured in three dimensions, so height counts.
 */
#include "core/utility_battle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/debug_draw.h"

namespace {

// Degrees per radian as the sector test defines it.
constexpr float kRadToDegree = 57.29578f;

// Yaw steps needed to cover every distinct direction of a fan: 0 .. 35 gives 36 directions
// 10 degrees apart, and step 36 would repeat step 0.
constexpr int kMaxFanStep = 360 / UtilityBattle::AngleMin - 1;

bool CheckTransforms(const eng::Transform* a, const eng::Transform* b, const char* op) {
    if (a && b) return true;
    eng::Debug::LogError(std::string("UtilityBattle.") + op + ": transform is missing");
    return false;
}

// Cuts toward zero: 12.9 becomes 12 and -12.9 becomes -12. The checks come first because casting
// NaN or an out-of-range float to int is undefined.
int TruncateToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (v < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

void UtilityBattle::DrawRangeGizmos(const eng::Transform* transform, float angle, float radius,
                                    eng::Color color) {
    if (!transform) {
        eng::Debug::LogError("UtilityBattle.DrawRangeGizmos: transform is missing");
        return;
    }
    DrawRangeGizmos(transform->position(), transform->forward(), angle, radius, color);
}

void UtilityBattle::DrawRangeGizmos(eng::Vector3 position, eng::Vector3 direction, float angle,
                                    float radius, eng::Color color) {
    if (!std::isfinite(angle)) return;
    const float steps = angle / static_cast<float>(AngleMin);
    if (steps < 0) return;
    // The limit is compared in float before the cast, so a huge angle ends at kMaxFanStep instead
    // of overflowing.
    const int n = steps >= static_cast<float>(kMaxFanStep) ? kMaxFanStep : static_cast<int>(steps);
    for (int i = 0; i <= n; ++i) {
        // Centres the fan on the direction: an angle of 90 gives steps 0 to 9, with yaw from -45
        // to 45.
        const float yaw = static_cast<float>(AngleMin * i) - angle / 2;
        const eng::Vector3 rotated =
            eng::Quaternion::AngleAxis(yaw, eng::Vector3::up()) * direction;
        eng::Debug::DrawLine(position, position + rotated * radius, color);
    }
}

bool UtilityBattle::DetectEnemyInRage(const eng::Transform* attacker, const eng::Transform* enemy,
                                      float angle, float radius) {
    if (!CheckTransforms(attacker, enemy, "DetectEnemyInRage")) return false;
    return DetectEnemyInRage(attacker->position(), enemy->position(), attacker->forward(), angle,
                             radius);
}

bool UtilityBattle::DetectEnemyInRage(eng::Vector3 playerPosition, eng::Vector3 enemyPosition,
                                      eng::Vector3 direction, float angle, float radius) {
    const eng::Vector3 d = enemyPosition - playerPosition;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const float c =
        eng::Mathf::Clamp(eng::Vector3::Dot(d.normalized(), direction.normalized()), -1.0f, 1.0f);
    const float offAngle = std::acos(c) * kRadToDegree;
    // The angle is the full width of the sector: with 90, an enemy 40 degrees off passes and one
    // 50 degrees off fails. The negated comparison also rejects NaN.
    if (!(offAngle < angle / 2)) return false;
    // The edge is outside here, while CheckPointInRange includes it: at radius 5, a distance of
    // exactly 5 fails this test and passes that one.
    return d.magnitude() < radius;
}

bool UtilityBattle::CheckEnemyDistance(const eng::Transform* attacker, const eng::Transform* enemy,
                                       float radius) {
    if (!CheckTransforms(attacker, enemy, "CheckEnemyDistance")) return false;
    return CheckPointInRange(attacker->position(), enemy->position(), radius);
}

bool UtilityBattle::CheckPointInRange(eng::Vector3 sourcePosition, eng::Vector3 destinationPosition,
                                      float radius) {
    return eng::Vector3::Distance(sourcePosition, destinationPosition) <= radius;
}

int UtilityBattle::CalculateDamage(const DamageInfo& damageInfo, const DefendInfo& defendInfo,
                                   bool& isCritical, bool withCritical) {
    isCritical = false;
    if (!withCritical) return TruncateToInt(damageInfo.basicAttack);
    // A criticalValue of 30 against a DeCriticalValue of 70 gives 30 / 100 = 0.3. When both are 0
    // the quotient is NaN and the hit stays normal.
    const float p = damageInfo.criticalValue /
                    (damageInfo.criticalValue + static_cast<float>(defendInfo.DeCriticalValue));
    const float r = eng::Random::Range(0.0f, 1.0f);
    isCritical = r <= p;  // false when p is not a number
    const float damage = isCritical ? damageInfo.basicAttack * damageInfo.criticalAttackRate
                                    : damageInfo.basicAttack;
    // The fraction is dropped only after the multiplication: 12.5 at a rate of 1.5 is 18.75 and
    // returns 18.
    return TruncateToInt(damage);
}
