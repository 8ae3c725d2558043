#pragma once

#include "cinder/Cinder.h"

namespace cinder {

// Colour with alpha, four floats from 0 to 1.
struct ColorA {
    float r = 0, g = 0, b = 0, a = 1;

    ColorA() = default;
    ColorA(float ar, float ag, float ab, float aa = 1.0f) : r(ar), g(ag), b(ab), a(aa) {}

    bool operator==(const ColorA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const ColorA& o) const { return !(*this == o); }
};

} // namespace cinder
