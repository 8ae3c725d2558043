// The application in-process: each scenario launches OrvaneApp through the harness, which runs the
// application's own hooks and lets the scenario look at its members between them.
#include "OrvaneApp.h"

#include "AppHarness.h"
#include "ConsoleCapture.h"
#include "EndWorkerThreads.h"
#include "PipeWireNodes.h"
#include "PipeWireSession.h"
#include "Patience.h"
#include "Process.h"
#include "RtspServer.h"
#include "ScopedObserver.h"
#include "TestStreamAddress.h"

#include "cinder/gl/gl.h"
#include "cinder/gl/scoped.h"

#include "framesharing/Observer.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using namespace ci;
using namespace ci::app;

namespace {

using Event = framesharing::Event;

// The application with its members in view; its mouse hooks count the events that reach them.
struct OrvaneAppProbe : OrvaneApp {
    livestream::Capture& stream() { return mStream; }
    const cv::Mat& frame() const { return mFrame; }
    const CameraPersp& camera() const { return mCamera; }
    const gl::Texture2dRef& frameTexture() const { return mFrameTexture; }
    const gl::FboRef& fbo() const { return mFbo; }
    const framesharing::ServerHolder& viewServer() const { return mViewServer; }
    const framesharing::ServerHolder& rawServer() const { return mRawServer; }

    void mouseDown(MouseEvent) override { ++mouseHooks; }
    void mouseWheel(MouseEvent) override { ++mouseHooks; }
    int mouseHooks = 0;
};


// What happened during one launch, and what the scenario does at each hook.
struct AppRun {
    int ticks = 3;
    bool paced = true;
    std::function<void(OrvaneAppProbe&)> afterSetup;
    std::function<void(OrvaneAppProbe&, int)> beforeUpdate, afterUpdate, afterDraw;

    struct Record {
        Event event;
        int tick; // 0 during setup, n during tick n, -1 at destruction
    };
    std::vector<Record> events;
    std::vector<std::string> setupLines;
    std::vector<std::vector<std::string>> tickLines; // index n - 1 for tick n
    int appMouseHooks = 0;

    // Seen at each server's stop, during the application's destruction.
    struct AtStop {
        std::string name;
        size_t slots;
        bool fboTextureAlive, frameTextureAlive;
    };
    std::vector<AtStop> stops;
    size_t slotsAfterQuit = 99;

