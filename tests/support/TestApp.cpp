#include "TestApp.h"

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
    if (script.onDestroy)
        script.onDestroy(*this);
    journal.push_back("destroy");
}

void TestApp::setup()
{
    journal.push_back("setup");
    if (script.onSetup)
        script.onSetup(*this);
}

void TestApp::update()
{
    ++mTicks;
    journal.push_back("update");
    if (script.onUpdate)
        script.onUpdate(*this, mTicks);
    if (script.quitAfterTicks > 0 && mTicks >= script.quitAfterTicks)
        quit();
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
    if (script.onCleanup)
        script.onCleanup(*this);
}

void launchTestApp(const ci::app::AppBase::SettingsFn& settingsHook, const std::vector<std::string>& args)
{
    TestApp::journal.clear();
    TestApp::mouseEvents.clear();
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const ci::app::RendererRef renderer = std::make_shared<ci::app::RendererGl>(
        ci::app::RendererGl::Options().msaa(4).depthBufferDepth(24));
    ci::app::AppMac::main<TestApp>(renderer, "TestApp", int(args.size()), argv.data(), settingsHook);
}

} // namespace orvane::test
