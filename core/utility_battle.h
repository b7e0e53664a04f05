// Combat geometry and the damage roll.
//
// Stateless static helpers. The geometry works in 3D world units with y as the vertical axis:
// a range fan is a set of rays in the plane around the vertical axis through a position. The
// damage roll draws from the engine's Game stream (`eng::Random`), so a seeded run
// rolls the same critical hits.
//
// Transform arguments are raw pointers used only for the call; a null one is reported in the
// engine's error log and the call does nothing (or returns false).
#pragma once

#include "core/combat_defines.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

class UtilityBattle {
  public:
    /// Angular step of the range fan, in degrees.
    static constexpr int AngleMin = 10;

    /// Draws the range fan from the transform's position along its forward direction.
    static void DrawRangeGizmos(const eng::Transform* transform, float angle, float radius,
                                eng::Color color);
    /// Draws the range fan as debug lines for this frame (development builds only): one line
    /// of length `radius` from `position` every 10 degrees about the vertical axis, starting at
    /// -angle/2, int(angle / 10) + 1 lines in all (none for a negative or non-finite angle).
    /// Lines that would repeat a direction already drawn (a fan wider than a full turn) are
    /// not drawn again.
    static void DrawRangeGizmos(eng::Vector3 position, eng::Vector3 direction, float angle,
                                float radius, eng::Color color);

    /// The sector test with the attacker's position, the enemy's position and the attacker's
    /// forward direction.
    static bool DetectEnemyInRage(const eng::Transform* attacker, const eng::Transform* enemy,
                                  float angle, float radius);
    /// True when the enemy lies strictly inside the sector: the angle between `direction` and
    /// the way to the enemy is less than angle/2 and the distance is less than `radius`. An
    /// enemy at the player's position, or a zero direction, counts as 90 degrees off.
    static bool DetectEnemyInRage(eng::Vector3 playerPosition, eng::Vector3 enemyPosition,
                                  eng::Vector3 direction, float angle, float radius);

    /// `CheckPointInRange` of the two transforms' positions.
    static bool CheckEnemyDistance(const eng::Transform* attacker, const eng::Transform* enemy,
                                   float radius);
    /// True when the two points are at most `radius` apart (inclusive).
    static bool CheckPointInRange(eng::Vector3 sourcePosition, eng::Vector3 destinationPosition,
                                  float radius);

    /// Rolls one hit. Without `withCritical` the damage is `basicAttack`; otherwise the hit is
    /// critical with probability criticalValue / (criticalValue + DeCriticalValue) (never when
    /// both are 0) and then deals basicAttack x criticalAttackRate. The damage is truncated
    /// toward zero; a value outside the 32-bit range saturates and a non-number gives 0.
    /// `isCritical` is always written.
    static int CalculateDamage(const DamageInfo& damageInfo, const DefendInfo& defendInfo,
                               bool& isCritical, bool withCritical);
};
