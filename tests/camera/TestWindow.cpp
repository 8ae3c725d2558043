#include "TestWindow.h"

#include "cinder/app/RendererGl.h"

namespace orvane::test {

namespace {
std::function<void(ProbeApp&)> gBody;
} // namespace

void ProbeApp::setup()
{
    if (gBody)
        gBody(*this);
    quit();
}

void runInApp(int width, int height, const std::function<void(ProbeApp&)>& body)
{
    gBody = body;
    struct Reset {
        ~Reset() { gBody = nullptr; }
    } reset;
    cinder::app::AppMac::main<ProbeApp>(cinder::app::RendererGl::create(), "CameraUiTest", 0, nullptr,
                                        [width, height](cinder::app::AppBase::Settings* settings) {
                                            settings->setWindowSize(width, height);
                                            settings->setResizable(false);
                                        });
}

cinder::app::WindowRef openTestWindow(int width, int height)
{
    cinder::app::WindowRef window;
    runInApp(width, height, [&window](ProbeApp& app) { window = app.getWindow(); });
    return window;
}

} // namespace orvane::test