    WindowRef window;
    GLuint fboTexture = 0, frameTexture = 0;
};

const std::string VideoStreamAddress = orvane::test::testStreamAddress();

size_t controllerSlots(Window& w)
{
    return w.getSignalMouseDown().getNumSlots() + w.getSignalMouseUp().getNumSlots() +
           w.getSignalMouseDrag().getNumSlots() + w.getSignalMouseWheel().getNumSlots() +
           w.getSignalResize().getNumSlots();
}

// Launches the application once, as its entry point does, and returns when it is gone.
void launch(AppRun& run)
{
    orvane::test::ConsoleCapture console;
    int tick = 0;
    const orvane::test::ScopedObserver observer([&run, &tick](const Event& event) {
        const bool stopping = event.kind == Event::Kind::Stopped;
        run.events.push_back({event, stopping ? -1 : tick});
        if (stopping)
            run.stops.push_back({event.name, controllerSlots(*run.window), glIsTexture(run.fboTexture) == GL_TRUE,
                                 glIsTexture(run.frameTexture) == GL_TRUE});
    });

    orvane::test::Hooks<OrvaneAppProbe> hooks;
    hooks.afterSetup = [&](OrvaneAppProbe& app) {
        run.setupLines = console.takeLines();
        run.window = app.getWindow();
        if (run.afterSetup)
            run.afterSetup(app);
    };
    hooks.beforeUpdate = [&](OrvaneAppProbe& app, int t) {
        tick = t;
        if (run.beforeUpdate)
            run.beforeUpdate(app, t);
    };
    hooks.afterUpdate = run.afterUpdate;
    hooks.afterDraw = [&](OrvaneAppProbe& app, int t) {
        run.fboTexture = app.fbo()->getColorTexture()->getId();
        run.frameTexture = app.frameTexture()->getId();
        run.tickLines.push_back(console.takeLines());
        if (run.afterDraw)
            run.afterDraw(app, t);
    };
    // A scenario may shorten or lengthen the run while it goes.
    hooks.quitWhen = [&run](OrvaneAppProbe&, int t) { return t >= run.ticks; };
    hooks.atDestroy = [&run](OrvaneAppProbe& app) { run.appMouseHooks = app.mouseHooks; };

    orvane::test::LaunchOptions options;
    options.name = "OrvaneApp";
    options.args = {"application_tests"};
    options.renderer = orvane::makeRenderer();
    const bool paced = run.paced;
    options.settings = [paced](AppBase::Settings* settings) {
        OrvaneApp::prepareSettings(settings);
        if (!paced)
            settings->disableFrameRate();
    };
    orvane::test::launch(hooks, options);

    if (run.window)
        run.slotsAfterQuit = controllerSlots(*run.window);
    run.window.reset();
}

std::vector<Event> publishesOfTick(const AppRun& run, int tick)
{
    std::vector<Event> out;
    for (const auto& record : run.events)
        if (record.tick == tick && record.event.kind == Event::Kind::Published)
            out.push_back(record.event);
    return out;
}

// RAW, then 360, each exactly once in the tick, with their flags and sizes.
void expectTickPublishes(const AppRun& run, int tick, double rawWidth, double rawHeight)
{
    SCOPED_TRACE("tick " + std::to_string(tick));
    const auto published = publishesOfTick(run, tick);
    ASSERT_EQ(published.size(), 2u);
    const auto& raw = published[0].frame;
    const auto& view = published[1].frame;
    EXPECT_EQ(published[0].name, "RAW");
    EXPECT_EQ(published[1].name, "360");
    // Both textures are bottom-up, so neither is marked flipped.
    EXPECT_FALSE(raw.flipped);
    EXPECT_FALSE(view.flipped);
    for (const auto* f : {&raw, &view}) {
        EXPECT_EQ(f->target, GLenum(GL_TEXTURE_2D));
        EXPECT_EQ(f->x, 0.0);
        EXPECT_EQ(f->y, 0.0);
        EXPECT_EQ(f->width, f->textureWidth);
        EXPECT_EQ(f->height, f->textureHeight);
    }
    EXPECT_EQ(raw.width, rawWidth);
    EXPECT_EQ(raw.height, rawHeight);
    EXPECT_EQ(view.width, 1920.0);
    EXPECT_EQ(view.height, 1080.0);
}

// The servers are stopped RAW first, both while the controller is connected and the target and
// frame texture still exist; the controller is disconnected by the time the application is gone.
void expectDestructionOrder(const AppRun& run)
{
    ASSERT_EQ(run.stops.size(), 2u);
    EXPECT_EQ(run.stops[0].name, "RAW");
    EXPECT_EQ(run.stops[1].name, "360");
    for (const auto& stop : run.stops) {
        SCOPED_TRACE(stop.name);
        EXPECT_EQ(stop.slots, 5u);
        EXPECT_TRUE(stop.fboTextureAlive);
        EXPECT_TRUE(stop.frameTextureAlive);
    }
    EXPECT_EQ(run.slotsAfterQuit, 0u);
}

const std::string kReadFailed = "couldn't read current frame from video";

// A folder of pictures (PNG unless told otherwise) that cv::VideoCapture reads as an image
// sequence, losslessly.
class PictureSequence {
public:
    explicit PictureSequence(const std::vector<cv::Mat>& pictures, const std::string& extension = "png")
        : mExtension(extension)
    {
        char pattern[] = "/tmp/orvane-app-XXXXXX";
        mDir = mkdtemp(pattern);
        for (size_t i = 0; i < pictures.size(); ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "/f%03zu.", i);
            cv::imwrite(mDir + file + mExtension, pictures[i]);
        }
    }
    ~PictureSequence() { fs::remove_all(mDir); }
    PictureSequence(const PictureSequence&) = delete;
    PictureSequence& operator=(const PictureSequence&) = delete;

