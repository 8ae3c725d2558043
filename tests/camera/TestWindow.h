#pragma once

#include "cinder/app/Window.h"

namespace orvane::test {

// A window of the given content size for the controller tests.
cinder::app::WindowRef openTestWindow(int width, int height);

} // namespace orvane::test
