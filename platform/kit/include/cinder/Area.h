/*
 * Holds an integer rectangle by its two corners; the sizes are the differences of those corners.
 */
#pragma once

#include "cinder/Cinder.h"

namespace cinder {

// An integer rectangle [x1, x2) x [y1, y2).
struct Area {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    Area() = default;
    Area(int ax1, int ay1, int ax2, int ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    Area(const ivec2& ul, const ivec2& lr) : x1(ul.x), y1(ul.y), x2(lr.x), y2(lr.y) {}

    // No normalising is done, so x2 < x1 gives a negative width. For example, Area(2, 3, 5, 7) is
    // 3 wide and 4 high.
    int getWidth() const { return x2 - x1; }
    int getHeight() const { return y2 - y1; }
    ivec2 getSize() const { return {getWidth(), getHeight()}; }
    ivec2 getUL() const { return {x1, y1}; }
    ivec2 getLR() const { return {x2, y2}; }
    bool operator==(const Area& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
    bool operator!=(const Area& o) const { return !(*this == o); }
};

} // namespace cinder