    // Pictures as stored, not converted to 8-bit colour.
    cv::VideoCapture open(bool asStored = false) const
    {
        cv::VideoCapture capture(mDir + "/f%03d." + mExtension, cv::CAP_IMAGES);
        if (asStored)
            capture.set(cv::CAP_PROP_CONVERT_RGB, 0);
        return capture;
    }

private:
    std::string mDir;
    std::string mExtension;
};

cv::Mat solid(int width, int height, const cv::Scalar& bgr)
{
    return cv::Mat(height, width, CV_8UC3, bgr);
}

} // namespace

// A real RTSP stream at the built-in address: setup, the camera, the title, the controller, the
// servers, one read that fails between good ones, a change of picture size, and the stop.
TEST(Application, RunsOnStreamAndPublishesEveryTick)
{
    orvane::test::RtspServer server({640, 320, orvane::test::testStreamPort(), "/orvane"});
    ASSERT_EQ(server.url(), VideoStreamAddress);
    const PictureSequence small({solid(200, 100, {0, 0, 255}), solid(200, 100, {0, 0, 255}), solid(200, 100, {0, 0, 255})});

    AppRun run;
    run.ticks = 10;
    std::string titleAtSetup;
    std::vector<std::string> createdAtSetup;
    std::vector<ivec2> textureSizes(run.ticks + 1), frameSizes(run.ticks + 1);
    run.afterSetup = [&](OrvaneAppProbe& app) {
        titleAtSetup = app.getWindow()->getTitle();
        for (const auto& record : run.events)
            if (record.event.kind == Event::Kind::Created)
                createdAtSetup.push_back(record.event.name);
        Window& w = *app.getWindow();
        EXPECT_EQ(w.getSignalMouseDown().getNumSlots(), 1u);
        EXPECT_EQ(w.getSignalMouseUp().getNumSlots(), 1u);
        EXPECT_EQ(w.getSignalMouseDrag().getNumSlots(), 1u);
        EXPECT_EQ(w.getSignalMouseWheel().getNumSlots(), 1u);
        EXPECT_EQ(w.getSignalResize().getNumSlots(), 1u);
        EXPECT_EQ(w.getSignalMouseMove().getNumSlots(), 0u);
        EXPECT_TRUE(app.stream().isOpened());
    };
    run.beforeUpdate = [&](OrvaneAppProbe& app, int tick) {
        if (tick == 1) {
            // The kit's resize after setup has run: the projection is as setup made it.
            const CameraPersp& camera = app.camera();
            EXPECT_NEAR(camera.getFov(), 83.26708f, 1e-4f);
            EXPECT_FLOAT_EQ(camera.getAspectRatio(), 1.7777778f);
            EXPECT_EQ(camera.getNearClip(), 1.0f);
            EXPECT_EQ(camera.getFarClip(), 1000.0f);
            EXPECT_EQ(camera.getEyePoint(), vec3(28, 21, 28));
            EXPECT_NEAR(camera.getPivotDistance(), 44.821869f, 1e-5f);
            EXPECT_NEAR(glm::length(camera.getPivotPoint()), 0.0f, 1e-4f);
            EXPECT_NEAR(glm::distance(camera.getViewDirection(), vec3(-0.62469506f, -0.4685213f, -0.62469506f)), 0.0f,
                        1e-6f);
            EXPECT_EQ(app.getWindow()->getTitle(), titleAtSetup);
        }
        if (tick == 4) // one read fails: a closed capture stands in for the stream for this tick
            app.stream().setStandIn(cv::VideoCapture());
        if (tick == 5)
            app.stream().clearStandIn();
        if (tick == 8)
            app.stream().setStandIn(small.open());
    };
    run.afterUpdate = [&](OrvaneAppProbe& app, int tick) {
        ASSERT_TRUE(app.frameTexture());
        textureSizes[tick] = app.frameTexture()->getSize();
        frameSizes[tick] = ivec2(app.frame().cols, app.frame().rows);
        EXPECT_EQ(app.getWindow()->getTitle(), "Orvane: " + VideoStreamAddress + " Tamsell: 60 fps");
    };
    launch(run);

    EXPECT_TRUE(run.setupLines.empty()) << run.setupLines.front();
    EXPECT_EQ(titleAtSetup, "Orvane: " + VideoStreamAddress + " Tamsell");
    EXPECT_EQ(createdAtSetup, (std::vector<std::string>{"360", "RAW"}));
    EXPECT_EQ(run.appMouseHooks, 0);

    ASSERT_EQ(run.tickLines.size(), size_t(run.ticks));
    for (int tick = 1; tick <= run.ticks; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const ivec2 expected = tick == 4 ? ivec2(0, 0) : tick >= 8 ? ivec2(200, 100) : ivec2(640, 320);
        EXPECT_EQ(frameSizes[tick], expected);
        EXPECT_EQ(textureSizes[tick], expected);
        expectTickPublishes(run, tick, expected.x, expected.y);
        EXPECT_EQ(run.tickLines[tick - 1], tick == 4 ? std::vector<std::string>{kReadFailed} : std::vector<std::string>{});
    }
    expectDestructionOrder(run);
}

