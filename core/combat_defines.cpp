/*
 * Loads the designer records from JSON and holds the lookup tables for enumeration names and
 * punch-away rates. Each record codec lists its fields as readers bound to the members of the
 * record being filled, and `ReadRecord` walks the JSON keys and hands each value to the matching
 * reader. Keys missing from the JSON leave their members as they were, so defaults come from the
 * record itself.
 */
#include "core/combat_defines.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using eng::Json;
using eng::LoadContext;

// `read` writes straight into a member of the record being loaded, so a `RecordField` must not
// outlive that record.
struct RecordField {
    const char* name;
    std::function<void(const Json&, LoadContext&)> read;
};

// Reads a JSON object key by key; every key must name one of `fields`.
void ReadRecord(const Json& j, LoadContext& c, const std::vector<RecordField>& fields) {
    // The code after both `Fail` calls relies on them not returning: `f` would be null at the
    // `read` call.
    if (!j.is_object()) c.Fail("expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Puts the key on the context's path for this iteration, so an error in the value names
        // its field.
        LoadContext::Scope s(c, it.key());
        const RecordField* f = nullptr;
        for (const RecordField& candidate : fields)
            if (it.key() == candidate.name) f = &candidate;
        if (!f) c.Fail("unknown field");
        f->read(it.value(), c);
    }
}

template <class T>
RecordField FieldOf(const char* name, T& target) {
    // Captures the target by reference; `name` is kept as a bare pointer, so pass a literal.
    return {name,
            [&target](const Json& j, LoadContext& c) { eng::FieldCodec<T>::Read(j, target, c); }};
}

}  // namespace

const std::map<BodySize, float>& BasicInfo::RadiusRateDict() {
    static const std::map<BodySize, float> dict{
        {BodySize::small, 1.0f}, {BodySize::big, 0.5f}, {BodySize::other, 0.0f}};
    return dict;
}

float BasicInfo::GetPunchAwayRateByBodySize(BodySize bodySize) {
    const auto& dict = RadiusRateDict();
    // A value cast from outside the enumeration, such as 7, is not in the map and ends in the
    // exception, with 7 in its message.
    auto it = dict.find(bodySize);
    if (it == dict.end())
        throw std::out_of_range("GetPunchAwayRateByBodySize: no rate for body size " +
                                std::to_string(static_cast<int32_t>(bodySize)));
    return it->second;
}

namespace eng {

void FieldCodec<DamageInfo>::Read(const Json& j, DamageInfo& v, LoadContext& c) {
    ReadRecord(
        j, c,
        {FieldOf("damageType", v.damageType), FieldOf("criticalValue", v.criticalValue),
         FieldOf("criticalAttackRate", v.criticalAttackRate), FieldOf("basicAttack", v.basicAttack),
         FieldOf("punchAway", v.punchAway), FieldOf("speed", v.speed)});
}

void FieldCodec<DefendInfo>::Read(const Json& j, DefendInfo& v, LoadContext& c) {
    ReadRecord(j, c, {FieldOf("DeCriticalValue", v.DeCriticalValue)});
}

void FieldCodec<ObjectPoolItem>::Read(const Json& j, ObjectPoolItem& v, LoadContext& c) {
    // `amountToPool` has a hand-written reader because its range is checked after decoding, which
    // `FieldOf` does not do.
    ReadRecord(j, c,
               {FieldOf("objectToPool", v.objectToPool),
                {"amountToPool",
                 [&v](const Json& a, LoadContext& cc) {
                     FieldCodec<int32_t>::Read(a, v.amountToPool, cc);
                     // Every pooled copy is built at start: a huge amount would exhaust memory.
                     eng::detail::CheckBound(v.amountToPool, eng::InRange(0, 10000), cc);
                 }},
                FieldOf("shouldExpand", v.shouldExpand)});
}

// The numbers are typed by hand and must equal the enumerators' values in the header. Inserting an
// enumerator in the middle shifts the later ones, so their entries need renumbering as well.
#define BB_ENUM_TABLE(E, ...)                                                     \
    const std::vector<std::pair<const char*, int>>& EnumNames<E>::names() {       \
        static const std::vector<std::pair<const char*, int>> table{__VA_ARGS__}; \
        return table;                                                             \
    }
BB_ENUM_TABLE(MainState, {"Idle", 0}, {"Patrol", 1}, {"Fight", 2}, {"Prepare", 3}, {"Animing", 4},
              {"Dying", 5})
BB_ENUM_TABLE(BodySize, {"small", 0}, {"big", 1}, {"other", 2})
BB_ENUM_TABLE(AbilityType, {"additive", 0}, {"replaceable", 1}, {"special", 2}, {"instant", 3},
              {"weapon", 4}, {"equipment", 5})
BB_ENUM_TABLE(DamageType, {"Default", 0}, {"Explosion", 1}, {"Lightning", 2}, {"Poison", 3})
BB_ENUM_TABLE(TriggerType, {"Default", 0}, {"PlayerDamaged", 1}, {"MeleeDamaged", 2},
              {"RangedDamaged", 3}, {"GunFire", 4}, {"EnemyHurt", 5}, {"EnemyHurtCritical", 6},
              {"BullectCollision", 7}, {"EnemyAttacked", 8}, {"EnemyHPEmpty", 9}, {"EnemyDead", 10},
              {"LevelStart", 11}, {"LevelComplete", 12}, {"PlayerHPEmpty", 13})
BB_ENUM_TABLE(MapSceneIndexes, {"MapScene_1", 0}, {"MapScene_2", 1}, {"MapScene_3", 2},
              {"MapScene_Boss", 3})
BB_ENUM_TABLE(MapSceneSize, {"Small", 0}, {"Big", 1})
BB_ENUM_TABLE(ResourceTypes, {"Diamond", 0}, {"Coin", 1}, {"Piece", 2})
BB_ENUM_TABLE(RarityType, {"Rarity1", 0}, {"Rarity2", 1}, {"Rarity3", 2}, {"Rarity4", 3})
#undef BB_ENUM_TABLE

}  // namespace eng
