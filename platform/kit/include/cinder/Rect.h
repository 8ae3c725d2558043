#pragma once

#include "cinder/Area.h"

namespace cinder {

// A float rectangle from its upper-left (x1, y1) to its lower-right (x2, y2) corner.
struct Rectf {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    Rectf() = default;
    Rectf(float ax1, float ay1, float ax2, float ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    Rectf(const vec2& ul, const vec2& lr) : x1(ul.x), y1(ul.y), x2(lr.x), y2(lr.y) {}
    explicit Rectf(const Area& a)
        : x1(float(a.x1)), y1(float(a.y1)), x2(float(a.x2)), y2(float(a.y2)) {}

    float getWidth() const { return x2 - x1; }
    float getHeight() const { return y2 - y1; }
    vec2 getSize() const { return {getWidth(), getHeight()}; }
    vec2 getUpperLeft() const { return {x1, y1}; }
    vec2 getLowerRight() const { return {x2, y2}; }
};

} // namespace cinder