// A camera that goes silent with its connection open: the read gives up after a bounded wait
// (OpenCV's default would be 30 s a read), the line comes, and the loop goes on.
TEST(Application, SilentCameraDoesNotStallTheLoop)
{
    orvane::test::RtspServer server({320, 160, orvane::test::testStreamPort(), "/orvane"});
    AppRun run;
    // Room for the pictures queued before the freeze; the run ends one tick after the first failure.
    run.ticks = 400;
    int firstFailed = 0;
    double longestSeconds = 0;
    std::chrono::steady_clock::time_point start;
    run.beforeUpdate = [&](OrvaneAppProbe&, int tick) {
        if (tick == 3)
            server.freeze();
        start = std::chrono::steady_clock::now();
    };
    run.afterUpdate = [&](OrvaneAppProbe& app, int tick) {
        if (firstFailed)
            return;
        // The longest tick until the first failed read, whichever read it was that waited.
        longestSeconds = std::max(longestSeconds,
                                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The first failed read once the camera is silent; a loaded machine may miss a picture before.
        if (!app.frame().empty() || tick < 3)
            return;
        firstFailed = tick;
        run.ticks = tick + 1;
    };
    launch(run);
    server.thaw();

    ASSERT_GT(firstFailed, 2) << "no read failed";
    EXPECT_LT(longestSeconds, 15.0 * orvane::test::patience());
    ASSERT_EQ(run.tickLines.size(), size_t(firstFailed + 1));
    EXPECT_TRUE(run.tickLines[0].empty());
    EXPECT_EQ(run.tickLines[firstFailed - 1], std::vector<std::string>{kReadFailed});
    expectTickPublishes(run, firstFailed + 1, 0, 0);
}

// A picture of a depth no texture takes (16-bit signed) between good ones: one line for that
// tick, which goes on as after a failed read; the next picture shows again.
TEST(Application, PictureOfUnsupportedDepth)
{
    const PictureSequence good({solid(64, 32, {0, 0, 255}), solid(64, 32, {0, 0, 255})});
    const PictureSequence odd({cv::Mat(16, 8, CV_16SC1, cv::Scalar(-5))}, "tiff");
    AppRun run;
    run.ticks = 3;
    std::vector<int> depths;
    run.beforeUpdate = [&](OrvaneAppProbe& app, int tick) {
        if (tick == 1 || tick == 3)
            app.stream().setStandIn(good.open());
        if (tick == 2)
            app.stream().setStandIn(odd.open(true));
    };
    run.afterUpdate = [&](OrvaneAppProbe& app, int) { depths.push_back(app.frame().depth()); };
    launch(run);

    ASSERT_EQ(depths, (std::vector<int>{CV_8U, CV_16S, CV_8U}));
    ASSERT_EQ(run.tickLines.size(), 3u);
    EXPECT_TRUE(run.tickLines[0].empty());
    EXPECT_EQ(run.tickLines[1], std::vector<std::string>{"couldn't make a texture of the current frame"});
    EXPECT_TRUE(run.tickLines[2].empty());
    expectTickPublishes(run, 1, 64, 32);
    expectTickPublishes(run, 2, 0, 0);
    expectTickPublishes(run, 3, 64, 32);
}

// Nothing answers at the built-in address: one line at setup, one line a tick, and the loop and
// the publishing go on.
TEST(Application, StreamThatNeverOpens)
{
    AppRun run;
    run.ticks = 4;
    bool serversNamed = false;
    run.afterSetup = [&](OrvaneAppProbe& app) {
        EXPECT_FALSE(app.stream().isOpened());
        EXPECT_TRUE(app.fbo());
        serversNamed = app.viewServer().getName() == "360" && app.rawServer().getName() == "RAW";
    };
    launch(run);

    EXPECT_EQ(run.setupLines, std::vector<std::string>{"couldn't open stream"});
    EXPECT_TRUE(serversNamed);
    ASSERT_EQ(run.tickLines.size(), size_t(run.ticks));
    for (int tick = 1; tick <= run.ticks; ++tick) {
        EXPECT_EQ(run.tickLines[tick - 1], std::vector<std::string>{kReadFailed});
        expectTickPublishes(run, tick, 0, 0);
    }
    expectDestructionOrder(run);
}

namespace {

// The test picture for the rendered view: red is 255 u, green 255 v of the texel's centre, blue
// 200, so each rendered pixel tells which texture coordinate it shows.
cv::Mat coordinatePicture(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width;
            const float v = 1.0f - (y + 0.5f) / height; // the top row is v = 1
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(200, cv::saturate_cast<uchar>(255 * v), cv::saturate_cast<uchar>(255 * u));
        }
    return picture;
}

// The offscreen target's colour, RGBA, row 0 at the bottom.
std::vector<uint8_t> readTarget(const gl::FboRef& fbo)
{
    std::vector<uint8_t> pixels(size_t(fbo->getWidth()) * fbo->getHeight() * 4);
    const gl::ScopedTextureBind bind(fbo->getColorTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

constexpr float kRadius = 32.0f;
constexpr int kSegments = 64, kRings = 32;

vec2 sphereCoordinate(const vec3& point)
{
    const vec3 n = glm::normalize(point);
    float u = std::atan2(n.x, n.z) / (2.0f * float(M_PI));
    if (u < 0.0f)
        u += 1.0f;
    return {u, std::asin(n.y) / float(M_PI) + 0.5f};
}

// Where a point of the sphere lies in the mesh's index order, or -1 too near a triangle's edge to
// tell. Ring by ring from the bottom pole, segment by segment from u = 1 down, two triangles a quad.
long triangleOrder(const vec2& uv)
{
    const float ring = uv.y * kRings, segment = (1.0f - uv.x) * kSegments;
    const float fi = ring - std::floor(ring), fk = segment - std::floor(segment);
    const float margin = 0.12f;
    if (fi < margin || fi > 1 - margin || fk < margin || fk > 1 - margin || std::abs(fi + fk - 1.0f) < margin)
        return -1;
    return (long(ring) * kSegments + long(segment)) * 2 + (fi + fk > 1.0f ? 1 : 0);
}

struct Ray {
    vec3 origin, direction;
};

// The camera's ray through the centre of a target pixel (column x, row y from the bottom).
Ray pixelRay(const CameraPersp& camera, int x, int y, int width, int height)
{
    const mat4 inverse = glm::inverse(camera.getProjectionMatrix() * camera.getViewMatrix());
    const vec2 ndc((x + 0.5f) / width * 2 - 1, (y + 0.5f) / height * 2 - 1);
    vec4 nearPoint = inverse * vec4(ndc, -1, 1), farPoint = inverse * vec4(ndc, 1, 1);
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    return {vec3(nearPoint), glm::normalize(vec3(farPoint - nearPoint))};
}

// Distances along the ray to the sphere, nearer first; none when it misses.
std::vector<float> sphereHits(const Ray& ray)
{
    const float b = glm::dot(ray.origin, ray.direction);
    const float c = glm::dot(ray.origin, ray.origin) - kRadius * kRadius;
    const float disc = b * b - c;
    if (disc <= 0)
        return {};
    const float root = std::sqrt(disc);
    std::vector<float> hits;
    for (const float t : {-b - root, -b + root})
        if (t > 0)
            hits.push_back(t);
    return hits;
}

vec2 shownCoordinate(const std::vector<uint8_t>& pixels, int x, int y, int width)
{
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f};
}

bool usable(const vec2& uv)
{
    return uv.x > 0.04f && uv.x < 0.96f && std::abs(uv.y - 0.5f) < 0.4f;
}

struct ViewCheck {
    int checked = 0, wrong = 0;
    std::string firstWrong;
    void record(bool ok, int x, int y, const vec2& shown, const vec2& expected)
    {
        ++checked;
        if (ok)
            return;
        if (!wrong++) {
            std::ostringstream out;
            out << "pixel (" << x << ", " << y << ") shows uv (" << shown.x << ", " << shown.y << "), expected ("
                << expected.x << ", " << expected.y << ")";
            firstWrong = out.str();
        }
    }
};

constexpr float kUvTolerance = 0.02f;

struct Grabbed {
    int width = 0, height = 0;
    std::vector<char> rgba; // top row first
};

// The one frame a consumer wrote into its folder (000-WIDTHxHEIGHT-BYTES.rgba).
Grabbed grabbedFrame(const fs::path& directory)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory))
        files.push_back(entry.path());
    Grabbed frame;
    unsigned w = 0, h = 0, bytes = 0;
    if (files.size() != 1 || std::sscanf(files[0].filename().c_str(), "000-%ux%u-%u.rgba", &w, &h, &bytes) != 3)
        return frame;
    std::ifstream in(files[0], std::ios::binary);
    frame.rgba.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (frame.rgba.size() == size_t(w) * h * 4) {
        frame.width = int(w);
        frame.height = int(h);
    }
    return frame;
}

