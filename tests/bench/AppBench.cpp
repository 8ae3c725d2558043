// Figures for the whole program in-process on the local test stream: ticks a second, and what each
// step of a tick costs (read, frame texture, sphere pass, window pass, each publish), at two picture
// sizes, without and with a PipeWire client on each server; then the same stream played by ffplay
// and decoded by ffmpeg on the same machine, side by side.
//
// Ticks a second come from runs of the program's own update and draw, untouched. The step times
// come from separate runs in which a probe performs the same calls as update and draw one by one,
// with glFinish before each timer stops so that GL work is counted in the step that issued it.
#define ORVANE_APP_TESTING
#include "OrvaneApp.cpp"

#include "Process.h"
#include "PipeWireSession.h"
#include "PrivateNetwork.h"
#include "Process.h"
#include "RtspServer.h"
#include "XServer.h"

#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

enum Step { kRead, kTexture, kSphere, kWindow, kPublishRaw, kPublish360, kStepCount };
const char* const kStepNames[kStepCount] = {"read", "texture", "sphere pass", "window pass", "publish RAW",
                                            "publish 360"};

constexpr int kWarmupTicks = 24;   // stream open behind, clients connected
constexpr int kMeasuredTicks = 60;

struct Run {
    bool instrumented = false;
    bool clients = false;
    // Filled in by the run.
    std::array<std::vector<double>, kStepCount> steps;
    int failedReads = 0;
    int clientsLost = 0;
    double seconds = 0, cpuSeconds = 0;
    int ticks = 0;
    Clock::time_point start;
    double cpuStart = 0;
};

Run* gRun = nullptr;
int gTick = 0;
std::vector<std::unique_ptr<orvane::test::Process>> gClients;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double millisecondsSince(Clock::time_point& since)
{
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - since).count();
    since = now;
    return ms;
}

} // namespace

struct OrvaneAppProbe : OrvaneApp {
    // A new window may take the address of an earlier launch's: drop that one's kit GL state.
    OrvaneAppProbe() { gl::Context::release(glfwGetCurrentContext()); }

    bool measuring() const { return gTick > kWarmupTicks; }

    void update() override
    {
        ++gTick;
        if (gTick == kWarmupTicks + 1) {
            gRun->start = Clock::now();
            gRun->cpuStart = cpuSeconds();
        }
        if (!gRun->instrumented) {
            OrvaneApp::update();
            return;
        }
        // The calls of update, one by one.
        auto t = Clock::now();
        const bool read = mStream.read(mFrame);
        if (!read)
            console() << "couldn't read current frame from video" << std::endl;
        record(kRead, t);
        mFrameTexture = gl::Texture2d::create(std::make_shared<ImageSourceCvMat>(mFrame), gl::Texture2d::Format());
        glFinish();
        record(kTexture, t);
        renderToFbo();
        glFinish();
        record(kSphere, t);
        getWindow()->setTitle("Orvane: " + VideoStreamAddress + " Tamsell: " +
                              boost::lexical_cast<std::string>(getFrameRate()) + " fps");
        if (measuring() && !read)
            ++gRun->failedReads;
    }

    void draw() override
    {
        if (!gRun->instrumented) {
            OrvaneApp::draw();
        } else {
            // The calls of draw, one by one.
            auto t = Clock::now();
            gl::clear(ColorA(0, 0, 0, 1), true);
            const vec2 size = vec2(getWindow()->getSize()) * getWindow()->getContentScale();
            {
                const gl::ScopedMatrices matrices;
                gl::setMatricesWindow(int(size.x), int(size.y), true);
                gl::draw(mFbo->getColorTexture(), Rectf(getWindowBounds()));
                glFinish();
                record(kWindow, t);
                mRawServer.publish(mFrameTexture, true);
                glFinish();
                record(kPublishRaw, t);
                mViewServer.publish(mFbo->getColorTexture(), false);
                glFinish();
                record(kPublish360, t);
            }
        }
        // Clients connect once frames of the stream's size flow (GStreamer's PipeWire source of
        // this release does not follow a format change); raw video caps, as with ANY caps (a bare
        // fakesink) the source never links.
        if (gTick == 3 && gRun->clients)
            for (const char* server : {"RAW", "360"})
                gClients.push_back(std::make_unique<orvane::test::Process>(
                    "gst-launch-1.0",
                    std::vector<std::string>{"-q", "pipewiresrc", std::string("target-object=") + server, "!",
                                             "video/x-raw", "!", "fakesink"},
                    orvane::test::Process::toFile("/dev/null")));
        if (gTick == kWarmupTicks + kMeasuredTicks) {
            gRun->seconds = std::chrono::duration<double>(Clock::now() - gRun->start).count();
            gRun->cpuSeconds = cpuSeconds() - gRun->cpuStart;
            gRun->ticks = kMeasuredTicks;
            for (auto& client : gClients)
                gRun->clientsLost += !client->running();
            quit();
        }
    }

    void record(Step step, Clock::time_point& t)
    {
        const double ms = millisecondsSince(t);
        if (measuring())
            gRun->steps[step].push_back(ms);
    }
};

