// Shared names of the toolkit's action-game vocabulary: constants, tag names, layer names and
// masks, and animation parameter names.
//
// Everything here is static. The text constants are `std::string_view`s of string literals, so
// they live for the whole program. `LayersDefine`'s values are not cached: each call reads the
// engine's layer table (`eng::LayerMask`) anew, so a table replaced at run time (or by a test)
// is seen at once.
#pragma once

#include <cstdint>
#include <string_view>

class ConstantDefines {
  public:
    static constexpr int32_t ScreenWidth = 1440;
    static constexpr int32_t ScreenHeight = 2560;
    static constexpr int32_t CircleDegree = 360;
    static constexpr int32_t DamageConsantInt = 602;
    static constexpr int32_t DetectRange = 30;
};

/// Tag names of scene objects.
class TagType {
  public:
    static constexpr std::string_view TagPlayer = "Player";
    static constexpr std::string_view TagEnemy = "Enemy";
    static constexpr std::string_view Weapon = "Weapon";
    static constexpr std::string_view Untagged = "Untagged";
    static constexpr std::string_view Default = "Default";
    static constexpr std::string_view Ground = "Ground";
    static constexpr std::string_view Wall = "Wall";
    static constexpr std::string_view PoisonFog = "PoisonFog";
    static constexpr std::string_view Shield = "Shield";
};

/// Layer names and the layer indices and masks computed from them.
///
/// A mask is 1 shifted left by the layer index with the shift count taken modulo 32, so a
/// name that no layer has (index -1) gives the mask with only bit 31 set (INT32_MIN). Masks are
/// combined by 32-bit addition, which equals their union while the layers differ; the sum wraps
/// around on overflow (two missing names add up to 0) instead of being undefined.
class LayersDefine {
  public:
    static constexpr std::string_view name_bulletCollision = "bulletCollision";
    static constexpr std::string_view name_wallCollision = "WallCollision";
    static constexpr std::string_view name_floor = "Floor";
    static constexpr std::string_view name_player = "Player";
    static constexpr std::string_view name_enemy = "Enemy";

    /// Layer index of "Floor" (-1 when no layer has the name).
    static int32_t Floor();
    /// Layer index of "Player" (-1 when no layer has the name).
    static int32_t Player();
    static int32_t EnemyMask();
    static int32_t PlayerMask();
    static int32_t WallCollisionMasks();
    /// Mask of "bulletCollision" plus mask of "WallCollision".
    static int32_t BulletCollisionMasks();
    /// The same as `BulletCollisionMasks`.
    static int32_t CollisionMasks();
    /// `CollisionMasks` plus `EnemyMask`.
    static int32_t EnemyDetectionMasks();
    /// The mask (not the index) of the layer with the given name.
    static int32_t GetLayerId(std::string_view layerName);
};

class AnimatorParameters {
  public:
    static constexpr std::string_view Move = "Move";
    static constexpr std::string_view Fire = "Fire";
    static constexpr std::string_view Hurt = "Hurt";
    static constexpr std::string_view BulletEmpty = "BulletEmpty";
    static constexpr std::string_view BulletReload = "BulletReload";
    static constexpr std::string_view InputHorizontal = "InputHorizontal";
    static constexpr std::string_view InputVertical = "InputVertical";
};

class AnimationNames {
  public:
    static constexpr std::string_view Dodge = "Dodge";
    static constexpr std::string_view Idle = "Idle";
    static constexpr std::string_view Move = "Move";
    static constexpr std::string_view Fire_MainWeapon = "Fire_MainWeapon";
};

class EnemyAnimationParameters {
  public:
    static constexpr std::string_view Move = "Move";
    static constexpr std::string_view Hurt = "Hurt";
    static constexpr std::string_view Dead = "Dead";
    static constexpr std::string_view Attack = "Attack";
    static constexpr std::string_view Prepare = "Prepare";
};
