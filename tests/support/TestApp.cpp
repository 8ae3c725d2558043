/*
 * Each lifecycle override appends its name to the static journal, and the mouse overrides append
 * to mouseEvents. launchTestApp resets both, copies the static script's callbacks into harness
 * hooks, then launches with a GL renderer.
 */
#include "TestApp.h"

#include "AppHarness.h"

namespace orvane::test {

TestApp::Script TestApp::script;
std::vector<std::string> TestApp::journal;
std::vector<std::pair<std::string, ci::app::MouseEvent>> TestApp::mouseEvents;

TestApp::TestApp()
{
    journal.push_back("construct");
}

TestApp::~TestApp()
{
    journal.push_back("destroy");
}

void TestApp::setup()
{
    journal.push_back("setup");
}

void TestApp::update()
{
    journal.push_back("update");
}

void TestApp::draw()
{
    journal.push_back("draw");
}

void TestApp::resize()
{
    journal.push_back("resize");
}

void TestApp::cleanup()
{
    journal.push_back("cleanup");
}

void launchTestApp(const ci::app::AppBase::SettingsFn& settingsHook, const std::vector<std::string>& args)
{
    // Both vectors are static and outlive each launch, so a launch would otherwise see entries
    // from the previous test in the same process.
    TestApp::journal.clear();
    TestApp::mouseEvents.clear();
    const TestApp::Script& s = TestApp::script;
    Hooks<TestApp> hooks;
    hooks.afterSetup = s.onSetup;
    hooks.afterUpdate = s.onUpdate;
    hooks.atCleanup = s.onCleanup;
    hooks.atDestroy = s.onDestroy;
    // With quitAfterTicks at 0 or below, quitWhen stays unset and the script's own callbacks must
    // quit.
    if (s.quitAfterTicks > 0)
        hooks.quitWhen = quitAfter<TestApp>(s.quitAfterTicks);
    LaunchOptions options;
    options.args = args;
    // A GL renderer with 4x MSAA and a 24-bit depth buffer.
    options.renderer = std::make_shared<ci::app::RendererGl>(ci::app::RendererGl::Options().msaa(4).depthBufferDepth(24));
    options.settings = settingsHook;
    launch(hooks, options);
}

} // namespace orvane::test
