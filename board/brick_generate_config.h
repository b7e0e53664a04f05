// Row configurations and the brick palette: the designer data of row generation.
//
// `BrickGenerateConfig` is a table of row kinds, one column per list: entry j of
// `brickCountList`, `hasBigBrickList` and `hasBonusList` together describe row kind j. Each list
// is drawn without repeats by its own pool; `RandomBrickInfo` draws all three with one random
// number, so with lists of equal length the pools stay in step and deal every row kind once per
// cycle of as many rows as there are kinds. `Init` starts a fresh cycle (the board calls it at
// every new game).
//
// `BlockConfig` is the brick palette. Bricks index `colorList` directly, or `colourSafeList`
// while the player's colour-blind-safe choice is on (`Colour`); the pool is offered for random
// palette draws and set up on demand by `Init`. A brick's palette entry is drawn over
// `colorList`'s length from the game's random stream, so the colour-safe list must be exactly as
// long (a file whose lists differ is refused at load): the choice changes what a brick looks
// like, never the game's draws.
//
// Both are data assets that live for the program run. Their pools point into the asset's own
// lists, so a list must not be replaced while its pool is in use (call `Init` again after a
// change). A copy of an asset copies the lists and starts with pools that are not set up.
#pragma once

#include <vector>

#include "core/object_random_pool.h"
#include "engine/assets/data.h"
#include "engine/core/math.h"

/// One row as dealt by a configuration.
struct BrickInfo {
    int BrickCount = 0;
    bool hasBigBrick = false;
    bool hasBonusCircle = false;
};

class BrickGenerateConfig : public eng::DataAsset {
  public:
    BrickGenerateConfig() = default;
    BrickGenerateConfig(const BrickGenerateConfig& o)
        : eng::DataAsset(o),
          brickCountList(o.brickCountList),
          hasBigBrickList(o.hasBigBrickList),
          hasBonusList(o.hasBonusList) {}
    BrickGenerateConfig& operator=(const BrickGenerateConfig&) = delete;

    // Designer fields.
    std::vector<int> brickCountList;
    std::vector<bool> hasBigBrickList;
    std::vector<bool> hasBonusList;

    ObjectRandomPool<int> brickCountPool;
    ObjectRandomPool<bool> hasBigBrickPool;
    ObjectRandomPool<bool> hasBonusPool;

    /// Restarts the three pools (random, looping) over their lists.
    void Init();
    /// Deals the next row kind. An empty configuration deals an empty row.
    BrickInfo RandomBrickInfo();
};

class BlockConfig : public eng::DataAsset {
  public:
    BlockConfig() = default;
    BlockConfig(const BlockConfig& o)
        : eng::DataAsset(o), colorList(o.colorList), colourSafeList(o.colourSafeList) {}
    BlockConfig& operator=(const BlockConfig&) = delete;

    // Designer fields: the palette, and the one whose colours stay apart for colour-blind eyes
    // (empty: the colour-safe choice shows `colorList`).
    std::vector<eng::Color> colorList;
    std::vector<eng::Color> colourSafeList;

    /// Entry `id` (0 to `colorList.size()` - 1) of `colourSafeList` when `colourSafe` and that
    /// list is set, else of `colorList`.
    const eng::Color& Colour(std::size_t id, bool colourSafe) const {
        return colourSafe && !colourSafeList.empty() ? colourSafeList[id] : colorList[id];
    }

    ObjectRandomPool<eng::Color> blockColorPool;
    bool isInit = false;

    /// Sets the pool up over `colorList` when it is not set up yet, or always with
    /// `forceRefresh`.
    void Init(bool forceRefresh);
    /// Draws a palette colour without repeats (call `Init` first). An empty palette gives the
    /// default colour (all zero).
    eng::Color RandomColor();
};

namespace eng {
/// Lists of flags in data: `[true, false, ...]`.
template <>
struct FieldCodec<std::vector<bool>> {
    static void Read(const Json& j, std::vector<bool>& v, LoadContext& c) {
        size_t n = detail::ArraySize(j, c);
        v.assign(n, false);
        for (size_t i = 0; i < n; ++i) {
            LoadContext::Scope s(c, i);
            bool b = false;
            detail::ReadValue(detail::ArrayAt(j, i), b, c);
            v[i] = b;
        }
    }
};
}  // namespace eng
