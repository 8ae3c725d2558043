// Prints how old the picture is that a client of "RAW" receives, with the program held to one
// core: a stamped test stream (send time and number in each picture), the program pinned with
// taskset, and a PipeWire client reading the stamps, for a minute at each picture size. Also how
// many of the camera's pictures never reached the client (dropped by the program as too late).
#include "Desktop.h"

#include "Figures.h"
#include "RtspServer.h"
#include "Stamp.h"

#include <opencv2/videoio.hpp>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orvane::e2e::RunningApp;
using orvane::test::RtspServer;
using orvane::test::percentile;

namespace {

constexpr int kTestStreamPort = ORVANE_E2E_STREAM_PORT;
constexpr auto kRun = 60s;
constexpr auto kWindow = 10s;

// The highest core this process may run on.
int lastCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    return last;
}

void measure(int width, int height)
{
    RtspServer::Options options{width, height, kTestStreamPort, "/orvane"};
    options.stamp = true;
    RtspServer server(options);
    const std::string core = std::to_string(lastCore());
    RunningApp app("taskset", {"-c", core, ORVANE_E2E_APP});
    const bool looping = app.waitForFrameLoop();
    for (const auto& line : app.lines())
        std::printf("  the program at start: %s\n", line.c_str());
    if (!looping) {
        std::printf("%dx%d: the program showed no frame loop\n", width, height);
        return;
    }
    // A client that comes before "RAW" has a picture of the stream's size may be linked to another
    // source (or get RAW's earlier size, which pipewiresrc does not follow): connect again until
    // the pictures are the stream's.
    cv::VideoCapture raw;
    cv::Mat picture;
    for (const auto connecting = Clock::now(); Clock::now() - connecting < 30s;) {
        raw.open("pipewiresrc target-object=RAW ! videoconvert ! video/x-raw,format=BGR "
                 "! appsink drop=true max-buffers=1 sync=false",
            cv::CAP_GSTREAMER);
        if (raw.read(picture) && picture.size() == cv::Size(width, height))
            break;
        raw.release();
        app.collectLines(500ms);
    }
    if (!raw.isOpened()) {
        std::printf("%dx%d: no client of \"RAW\" got a picture of the stream's size\n", width, height);
        return;
    }
    std::printf("%dx%d, the program on core %s, %lld s:\n", width, height, core.c_str(),
        static_cast<long long>(kRun.count()));

    std::optional<orvane::test::Stamp> first, last;
    long seen = 0, unreadable = 0, repeated = 0, failedReads = 0;
    std::vector<double> ages, windowAges;
    double firstWindowMedian = 0, lastWindowMedian = 0;
    const auto start = Clock::now();
    auto windowStart = start;
    // Prints the figures of the window so far, which is then the last; returns its median.
    const auto reportWindow = [&] {
        lastWindowMedian = percentile(windowAges, 0.5);
        std::printf("  %3.0f s: %4zu pictures, age median %6.0f ms, 95%% %6.0f ms, max %6.0f ms\n",
            std::chrono::duration<double>(Clock::now() - start).count(), windowAges.size(), lastWindowMedian,
            percentile(windowAges, 0.95), percentile(windowAges, 1.0));
        return lastWindowMedian;
    };
    while (Clock::now() - start < kRun) {
        // Keeps the program's output pipe drained.
        for (const auto& line : app.collectLines(1ms))
            if (line == "couldn't read current frame from video")
                ++failedReads;
            else
                std::printf("  the program: %s\n", line.c_str());
        if (!raw.read(picture))
            continue;
        const auto stamp = orvane::test::readStamp(picture);
        if (!stamp) {
            if (!unreadable++)
                std::printf("  a picture without a readable stamp, %dx%d\n", picture.cols, picture.rows);
            continue;
        }
        if (last && stamp->number == last->number) {
            ++repeated;
            continue;
        }
        if (!first)
            first = stamp;
        last = stamp;
        ++seen;
        windowAges.push_back(stamp->ageMs());
        if (Clock::now() - windowStart >= kWindow) {
            const double median = reportWindow();
            if (ages.empty())
                firstWindowMedian = median;
            ages.insert(ages.end(), windowAges.begin(), windowAges.end());
            windowAges.clear();
            windowStart = Clock::now();
        }
    }
    if (!windowAges.empty())
        reportWindow();
    ages.insert(ages.end(), windowAges.begin(), windowAges.end());
    if (!first) {
        std::printf("  no stamped picture reached the client (%ld unreadable)\n", unreadable);
        return;
    }
    const long sent = long(orvane::test::numbersBetween(*first, *last)) + 1;
    std::printf("  overall: age median %.0f ms, 95%% %.0f ms, max %.0f ms; first 10 s median %.0f ms, last %.0f ms\n",
        percentile(ages, 0.5), percentile(ages, 0.95), percentile(ages, 1.0), firstWindowMedian, lastWindowMedian);
    std::printf("  the camera sent %ld pictures, the client got %ld (%.1f a second): %ld dropped (%.0f%%); "
                "%ld repeats, %ld unreadable, %ld failed reads in the program; title \"%s\"\n",
        sent, seen, double(seen) / std::chrono::duration<double>(kRun).count(), sent - seen,
        100.0 * double(sent - seen) / double(sent), repeated, unreadable, failedReads, app.title().c_str());
    raw.release();
    const int status = app.terminate();
    if (status != 0)
        std::printf("  the program ended with status %d\n", status);
}

} // namespace

// Sizes as arguments (WIDTHxHEIGHT), for a run by hand; by default 1920x960 and 3840x1920.
int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const orvane::e2e::PrivateDesktop desktop;
    std::vector<std::string> sizes(argv + 1, argv + argc);
    if (sizes.empty())
        sizes = {"1920x960", "3840x1920"};
    for (const std::string& size : sizes) {
        int width = 0, height = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2) {
            std::fprintf(stderr, "not a size: %s\n", size.c_str());
            return 2;
        }
        try {
            measure(width, height);
        } catch (const std::exception& error) {
            std::printf("%s: %s\n", size.c_str(), error.what());
        }
    }
    return 0;
}
