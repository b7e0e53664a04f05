/*
 * Deals random rows and palette colours from pools over the asset's own lists; `Init` has to set
 * the pools up before the first draw.
 */
#include "board/brick_generate_config.h"

#include "engine/core/random.h"

void BrickGenerateConfig::Init() {
    brickCountPool.Init(brickCountList, true, true);
    hasBigBrickPool.Init(hasBigBrickList, true, true);
    hasBonusPool.Init(hasBonusList, true, true);
}

BrickInfo BrickGenerateConfig::RandomBrickInfo() {
    int r = eng::Random::Range(0, static_cast<int>(brickCountList.size()));
    BrickInfo info;
    info.BrickCount = brickCountPool.GetRandomObject(r);
    info.hasBigBrick = hasBigBrickPool.GetRandomObject(r);
    info.hasBonusCircle = hasBonusPool.GetRandomObject(r);
    return info;
}

void BlockConfig::Init(bool forceRefresh) {
    // Without `forceRefresh`, a repeated call leaves the pool alone, so a cycle of draws under way
    // is not restarted.
    if (!isInit || forceRefresh) {
        blockColorPool.Init(colorList, true, true);
        isInit = true;
    }
}

eng::Color BlockConfig::RandomColor() {
    int r = eng::Random::Range(0, static_cast<int>(colorList.size()));
    return blockColorPool.GetRandomObject(r);
}
