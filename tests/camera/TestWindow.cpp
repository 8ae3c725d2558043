#include "TestWindow.h"

#include "cinder/app/RendererGl.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace orvane::test {

namespace {
std::function<void(ProbeApp&)> gBody;
bool gBodyStarted = false;
} // namespace

void ProbeApp::setup()
{
    gBodyStarted = true;
    if (gBody)
        gBody(*this);
    quit();
}

void runInApp(int width, int height, const std::function<void(ProbeApp&)>& body)
{
    gBody = body;
    gBodyStarted = false;
    // Xvfb now and then refuses a connection opened right after another one closed; a launch
    // that failed before the body ran is tried again.
    for (int attempt = 1;; ++attempt) {
        try {
            cinder::app::AppMac::main<ProbeApp>(cinder::app::RendererGl::create(), "CameraUiTest", 0, nullptr,
                                                [width, height](cinder::app::AppBase::Settings* settings) {
                                                    settings->setWindowSize(width, height);
                                                    settings->setResizable(false);
                                                });
            break;
        } catch (const std::runtime_error&) {
            if (gBodyStarted || attempt == 5) {
                gBody = nullptr;
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    gBody = nullptr;
}

cinder::app::WindowRef openTestWindow(int width, int height)
{
    cinder::app::WindowRef window;
    runInApp(width, height, [&window](ProbeApp& app) { window = app.getWindow(); });
    return window;
}

} // namespace orvane::test
