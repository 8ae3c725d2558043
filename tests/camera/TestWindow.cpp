#include "TestWindow.h"

#include "AppHarness.h"

namespace orvane::test {

void runInApp(int width, int height, const std::function<void(ProbeApp&)>& body)
{
    Hooks<ProbeApp> hooks;
    hooks.afterSetup = [&body](ProbeApp& app) {
        if (body)
            body(app);
        app.quit();
    };
    LaunchOptions options;
    options.name = "CameraUiTest";
    options.args = {};
    options.settings = [width, height](cinder::app::AppBase::Settings* settings) {
        settings->setWindowSize(width, height);
        settings->setResizable(false);
    };
    launch(hooks, options);
}

cinder::app::WindowRef openTestWindow(int width, int height)
{
    cinder::app::WindowRef window;
    runInApp(width, height, [&window](ProbeApp& app) { window = app.getWindow(); });
    return window;
}

} // namespace orvane::test
