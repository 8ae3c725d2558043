#include "cinder/app/AppMac.h"

#include "LaunchState.h"

#include "cinder/Trace.h"

#include <GLFW/glfw3.h>

#include <chrono>

namespace cinder::app {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

void AppMac::tick()
{
    {
        const trace::Span span("update");
        update();
    }
    {
        const trace::Span span("draw");
        draw();
    }
    getWindow()->getRenderer()->swapBuffers();
}

void AppMac::launch()
{
    const WindowRef window = getWindow();
    window->getRenderer()->makeCurrentContext();
    setup();
    window->emitResize();
    window->enableResizeEvents();

    const bool paced = isFrameRateEnabled() && getFrameRate() > 0.0f;
    const auto period = paced ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / getFrameRate()))
                              : Clock::duration::zero();

    // Termination asked for by the window manager or a signal; the loop looks at least once a tick.
    auto checkTermination = [this, &window] {
        const bool closeRequested = window->getNative() && glfwWindowShouldClose(window->getNative());
        if (launch_state::terminateSignal || closeRequested) {
            launch_state::terminateSignal = 0;
            requestTerminate();
        }
    };

    auto next = Clock::now();
    while (!isStopRequested()) {
        // Handle events until the tick is due, sleeping in between.
        for (;;) {
            checkTermination();
            if (isStopRequested())
                break;
            const auto now = Clock::now();
            if (now >= next) {
                glfwPollEvents();
                checkTermination();
                break;
            }
            glfwWaitEventsTimeout(std::chrono::duration<double>(next - now).count());
        }
        if (isStopRequested())
            break;
        window->getRenderer()->makeCurrentContext();
        tick();
        // An overrun tick is followed by the next one at once, not by a burst to catch up.
        next += period;
        const auto now = Clock::now();
        if (next < now)
            next = now;
    }

    getSignalCleanup().emit();
    cleanup();
}

} // namespace cinder::app
