#include "TestApp.h"

#include "cinder/app/Console.h"

#include <GLFW/glfw3.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <stdexcept>

using namespace ci;
using namespace ci::app;
using orvane::test::TestApp;
using orvane::test::launchTestApp;

namespace {

class Launch : public ::testing::Test {
protected:
    void SetUp() override { TestApp::script = {}; }
};

std::vector<std::string> repeat(std::vector<std::string> head, const std::vector<std::string>& pair, int n,
                                const std::vector<std::string>& tail)
{
    for (int i = 0; i < n; ++i)
        head.insert(head.end(), pair.begin(), pair.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(Launch, HooksRunInOrderAndTheSettingsHookOnceBeforeTheApplication)
{
    TestApp::script.quitAfterTicks = 3;
    TestApp::script.onSetup = [](TestApp& app) {
        app.getSignalCleanup().connect([] { TestApp::journal.push_back("cleanup signal"); });
    };
    RendererRef seenRenderer;
    launchTestApp(
        [&](AppBase::Settings* settings) {
            TestApp::journal.push_back(AppBase::get() ? "hook with an application" : "hook");
            EXPECT_EQ(AppBase::sSettingsFromMain, settings);
            EXPECT_EQ(settings->getAppName(), "TestApp");
            EXPECT_EQ(settings->getCommandLineArgs(), (std::vector<std::string>{"app_tests", "--extra", "x y"}));
            seenRenderer = settings->getDefaultRenderer();
        },
        {"app_tests", "--extra", "x y"});
    EXPECT_EQ(TestApp::journal, repeat({"hook", "construct", "setup", "resize"}, {"update", "draw"}, 3,
                                       {"cleanup signal", "cleanup", "destroy"}));
    EXPECT_TRUE(seenRenderer);
    EXPECT_EQ(AppBase::get(), nullptr);
    EXPECT_EQ(AppBase::sSettingsFromMain, nullptr);
}

TEST_F(Launch, KitDefaultsAndWhatTheHookSetsReachTheWindowAndContext)
{
    AppBase::Settings defaults;
    struct Seen {
        ivec2 size, pos, framebuffer;
        int resizable = -1, viewport[4] = {}, profile = 0, major = 0, minor = 0, depthBits = -1, stencilBits = -1,
            samples = -1;
        float scale = 0, aspect = 0, frameRate = 0;
        bool paced = false, current = false;
        std::string title = "unset";
        Area bounds;
    } seen;
    TestApp::script.onSetup = [&](TestApp& app) {
        GLFWwindow* native = app.getWindow()->getNative();
        seen.current = glfwGetCurrentContext() == native;
        seen.size = getWindowSize();
        glfwGetWindowPos(native, &seen.pos.x, &seen.pos.y);
        seen.resizable = glfwGetWindowAttrib(native, GLFW_RESIZABLE);
        seen.scale = getWindow()->getContentScale();
        seen.aspect = getWindowAspectRatio();
        seen.bounds = getWindowBounds();
        seen.frameRate = app.getFrameRate();
        seen.paced = app.isFrameRateEnabled();
        seen.title = app.getWindow()->getTitle();
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &seen.profile);
        seen.major = glfwGetWindowAttrib(native, GLFW_CONTEXT_VERSION_MAJOR);
        seen.minor = glfwGetWindowAttrib(native, GLFW_CONTEXT_VERSION_MINOR);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                              &seen.depthBits);
        int stencilType = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                              &stencilType);
        seen.stencilBits = 0;
        if (stencilType != GL_NONE)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                                  GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &seen.stencilBits);
        glGetIntegerv(GL_SAMPLES, &seen.samples);
    };
    TestApp::script.onUpdate = [&](TestApp& app, int) {
        glGetIntegerv(GL_VIEWPORT, seen.viewport);
        glfwGetFramebufferSize(app.getWindow()->getNative(), &seen.framebuffer.x, &seen.framebuffer.y);
    };
    AppBase::Settings after;
    launchTestApp([&](AppBase::Settings* settings) {
        settings->setResizable(false);
        settings->setWindowSize(320, 200);
        settings->setFrameRate(30.0f);
        after = *settings;
    });

    EXPECT_EQ(defaults.getWindowSize(), ivec2(640, 480));
    EXPECT_TRUE(defaults.isResizable());
    EXPECT_EQ(defaults.getFrameRate(), 60.0f);
    EXPECT_TRUE(defaults.isFrameRateEnabled());
    EXPECT_FALSE(defaults.isHighDensityDisplayEnabled());
    EXPECT_FALSE(defaults.isPowerManagementEnabled());
    EXPECT_FALSE(defaults.isShouldQuit());
    EXPECT_FALSE(defaults.isFullScreen() || defaults.isBorderless() || defaults.isAlwaysOnTop());
    EXPECT_FALSE(defaults.getDefaultWindowFormat().isPosSpecified());

    EXPECT_EQ(after.getWindowSize(), ivec2(320, 200));
    EXPECT_FALSE(after.isResizable());
    EXPECT_EQ(after.getFrameRate(), 30.0f);
    EXPECT_TRUE(after.isFrameRateEnabled());

    EXPECT_TRUE(seen.current);
    EXPECT_EQ(seen.size, ivec2(320, 200));
    EXPECT_EQ(seen.pos, ivec2((1920 - 320) / 2, (1080 - 200) / 2));
    EXPECT_EQ(seen.resizable, GLFW_FALSE);
    EXPECT_EQ(seen.scale, 1.0f);
    EXPECT_FLOAT_EQ(seen.aspect, 1.6f);
    EXPECT_EQ(seen.bounds, Area(0, 0, 320, 200));
    EXPECT_EQ(seen.frameRate, 30.0f);
    EXPECT_TRUE(seen.paced);
    EXPECT_EQ(seen.title, "");
    EXPECT_NE(seen.profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    EXPECT_GE(seen.major * 10 + seen.minor, 32);
    EXPECT_EQ(seen.depthBits, 24);
    EXPECT_EQ(seen.stencilBits, 0);
    EXPECT_GT(seen.samples, 0); // 4 asked; llvmpipe grants up to 4
    EXPECT_EQ(seen.framebuffer, ivec2(320, 200));
    EXPECT_EQ(std::vector<int>(seen.viewport, seen.viewport + 4), (std::vector<int>{0, 0, 320, 200}));
}

