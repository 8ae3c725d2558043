// Figures for the whole program in-process on the local test stream, in steady state: frames a
// second and CPU milliseconds a frame, and what each step of a tick costs (median, mean, page
// faults), at two picture sizes, without and with a PipeWire client on each server; beside ffplay
// and ffmpeg's 360 filter on the same stream in the same run.
//
// The program runs its own update and draw through the harness. The step times come from the
// kit's trace of its steps ("update", "texture", "draw") and the frame-sharing observer's publish
// events, in runs of their own with glFinish at each mark so that GL work counts in the step that
// issued it; frames a second and CPU come from runs without the marks.
#include "OrvaneApp.h"

#include "AppHarness.h"
#include "ConsoleCapture.h"
#include "Figures.h"
#include "FrameGrab.h"
#include "PipeWireSession.h"
#include "Process.h"
#include "RtspServer.h"
#include "ScopedObserver.h"
#include "TestStreamAddress.h"
#include "WaitUntil.h"
#include "XServer.h"

#include "cinder/Trace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using orvane::test::mean;
using orvane::test::median;
using orvane::test::minorFaults;

namespace {

constexpr auto kWarmup = 5s;   // stream open, clients linked, caches warm
constexpr auto kMeasured = 10s;

enum Step { kRead, kTexture, kSphere, kWindow, kPublishRaw, kPublish360, kStepCount };
const char* const kStepNames[kStepCount] = {"read", "texture", "sphere pass", "window pass", "publish RAW",
                                            "publish 360"};

// CPU seconds (user and system) this process has used so far.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One step's samples: milliseconds and page faults, one each per measured tick.
struct Samples {
    std::vector<double> ms, faults;
};

struct Run {
    bool clients = false;
    bool traced = false;
    // Filled in by the run.
    int ticks = 0, frames = 0;
    double seconds = 0, cpuSeconds = 0, rasterCpuSeconds = 0;
    std::array<Samples, kStepCount> steps;
    bool clientLost = false;
};

// The trace marks of one tick, in order: update, texture, update end, draw, the two publishes,
// draw end. Each mark finishes the GL work issued before it.
class StepClock {
public:
    // A step that begins twice in a tick (a second publish on one server, a second texture) counts
    // from its first begin to its last end.
    void mark(int index, bool ending)
    {
        if (!ending && mSeen[index])
            return;
        glFinish();
        const long faults = minorFaults();
        mTimes[index] = Clock::now();
        mFaults[index] = faults;
        mSeen[index] = true;
    }
    void reset() { mSeen.fill(false); }
    bool complete() const { return std::all_of(mSeen.begin(), mSeen.end(), [](bool b) { return b; }); }

    // Marks: 0 update, 1 texture, 2 texture end, 3 update end, 4 draw, 5 publish RAW, 6 publish 360, 7 draw end.
    void record(std::array<Samples, kStepCount>& steps) const
    {
        const int spans[kStepCount][2] = {{0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 7}};
        for (int step = 0; step < kStepCount; ++step) {
            const int from = spans[step][0], to = spans[step][1];
            steps[step].ms.push_back(std::chrono::duration<double, std::milli>(mTimes[to] - mTimes[from]).count());
            steps[step].faults.push_back(double(mFaults[to] - mFaults[from]));
        }
    }

private:
    std::array<Clock::time_point, 8> mTimes{};
    std::array<long, 8> mFaults{};
    std::array<bool, 8> mSeen{};
};

// CPU seconds a process or thread has used, from its stat file in /proc.
double cpuSecondsFromStat(const std::string& path)
{
    std::ifstream stat(path);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double processCpuSeconds(pid_t pid)
{
    return cpuSecondsFromStat("/proc/" + std::to_string(pid) + "/stat");
}

// CPU seconds used so far by a process's llvmpipe rasteriser threads ("llvmpipe-N"); this
// process's when no process is named.
double rasterCpuSeconds(pid_t pid = 0)
{
    double seconds = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) == 0)
            seconds += cpuSecondsFromStat(task.path() / "stat");
    }
    return seconds;
}

// The application with its frame texture in view.
struct Probe : OrvaneApp {
    const ci::gl::Texture2dRef& frameTexture() const { return mFrameTexture; }
};