namespace {

void launch(Run& run)
{
    gRun = &run;
    gTick = 0;
    std::ostringstream quiet;
    std::streambuf* const previous = std::cout.rdbuf(quiet.rdbuf());
    char name[] = "app_bench";
    char* argv[] = {name, nullptr};
    AppMac::main<OrvaneAppProbe>(makeRenderer(), "OrvaneApp", 1, argv, &OrvaneApp::prepareSettings);
    std::cout.rdbuf(previous);
    gClients.clear();
    gRun = nullptr;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

struct Reference {
    double seconds = 0, cpuSeconds = 0;
    long frames = -1;
};

// Runs a shell command under bash's time and returns wall and CPU seconds (user + system) and the
// number the command printed last, if any.
Reference timed(const std::string& command)
{
    const std::string out =
        orvane::test::runCommand("bash -c 'TIMEFORMAT=\"TIMES %R %U %S\"; time (" + command + ")' 2>&1");
    Reference result;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        double real = 0, user = 0, system = 0;
        long frames = 0;
        if (std::sscanf(line.c_str(), "TIMES %lf %lf %lf", &real, &user, &system) == 3) {
            result.seconds = real;
            result.cpuSeconds = user + system;
        } else if (std::sscanf(line.c_str(), "FRAMES %ld", &frames) == 1) {
            result.frames = frames;
        }
    }
    return result;
}

} // namespace

int main()
{
    std::string why;
    if (!orvane::test::enterPrivateNetwork(&why)) {
        std::cout << "app_bench: needs a network namespace of its own for the fixed stream port (" << why
                  << "); no figures" << std::endl;
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    alarm(280); // a hung launch ends the run instead of the CI job
    // The display the run is given (ctest runs under xvfb-run), else a private one.
    std::unique_ptr<orvane::test::XServer> display;
    if (!std::getenv("DISPLAY")) {
        display = std::make_unique<orvane::test::XServer>();
        display->makeDefault();
    }
    const orvane::test::PipeWireSession pipeWire;

    std::printf("OrvaneApp in-process on the local test stream (H.264, 30 frames a second), Mesa llvmpipe, %u threads\n",
                std::max(1u, std::thread::hardware_concurrency()));
    std::printf("ticks: %d measured after %d; frame loop at the program's 60 a second\n", kMeasuredTicks, kWarmupTicks);
    std::printf("step times: the same calls as update and draw made one by one, glFinish before each timer stops\n\n");

    struct Size {
        int width, height;
    };
    double orvaneFps1920 = 0, orvaneCpu1920 = 0;
    for (const Size size : {Size{1920, 960}, Size{3840, 1920}}) {
        const orvane::test::RtspServer stream({size.width, size.height, 18554, "/orvane"});
        std::printf("%dx%d\n", size.width, size.height);
        std::printf("  %-10s %9s %9s %10s", "clients", "ticks/s", "cpu %", "failed");
        for (const char* step : kStepNames)
            std::printf(" %12s", step);
        std::printf("   (ms, median/mean)\n");
        for (const bool clients : {false, true}) {
            Run plain;
            plain.clients = clients;
            launch(plain);
            Run steps;
            steps.clients = clients;
            steps.instrumented = true;
            launch(steps);
            const double fps = plain.ticks / plain.seconds;
            std::printf("  %-10s %9.1f %9.0f %10d", clients ? "RAW+360" : "none", fps,
                        100.0 * plain.cpuSeconds / plain.seconds, steps.failedReads);
            for (const auto& values : steps.steps) {
                char cell[32];
                std::snprintf(cell, sizeof cell, "%.1f/%.1f", median(values), mean(values));
                std::printf(" %12s", cell);
            }
            std::printf("%s\n", steps.clientsLost + plain.clientsLost ? "  (a client ended early)" : "");
            if (size.width == 1920 && !clients) {
                orvaneFps1920 = fps;
                orvaneCpu1920 = plain.cpuSeconds / plain.seconds;
            }
        }
        std::printf("\n");
    }

    // The same stream, the same machine and display: ffplay showing it, ffmpeg decoding it.
    const orvane::test::RtspServer stream({1920, 960, 18554, "/orvane"});
    const std::string url = stream.url();
    const Reference ffplay =
        timed("timeout -s INT 4 ffplay -hide_banner -loglevel error -an " + url + " >/dev/null 2>&1");
    const Reference ffmpeg = timed("ffmpeg -hide_banner -nostats -i " + url +
                                   " -t 4 -an -f null - 2>&1 | tr \"\\r\" \"\\n\" | "
                                   "sed -n \"s/^frame= *\\([0-9]*\\).*/FRAMES \\1/p\" | tail -n 1");
    const double ffmpegFps = ffmpeg.frames > 0 ? ffmpeg.frames / 4.0 : 0;
    std::printf("reference on the 1920x960 stream\n");
    std::printf("  %-44s %10s %10s\n", "", "frames/s", "cpu %");
    std::printf("  %-44s %10.1f %10.0f\n", "OrvaneApp (no clients; ticks with a frame)", orvaneFps1920,
                100.0 * orvaneCpu1920);
    std::printf("  %-44s %10s %10.0f\n", "ffplay -an, 4 s on the same Xvfb (decode+show)", "-",
                100.0 * ffplay.cpuSeconds / std::max(ffplay.seconds, 1e-9));
    std::printf("  %-44s %10.1f %10.0f\n", "ffmpeg -t 4 -f null (decode only)", ffmpegFps,
                100.0 * ffmpeg.cpuSeconds / std::max(ffmpeg.seconds, 1e-9));
    std::printf("  OrvaneApp / ffmpeg frames a second: %.2f; CPU OrvaneApp / ffplay: %.2f\n",
                ffmpegFps > 0 ? orvaneFps1920 / ffmpegFps : 0.0,
                ffplay.cpuSeconds > 0 ? orvaneCpu1920 / (ffplay.cpuSeconds / ffplay.seconds) : 0.0);
    std::printf("  (ffplay prints no frame count of its own; its 4 s include connecting and opening its window.\n"
                "   ffmpeg's frames are over 4 s of stream time, its CPU over its wall time, connect included.\n"
                "   OrvaneApp's ticks can outpace the stream's 30 a second while it drains frames queued during warm-up.)\n");
    return 0;
}
