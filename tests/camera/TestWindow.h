#pragma once

#include "cinder/app/AppMac.h"
#include "cinder/app/Window.h"

#include <functional>

namespace orvane::test {

// An application that counts its own hooks; runInApp runs a test body in its setup, then quits.
class ProbeApp : public cinder::app::AppMac {
public:
    void mouseDown(cinder::app::MouseEvent) override { ++mouseDowns; }
    void mouseUp(cinder::app::MouseEvent) override { ++mouseUps; }
    void mouseDrag(cinder::app::MouseEvent) override { ++mouseDrags; }
    void mouseWheel(cinder::app::MouseEvent) override { ++mouseWheels; }
    void mouseMove(cinder::app::MouseEvent) override { ++mouseMoves; }
    void resize() override
    {
        ++resizes;
        if (onResize)
            onResize();
    }

    int mouseButtonHooks() const { return mouseDowns + mouseUps + mouseDrags + mouseWheels; }

    int mouseDowns = 0, mouseUps = 0, mouseDrags = 0, mouseWheels = 0, mouseMoves = 0, resizes = 0;
    std::function<void()> onResize;
};

// Launches a ProbeApp with a window of the given size and runs body inside its setup. The kit's
// resize after setup follows the body.
void runInApp(int width, int height, const std::function<void(ProbeApp&)>& body);

// A real window of the given size, already closed again: it keeps its size and its signals.
cinder::app::WindowRef openTestWindow(int width, int height);

} // namespace orvane::test
