/*
 * Lays out an object's active rect children in centred rows. `Refresh` keeps nothing between
 * calls: it rebuilds the list and recomputes each slot, so the run in `LateUpdate` picks up
 * children shown, hidden or reordered since.
 */
#include "ui/button_grid.h"

#include <algorithm>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

void ButtonGrid::Refresh() {
    std::vector<eng::RectTransform*> shown;
    for (eng::Transform* child : transform()->children()) {
        // `activeSelf` ignores hidden parents; the `IsRect` test is what makes the cast below
        // valid.
        if (!child->gameObject()->activeSelf() || !child->IsRect()) continue;
        shown.push_back(static_cast<eng::RectTransform*>(child));
    }
    const int n = static_cast<int>(shown.size());
    // Keeps the division and modulo below off zero if code sets `columns` to 0.
    const int perRow = std::max(1, columns);
    for (int i = 0; i < n; ++i) {
        const int row = i / perRow, column = i % perRow;
        // With the defaults, three buttons give x -165 and 165, then a lone third at x 0, y -210.
        const int inRow = std::min(perRow, n - row * perRow);
        const float x = (static_cast<float>(column) - static_cast<float>(inRow - 1) * 0.5f) *
                        (cellWidth + spacingX);
        const float y = -static_cast<float>(row) * (cellHeight + spacingY);
        const eng::Vector2 at{x, y};
        if (shown[static_cast<std::size_t>(i)]->anchoredPosition() != at)
            shown[static_cast<std::size_t>(i)]->SetAnchoredPosition(at);
    }
}

void ButtonGrid::OnEnable() {
    Refresh();
}

void ButtonGrid::LateUpdate() {
    Refresh();
}

BB_REGISTER_TYPES(RegisterButtonGrid) {
    eng::Registry::Component<ButtonGrid>("ButtonGrid")
        .Field("columns", &ButtonGrid::columns, eng::InRange(1, 8))
        .Field("cellWidth", &ButtonGrid::cellWidth, eng::InRange(1, 2000))
        .Field("cellHeight", &ButtonGrid::cellHeight, eng::InRange(1, 2000))
        .Field("spacingX", &ButtonGrid::spacingX, eng::InRange(0, 1000))
        .Field("spacingY", &ButtonGrid::spacingY, eng::InRange(0, 1000))
        .Method("Refresh", &ButtonGrid::Refresh);
}
