/*
 * Lays list items out in a grid: the column count and spacing come from the width.
 */
#include "ui/workspace/ListGrid.h"

#include <algorithm>

ListGrid ListGrid::forWidth(int width, bool icons) {
    const int column = icons ? 63 : 125;
    const int slot = icons ? 60 : 120;
    ListGrid g;
    // A list is at least one column wide.
    g.columns = std::max(1, width / column);
    const int w = std::max(width, column);
    // The spare width is shared among the columns. For example, width 400 without icons gives 3
    // columns and step 120+40/3=133.
    g.step = slot + (w - g.columns * slot) / g.columns;
    g.rowHeight = icons ? 100 : 160;
    return g;
}

QPoint ListGrid::position(int i) const {
    return QPoint((i % columns) * step, (i / columns) * rowHeight);
}
