// Shared records and enumerations of the toolkit's action-game vocabulary: attack, defence and
// base values, body sizes and the other enumerations, the entry of an object-pool list, and the
// two editor annotations.
//
// The records are plain values with no invariants beyond their fields; copying one copies
// everything. `DamageInfo`, `DefendInfo` and `ObjectPoolItem` are designer data: they have
// field codecs, so a registered component may expose fields of these types (and of the
// enumerations, by name or number) to scene and template files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/data.h"

enum class MainState : int32_t { Idle, Patrol, Fight, Prepare, Animing, Dying };
enum class BodySize : int32_t { small, big, other };
enum class AbilityType : int32_t { additive, replaceable, special, instant, weapon, equipment };
enum class DamageType : int32_t { Default, Explosion, Lightning, Poison };
enum class TriggerType : int32_t {
    Default,
    PlayerDamaged,
    MeleeDamaged,
    RangedDamaged,
    GunFire,
    EnemyHurt,
    EnemyHurtCritical,
    BullectCollision,
    EnemyAttacked,
    EnemyHPEmpty,
    EnemyDead,
    LevelStart,
    LevelComplete,
    PlayerHPEmpty
};
enum class MapSceneIndexes : int32_t { MapScene_1, MapScene_2, MapScene_3, MapScene_Boss };
enum class MapSceneSize : int32_t { Small, Big };
enum class ResourceTypes : int32_t { Diamond, Coin, Piece };
enum class RarityType : int32_t { Rarity1, Rarity2, Rarity3, Rarity4 };

/// The attacker's side of a hit. A new record is all zero (`DamageType::Default`).
class DamageInfo {
  public:
    DamageType damageType = DamageType::Default;
    float criticalValue = 0;
    float criticalAttackRate = 0;
    float basicAttack = 0;
    float punchAway = 0;
    float speed = 0;
};

/// The defender's side of a hit: its resistance to critical hits.
struct DefendInfo {
    int32_t DeCriticalValue = 0;
};

/// Base rates of a character.
class BasicInfo {
  public:
    BasicInfo(float attackRate, float hpRate, bool withAlertEffect)
        : attackRate(attackRate), hpRate(hpRate), withAlertEffect(withAlertEffect) {}

    float attackRate;
    float hpRate;
    bool withAlertEffect;

    /// Punch-away rate per body size: small 1.0, big 0.5, other 0.0. Built on first use and
    /// never changed afterwards.
    static const std::map<BodySize, float>& RadiusRateDict();
    /// The `RadiusRateDict` value of `bodySize`; throws std::out_of_range (key not found) for a
    /// value outside the three body sizes.
    static float GetPunchAwayRateByBodySize(BodySize bodySize);
};

/// One entry of an object-pool list: which template to copy, how many copies to make at
/// start, and whether the pool may grow when every copy is in use.
class ObjectPoolItem {
  public:
    /// An empty entry, as a designer list starts it.
    ObjectPoolItem() = default;
    /// Keeps the template and the flag; the amount is raised to at least 2.
    ObjectPoolItem(eng::TemplateRef objectToPool, int32_t amountToPool, bool shouldExpand)
        : objectToPool(objectToPool),
          amountToPool(amountToPool > 2 ? amountToPool : 2),
          shouldExpand(shouldExpand) {}

    eng::TemplateRef objectToPool = nullptr;
    int32_t amountToPool = 0;
    bool shouldExpand = true;
};

/// Editor annotation: the label under which the editor shows the annotated field. It carries
/// data only; nothing at run time reads it.
struct CustomLabelAttribute {
    explicit CustomLabelAttribute(std::string name) : name(std::move(name)) {}
    std::string name;
};

/// Editor annotation without data, marking an enumeration field edited as a set of flags.
struct EnumFlagsAttribute {};

// ---- designer data ------------------------------------------------------------------------
// Records are read from JSON objects whose keys are the field names; every key is optional, an
// unknown key or a value of the wrong type is a DataError naming the file and the field.

namespace eng {
template <>
struct FieldCodec<DamageInfo> {
    static void Read(const Json& j, DamageInfo& v, LoadContext& c);
};
template <>
struct FieldCodec<DefendInfo> {
    static void Read(const Json& j, DefendInfo& v, LoadContext& c);
};
/// {"objectToPool": template name or null, "amountToPool": n >= 0, "shouldExpand": bool}.
/// A data entry keeps its amount as written (the constructor's minimum of 2 is for code);
/// a negative amount is rejected.
template <>
struct FieldCodec<ObjectPoolItem> {
    static void Read(const Json& j, ObjectPoolItem& v, LoadContext& c);
};

#define BB_ENUM_NAMES(E)                                                \
    template <>                                                         \
    struct EnumNames<E> {                                               \
        static const std::vector<std::pair<const char*, int>>& names(); \
    };
BB_ENUM_NAMES(MainState)
BB_ENUM_NAMES(BodySize)
BB_ENUM_NAMES(AbilityType)
BB_ENUM_NAMES(DamageType)
BB_ENUM_NAMES(TriggerType)
BB_ENUM_NAMES(MapSceneIndexes)
BB_ENUM_NAMES(MapSceneSize)
BB_ENUM_NAMES(ResourceTypes)
BB_ENUM_NAMES(RarityType)
#undef BB_ENUM_NAMES
}  // namespace eng