void launch(Run& run)
{
    orvane::test::ConsoleCapture quiet;
    std::vector<orvane::test::Process> clients;
    Clock::time_point start, measureFrom;
    double cpuFrom = 0;
    double rasterFrom = 0;
    bool measuring = false;

    StepClock clock;
    std::unique_ptr<orvane::test::ScopedObserver> observer;
    if (run.traced) {
        // A tick's steps are recorded once its draw has ended, when all its marks are in.
        ci::trace::setHook([&clock, &run, &measuring](const char* step, bool ending) {
            const std::string s = step;
            if (s == "update") {
                if (!ending)
                    clock.reset();
                clock.mark(ending ? 3 : 0, ending);
            } else if (s == "texture") {
                clock.mark(ending ? 2 : 1, ending);
            } else if (s == "draw") {
                clock.mark(ending ? 7 : 4, ending);
                if (ending && measuring && clock.complete())
                    clock.record(run.steps);
            }
        });
        observer = std::make_unique<orvane::test::ScopedObserver>([&clock](const framesharing::Event& event) {
            if (event.kind == framesharing::Event::Kind::Published)
                clock.mark(event.name == "RAW" ? 5 : 6, false);
        });
    }

    orvane::test::Hooks<Probe> hooks;
    hooks.afterSetup = [&](Probe&) { start = Clock::now(); };
    hooks.afterDraw = [&](Probe& app, int tick) {
        // Clients connect once frames of the stream's size flow (GStreamer's PipeWire source of this
        // release does not follow a format change).
        if (tick == 3 && run.clients)
            for (const char* server : {"RAW", "360"})
                clients.push_back(orvane::test::startPipeWireConsumer(server));
        const auto now = Clock::now();
        if (!measuring && now - start >= kWarmup) {
            measuring = true;
            measureFrom = now;
            cpuFrom = cpuSeconds();
            rasterFrom = rasterCpuSeconds();
            return;
        }
        if (!measuring)
            return;
        ++run.ticks;
        // A tick whose read brought no picture has an empty frame texture.
        const ci::gl::Texture2dRef& picture = app.frameTexture();
        run.frames += picture && picture->getHeight() > 0;
    };
    hooks.quitWhen = [&](Probe&, int) {
        if (!measuring || Clock::now() - measureFrom < kMeasured)
            return false;
        run.seconds = std::chrono::duration<double>(Clock::now() - measureFrom).count();
        run.cpuSeconds = cpuSeconds() - cpuFrom;
        run.rasterCpuSeconds = rasterCpuSeconds() - rasterFrom;
        for (auto& client : clients)
            run.clientLost |= !client.running();
        return true;
    };

    orvane::test::LaunchOptions options;
    options.name = "OrvaneApp";
    options.args = {"app_bench"};
    options.renderer = orvane::makeRenderer();
    options.settings = &OrvaneApp::prepareSettings;
    orvane::test::launch(hooks, options);
    ci::trace::setHook({});
}

// What a reference player has done so far, from the file it keeps writing: ffmpeg's progress
// ("frame=N" lines) or ffplay's status line ("CLOCK M-V: ... fd= DROPPED ...", the stream time
// it has shown and the frames it dropped). Empty until the player reports.
struct Progress {
    bool seen = false;
    double frames = 0;
};

Progress readProgress(const std::string& path, bool ffplayStatus)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Progress p;
    if (!ffplayStatus) {
        const auto at = text.rfind("frame=");
        if (at != std::string::npos) {
            p.seen = true;
            p.frames = std::strtod(text.c_str() + at + 6, nullptr);
        }
        return p;
    }
    // The last complete status line, between carriage returns.
    const auto fd = text.rfind("fd=");
    if (fd == std::string::npos)
        return p;
    const auto lineStart = text.find_last_of("\r\n", fd);
    const double clock = std::strtod(text.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1), nullptr);
    const double dropped = std::strtod(text.c_str() + fd + 3, nullptr);
    p.seen = true;
    p.frames = 30.0 * clock - dropped; // the stream's 30 frames a second, less those dropped
    return p;
}

struct Reference {
    double framesPerSecond = 0, cpuMsPerFrame = 0, rasterMsPerFrame = 0;
};