// Pixels of a grabbed frame that differ from the target's view seen upright, on a grid.
int differingFromView(const Grabbed& frame, const std::vector<uint8_t>& target, int width, int height)
{
    int differing = 0;
    for (int row = 3; row < height; row += 37)
        for (int x = 5; x < width; x += 41)
            for (int c = 0; c < 3; ++c) {
                const int seen = uint8_t(frame.rgba[(size_t(row) * width + x) * 4 + c]);
                const int drawn = target[(size_t(height - 1 - row) * width + x) * 4 + c];
                differing += std::abs(seen - drawn) > 2;
            }
    return differing;
}

bool closeTo(const vec2& a, const vec2& b)
{
    return std::abs(a.x - b.x) < kUvTolerance && std::abs(a.y - b.y) < kUvTolerance;
}

} // namespace

// The rendered view of a picture of texture coordinates: from the start camera outside the
// sphere, where both halves cover a pixel the triangle later in the index order shows; dollied
// inside, each pixel shows the one point of the sphere in its direction, upright and mirrored.
TEST(Application, RenderedViewFromOutsideAndInside)
{
    const PictureSequence pictures(std::vector<cv::Mat>{coordinatePicture(1024, 512)});
    // Real consumers of both servers, each taking one frame while the view stands still.
    const fs::path grabbed = fs::temp_directory_path() / ("orvane-app-grab-" + std::to_string(getpid()));
    fs::create_directories(grabbed / "360");
    fs::create_directories(grabbed / "RAW");
    std::vector<std::unique_ptr<orvane::test::Process>> consumers;
    std::vector<orvane::test::NodeProperties> listedNodes;
    // Started once both nodes are listed, so that each consumer finds its own.
    auto startConsumers = [&] {
        const auto nodes = orvane::test::listNodes();
        for (const char* server : {"360", "RAW"})
            if (!orvane::test::findNode(nodes, server))
                return;
        listedNodes = nodes;
        for (const char* server : {"360", "RAW"})
            consumers.push_back(std::make_unique<orvane::test::Process>(
                FRAMESHARING_GRAB, std::vector<std::string>{server, "1", (grabbed / server).string()}));
    };

    AppRun run;
    run.ticks = 600;
    int dollyTick = 0;
    std::vector<uint8_t> outsideView;
    ViewCheck outside, inside, outsideBlack;
    int nearWins = 0, farWins = 0;
    float centreU = 0, rightU = 0, centreV = 0, upperV = 0;
    run.beforeUpdate = [&](OrvaneAppProbe& app, int) { app.stream().setStandIn(pictures.open()); };
    run.afterUpdate = [&](OrvaneAppProbe& app, int tick) {
        const CameraPersp& camera = app.camera();
        const int width = app.fbo()->getWidth(), height = app.fbo()->getHeight();
        if (tick > 1 && tick != dollyTick + 1)
            return;
        const auto pixels = readTarget(app.fbo());
        for (int y = 7; y < height; y += 29)
            for (int x = 11; x < width; x += 31) {
                const vec2 shown = shownCoordinate(pixels, x, y, width);
                const Ray ray = pixelRay(camera, x, y, width, height);
                const auto hits = sphereHits(ray);
                if (tick == 1 && hits.empty()) {
                    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
                    outsideBlack.record(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255, x, y, shown, vec2(0));
                    continue;
                }
                if (tick == 1 && hits.size() == 2) {
                    const vec2 nearUv = sphereCoordinate(ray.origin + ray.direction * hits[0]);
                    const vec2 farUv = sphereCoordinate(ray.origin + ray.direction * hits[1]);
                    const long nearOrder = triangleOrder(nearUv), farOrder = triangleOrder(farUv);
                    if (nearOrder < 0 || farOrder < 0 || !usable(nearUv) || !usable(farUv) || closeTo(nearUv, farUv))
                        continue;
                    const bool nearWinning = nearOrder > farOrder;
                    (nearWinning ? nearWins : farWins)++;
                    const vec2 expected = nearWinning ? nearUv : farUv;
                    outside.record(closeTo(shown, expected), x, y, shown, expected);
                }
                if (dollyTick && tick == dollyTick + 1 && hits.size() == 1) {
                    const vec2 expected = sphereCoordinate(ray.origin + ray.direction * hits[0]);
                    if (triangleOrder(expected) < 0 || !usable(expected))
                        continue;
                    inside.record(closeTo(shown, expected), x, y, shown, expected);
                }
            }
        if (tick == 1)
            outsideView = pixels;
        if (dollyTick && tick == dollyTick + 1) {
            centreU = shownCoordinate(pixels, width / 2, height / 2, width).x;
            centreV = shownCoordinate(pixels, width / 2, height / 2, width).y;
            rightU = shownCoordinate(pixels, width / 2 + 200, height / 2, width).x;
            upperV = shownCoordinate(pixels, width / 2, height / 2 + 200, width).y;
        }
    };
    run.afterDraw = [&](OrvaneAppProbe& app, int tick) {
        if (consumers.empty())
            startConsumers();
        const bool consumed = !consumers.empty() &&
                              std::none_of(consumers.begin(), consumers.end(), [](auto& c) { return c->running(); });
        if (dollyTick || !consumed)
            return;
        dollyTick = tick;
        run.ticks = tick + 1;
        // Wheel towards the centre, through the window as the user would.
        MouseEvent wheel(ivec2(480, 270), 0, -30.0f);
        app.getWindow()->emitMouseWheel(&wheel);
        EXPECT_LT(glm::length(app.camera().getEyePoint()), 1.0f);
    };
    launch(run);

    ASSERT_GT(dollyTick, 0) << "the consumers took no frame";
    // Other applications see both servers under the launch name, not the program's file name.
    for (const char* server : {"360", "RAW"}) {
        const orvane::test::NodeProperties* node = orvane::test::findNode(listedNodes, server);
        ASSERT_TRUE(node) << server;
        EXPECT_EQ(node->count("application.name") ? node->at("application.name") : "", "OrvaneApp") << server;
    }
    EXPECT_EQ(run.appMouseHooks, 0);
    const Grabbed view = grabbedFrame(grabbed / "360"), raw = grabbedFrame(grabbed / "RAW");
    fs::remove_all(grabbed);
    ASSERT_EQ(ivec2(view.width, view.height), ivec2(1920, 1080));
    EXPECT_EQ(differingFromView(view, outsideView, 1920, 1080), 0);
    EXPECT_EQ(ivec2(raw.width, raw.height), ivec2(1024, 512));
    EXPECT_GT(outsideBlack.checked, 100);
    EXPECT_EQ(outsideBlack.wrong, 0) << outsideBlack.firstWrong;
    EXPECT_GT(nearWins, 50);
    EXPECT_GT(farWins, 10);
    EXPECT_EQ(outside.wrong, 0) << outside.checked << " checked; " << outside.firstWrong;
    EXPECT_GT(inside.checked, 500);
    EXPECT_EQ(inside.wrong, 0) << inside.checked << " checked; " << inside.firstWrong;
    // Mirrored left to right and upright from inside.
    EXPECT_LT(rightU, centreU);
    EXPECT_GT(upperV, centreV);
}

