/*
 * Turns layer names into indices and bit masks by asking the engine's layer table on each call.
 * The combined masks are built from the simpler ones.
 */
#include "core/constant_defines.h"

#include "engine/assets/data.h"

namespace {

int32_t MaskOf(std::string_view name) {
    const int layer = eng::LayerMask::NameToLayer(name);
    // Keeping only five bits of the count makes the shift defined for index -1: 0xFFFFFFFF & 31 is
    // 31.
    return static_cast<int32_t>(uint32_t{1} << (static_cast<uint32_t>(layer) & 31u));
}

// Two's-complement addition without signed overflow.
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

int32_t LayersDefine::Floor() {
    return eng::LayerMask::NameToLayer(name_floor);
}
int32_t LayersDefine::Player() {
    return eng::LayerMask::NameToLayer(name_player);
}
int32_t LayersDefine::EnemyMask() {
    return MaskOf(name_enemy);
}
int32_t LayersDefine::PlayerMask() {
    return MaskOf(name_player);
}
int32_t LayersDefine::WallCollisionMasks() {
    return MaskOf(name_wallCollision);
}
int32_t LayersDefine::BulletCollisionMasks() {
    // The layers must differ: two names on layer 3 would give 8 + 8 = 16, the bit of layer 4.
    return Add(MaskOf(name_bulletCollision), MaskOf(name_wallCollision));
}
int32_t LayersDefine::CollisionMasks() {
    return BulletCollisionMasks();
}
int32_t LayersDefine::EnemyDetectionMasks() {
    return Add(CollisionMasks(), EnemyMask());
}
int32_t LayersDefine::GetLayerId(std::string_view layerName) {
    return MaskOf(layerName);
}
