// Rows of a panel's buttons without holes.
//
// `ButtonGrid` sits on an object of a panel whose children are buttons anchored at its centre.
// After every frame's updates (and when enabled) it places its active children, in child
// order, in rows of `columns` cells of `cellWidth` x `cellHeight` with `spacingX` and
// `spacingY` between them: the first row's centre is the object's own position, the rows go
// down from it, and each row, a last one with fewer buttons too, is centred. A button that a
// panel hides (the Watch or Best game button while there is no game to watch) so leaves no
// empty cell: the buttons after it move up into its place. Only an anchored position that
// differs is written.
#pragma once

#include "engine/core/component.h"

class ButtonGrid : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    int columns = 2;
    float cellWidth = 310;
    float cellHeight = 170;
    float spacingX = 20;
    float spacingY = 40;

    /// Places the active children (see the header comment).
    void Refresh();

    void OnEnable() override;
    void LateUpdate() override;
};