// A thousand ticks: each tick's texture replaces the previous one, whose GL texture is gone.
TEST(Application, NoFrameTextureOutlivesItsTick)
{
    const PictureSequence pictures({solid(64, 32, {10, 20, 30}), solid(64, 32, {30, 20, 10}),
                                    solid(48, 24, {0, 255, 0}), solid(64, 32, {255, 0, 0})});
    AppRun run;
    run.ticks = 1000;
    run.paced = false;
    GLuint previous = 0;
    int previousAlive = 0, missing = 0;
    auto liveTextures = [](GLuint upTo) {
        int live = 0;
        for (GLuint name = 1; name <= upTo + 8; ++name)
            live += glIsTexture(name) == GL_TRUE;
        return live;
    };
    int liveAtStart = 0, liveAtEnd = 0;
    GLuint highest = 0;
    run.beforeUpdate = [&](OrvaneAppProbe& app, int tick) {
        if (tick % 4 == 1)
            app.stream().setStandIn(pictures.open());
    };
    run.afterUpdate = [&](OrvaneAppProbe& app, int tick) {
        const GLuint current = app.frameTexture()->getId();
        missing += app.frameTexture()->getWidth() == 0;
        if (previous && glIsTexture(previous))
            ++previousAlive;
        previous = current;
        highest = std::max(highest, current);
        if (tick == 10)
            liveAtStart = liveTextures(highest);
        if (tick == run.ticks)
            liveAtEnd = liveTextures(highest);
    };
    launch(run);

    EXPECT_EQ(missing, 0);
    EXPECT_EQ(previousAlive, 0);
    EXPECT_EQ(liveAtEnd, liveAtStart);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // A PipeWire session of our own for the servers.
    const orvane::test::PipeWireSession pipeWire;
    return orvane::test::endWorkerThreads(RUN_ALL_TESTS());
}
