#pragma once
#include <QPoint>

// Where the items of a photo list go: rows of equal slots spread over the list's width.
// Thumbnails: slots 120 px wide, at least 125 px per column, rows 160 px high; icons: 60 px wide,
// at least 63 px per column, rows 100 px high.
struct ListGrid {
    int columns = 1;
    int step = 0;
    int rowHeight = 0;

    static ListGrid forWidth(int width, bool icons);
    // Position of the item at index i (from 0).
    QPoint position(int i) const;
};