TEST_F(Launch, TheFrameTimerPacesTicksToTheFrameRate)
{
    // Swap interval 1 does not pace under Xvfb; the timer must. Only a lower bound: a slow machine
    // can only make the run longer.
    TestApp::script.quitAfterTicks = 13;
    const auto start = std::chrono::steady_clock::now();
    launchTestApp([](AppBase::Settings* settings) { settings->setFrameRate(60.0f); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(190)); // 12 intervals of 1/60 s = 200 ms
}

TEST_F(Launch, SettingsThatAskToQuitConstructNoApplicationAndTheNextLaunchWorks)
{
    launchTestApp([](AppBase::Settings* settings) { settings->setShouldQuit(); });
    EXPECT_TRUE(TestApp::journal.empty());
    launchTestApp();
    EXPECT_EQ(TestApp::journal, (std::vector<std::string>{"construct", "setup", "resize", "update", "draw",
                                                           "cleanup", "destroy"}));
}

TEST_F(Launch, TheMenuIsBuiltFromTheLaunchName)
{
    std::vector<AppMenu::Item> items;
    TestApp::script.onSetup = [&](TestApp& app) { items = app.getMenu().getItems(); };
    launchTestApp();
    using A = AppMenu::Action;
    const unsigned ctrl = MouseEvent::CTRL_DOWN, alt = MouseEvent::ALT_DOWN;
    const std::vector<std::tuple<std::string, A, char, unsigned>> expected{
        {"About TestApp", A::About, 0, 0}, {"", A::None, 0, 0},       {"Hide TestApp", A::Hide, 'h', ctrl},
        {"Hide Others", A::HideOthers, 'h', ctrl | alt},              {"Show All", A::ShowAll, 0, 0},
        {"", A::None, 0, 0},               {"Quit TestApp", A::Quit, 'q', ctrl}};
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(std::make_tuple(items[i].title, items[i].action, items[i].key, items[i].modifiers), expected[i])
            << "item " << i;
    }
}