// Runs a reference player on the stream until it reports, through the warm-up, then measures it
// as the program is measured.
Reference measureReference(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                           const std::string& progress, bool ffplayStatus)
{
    orvane::test::Process player(program, args, orvane::test::Process::toFile(log));
    orvane::test::waitUntil([&] { return readProgress(progress, ffplayStatus).seen; }, 20s, 100ms);
    std::this_thread::sleep_for(kWarmup);
    const double cpuFrom = processCpuSeconds(player.pid()), rasterFrom = rasterCpuSeconds(player.pid());
    const Progress from = readProgress(progress, ffplayStatus);
    const auto start = Clock::now();
    std::this_thread::sleep_for(kMeasured);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = processCpuSeconds(player.pid()) - cpuFrom;
    const double raster = rasterCpuSeconds(player.pid()) - rasterFrom;
    const double frames = readProgress(progress, ffplayStatus).frames - from.frames;
    Reference r;
    r.framesPerSecond = frames / seconds;
    r.cpuMsPerFrame = frames > 0 ? 1000.0 * cpu / frames : 0;
    r.rasterMsPerFrame = frames > 0 ? 1000.0 * raster / frames : 0;
    return r;
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    alarm(560); // a hung launch ends the run instead of the CI job
    // The display the run is given (ctest runs under xvfb-run), else a private one.
    std::unique_ptr<orvane::test::XServer> display;
    if (!std::getenv("DISPLAY")) {
        display = std::make_unique<orvane::test::XServer>();
        display->makeDefault();
    }
    const orvane::test::PipeWireSession pipeWire;
    char logTemplate[] = "/tmp/orvane-bench-XXXXXX";
    const std::string scratch = mkdtemp(logTemplate);

    std::printf("OrvaneApp in-process on the local test stream (H.264, live at 30 frames a second), Mesa llvmpipe, "
                "%u threads\n", std::max(1u, std::thread::hardware_concurrency()));
    std::printf("steady state: %lld s warm-up, then %lld s measured; frames = ticks that brought a new picture\n",
                (long long)std::chrono::duration_cast<std::chrono::seconds>(kWarmup).count(),
                (long long)std::chrono::duration_cast<std::chrono::seconds>(kMeasured).count());
    std::printf("steps: the program's own update and draw, marked by the kit's trace and the publish events, "
                "glFinish at each mark (separate runs)\n");
    std::printf("llvmpipe ms: the CPU of the GL driver's rasteriser threads, within cpu ms/frame\n\n");

    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1920, 960}, Size{3840, 1920}}) {
        const orvane::test::RtspServer stream({size.width, size.height, orvane::test::testStreamPort(), "/orvane"});
        std::printf("%dx%d\n", size.width, size.height);
        std::printf("  %-26s %9s %9s %12s %14s\n", "", "frames/s", "ticks/s", "cpu ms/frame", "llvmpipe ms");
        const auto row = [](const char* name, const Run& run) {
            const double perFrame = run.frames ? 1000.0 / run.frames : 0;
            std::printf("  %-26s %9.1f %9.1f %12.1f %14.1f%s\n", name, run.frames / run.seconds,
                        run.ticks / run.seconds, run.cpuSeconds * perFrame, run.rasterCpuSeconds * perFrame,
                        run.clientLost ? "  (a client ended early)" : "");
            return run.cpuSeconds * perFrame;
        };
        double programCpu[2] = {0, 0};
        std::array<Samples, kStepCount> steps[2];
        for (const bool clients : {false, true}) {
            Run plain;
            plain.clients = clients;
            launch(plain);
            Run traced;
            traced.clients = clients;
            traced.traced = true;
            launch(traced);
            steps[clients] = traced.steps;
            plain.clientLost |= traced.clientLost;
            programCpu[clients] = row(clients ? "OrvaneApp, client on each" : "OrvaneApp, no clients", plain);
        }
        if (size.width == 1920) {
            // The floor of the same work: llvmpipe rasterising on one thread, where the machine's
            // cores do not slow each other, at whatever frame rate that holds.
            setenv("LP_NUM_THREADS", "1", 1);
            Run single;
            single.clients = true;
            launch(single);
            unsetenv("LP_NUM_THREADS");
            row("  same, llvmpipe 1 thread", single);
        }
        const std::string url = stream.url();
        const Reference ffplay =
            measureReference("ffplay", {"-hide_banner", "-loglevel", "error", "-stats", "-an", url},
                             scratch + "/ffplay.log", scratch + "/ffplay.log", true);
        const Reference v360 = measureReference(
            "ffmpeg", {"-y", "-hide_banner", "-nostats", "-loglevel", "error", "-progress", scratch + "/v360.progress",
                       "-i", url, "-an", "-vf", "v360=e:flat:w=1920:h=1080", "-f", "null", "-"},
            scratch + "/v360.log", scratch + "/v360.progress", false);
        std::printf("  %-26s %9.1f %9s %12.1f %14.1f%s\n", "ffplay -an", ffplay.framesPerSecond, "-",
                    ffplay.cpuMsPerFrame, ffplay.rasterMsPerFrame,
                    "  (frames: its stream clock at 30/s, less those it dropped)");
        std::printf("  %-26s %9.1f %9s %12.1f %14.1f\n", "ffmpeg -vf v360 -f null", v360.framesPerSecond, "-",
                    v360.cpuMsPerFrame, v360.rasterMsPerFrame);
        if (ffplay.cpuMsPerFrame > 0)
            std::printf("  OrvaneApp / ffplay CPU a frame: %.2f without clients, %.2f with a client on each\n",
                        programCpu[0] / ffplay.cpuMsPerFrame, programCpu[1] / ffplay.cpuMsPerFrame);
        std::printf("  steps (ms median / mean, page faults a tick):\n");
        for (int step = 0; step < kStepCount; ++step)
            std::printf("    %-12s none %6.2f / %6.2f, %6.1f pf   clients %6.2f / %6.2f, %6.1f pf\n", kStepNames[step],
                        median(steps[0][step].ms), mean(steps[0][step].ms), mean(steps[0][step].faults),
                        median(steps[1][step].ms), mean(steps[1][step].ms), mean(steps[1][step].faults));
        std::printf("\n");
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