// The stop roads, triggered from the update of tick 2.
struct StopCase {
    std::string name;
    std::function<void(TestApp&)> trigger;
    bool terminationRoad; // the window is hidden before cleanup
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopRoad : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override { TestApp::script = {}; }
};

TEST_P(StopRoad, AsksShouldQuitThenCleansUpAndDestroysWithTheContextAlive)
{
    const auto& c = GetParam();
    int asked = 0;
    bool refuse = true;
    bool hiddenAtCleanup = false, hiddenAtDestroy = false, contextAtDestroy = false;
    TestApp::script.quitAfterTicks = 0;
    TestApp::script.onSetup = [&](TestApp& app) {
        app.getSignalShouldQuit().connect([&] {
            ++asked;
            return !refuse;
        });
    };
    TestApp::script.onUpdate = [&](TestApp& app, int tick) {
        if (tick == 2 || tick == 4)
            c.trigger(app); // refused at tick 2, granted at tick 4
        if (tick == 3) {
            EXPECT_FALSE(app.getWindow()->isHidden());
            refuse = false;
        }
        if (tick > 20)
            app.quit();
    };
    TestApp::script.onCleanup = [&](TestApp& app) { hiddenAtCleanup = app.getWindow()->isHidden(); };
    TestApp::script.onDestroy = [&](TestApp& app) {
        hiddenAtDestroy = app.getWindow()->isHidden();
        contextAtDestroy = app.getWindow()->getNative() != nullptr &&
                           glfwGetCurrentContext() == app.getWindow()->getNative();
    };
    launchTestApp();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(TestApp::journal, repeat({"construct", "setup", "resize"}, {"update", "draw"}, 4, {"cleanup", "destroy"}));
    EXPECT_EQ(hiddenAtCleanup, c.terminationRoad);
    EXPECT_EQ(hiddenAtDestroy, c.terminationRoad);
    EXPECT_TRUE(contextAtDestroy);
}

INSTANTIATE_TEST_SUITE_P(Table, StopRoad, ::testing::Values(
    StopCase{"QuitAction", [](TestApp& app) { app.quit(); }, false},
    StopCase{"QuitMenuItemByControlQ", [](TestApp& app) {
        const auto* item = app.getMenu().findKeyEquivalent('q', MouseEvent::CTRL_DOWN);
        ASSERT_NE(item, nullptr);
        app.performMenuAction(item->action);
    }, false},
    StopCase{"WindowCloseRequest", [](TestApp& app) { glfwSetWindowShouldClose(app.getWindow()->getNative(), GLFW_TRUE); }, true},
    StopCase{"Sigterm", [](TestApp&) { std::raise(SIGTERM); }, true},
    StopCase{"Sigint", [](TestApp&) { std::raise(SIGINT); }, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(Launch, AnExceptionLeavingTheLoopIsLoggedAndThrownOn)
{
    TestApp::script.onUpdate = [](TestApp&, int) { throw std::out_of_range("frame 7"); };
    std::ostringstream captured;
    auto* previous = console().rdbuf(captured.rdbuf());
    EXPECT_THROW(launchTestApp(), std::out_of_range);
    console().rdbuf(previous);
    EXPECT_EQ(captured.str(), "Uncaught exception, type: std::out_of_range, what : frame 7\n");
    // The launch was unwound: the next one starts afresh.
    TestApp::script = {};
    launchTestApp();
    EXPECT_EQ(TestApp::journal.back(), "destroy");
}

} // namespace
