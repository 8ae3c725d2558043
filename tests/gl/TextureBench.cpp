// Figures for turning a stream picture (8-bit BGR) into a texture, as the frame loop does every
// tick: a new texture from the picture matrix, the previous one released. Whether a launch's
// texture storage lands on fresh memory every tick is settled per process, so the tick figures
// come from several launches in a row, each a process of its own; the parts of the step follow.

#include "Figures.h"
#include "GlTestSupport.h"
#include "Process.h"

#include "cinder/ImageSourceCvMat.h"
#include "cinder/gl/Texture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace gl = ci::gl;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLaunches = 5;
constexpr int kSettleTicks = 10;
constexpr int kTicks = 40;
const cv::Size kSizes[] = {cv::Size(1920, 960), cv::Size(3840, 1920)};

struct Figures {
    double median = 0, mean = 0, min = 0, faultsPerTick = 0;
};

// Runs a step a number of times, each run ending with the GL finished: after one warm-up run,
// back to back; or as ticks, without a warm-up, one frame period (30 fps) apart as the frame loop's
// ticks are.
Figures measure(int runs, const std::function<void()>& step, bool asTicks = false)
{
    if (!asTicks) {
        step();
        glFinish();
    }
    std::vector<double> ms;
    long faults = 0;
    auto next = Clock::now();
    for (int i = 0; i < runs; ++i) {
        if (asTicks) {
            std::this_thread::sleep_until(next);
            next += std::chrono::microseconds(33333);
        }
        const long faultsBefore = orvane::test::minorFaults();
        const auto t0 = Clock::now();
        step();
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        faults += orvane::test::minorFaults() - faultsBefore;
    }
    Figures f;
    f.median = orvane::test::median(ms);
    f.mean = orvane::test::mean(ms);
    f.min = *std::min_element(ms.begin(), ms.end());
    f.faultsPerTick = double(faults) / double(runs);
    return f;
}

cv::Mat randomPicture(cv::Size size)
{
    cv::Mat picture(size, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    return picture;
}

// A raw upload of prepared pixels into a new RGB8 texture, for comparison.
void rawUpload(const cv::Mat& pixels, GLenum format)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, pixels.cols, pixels.rows, 0, format, GL_UNSIGNED_BYTE, pixels.data);
    glFinish();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// One launch: the per-tick texture step at one size, as a stream of that size gives it.
void launch(int number, cv::Size size)
{
    orvane::test::useGlContext();
    const cv::Mat picture = randomPicture(size);
    gl::Texture2dRef frameTexture;
    const auto tick = [&] { frameTexture = gl::Texture2d::create(ci::fromOcv(picture)); };
    // The first ticks at a size grow the heap to the blocks the texture storage then cycles through.
    const Figures settle = measure(kSettleTicks, tick, true);
    const Figures f = measure(kTicks, tick, true);
    std::printf("launch %d  %4dx%-4d  first %d ticks: mean %6.2f ms, faults/tick %6.1f   next %d ticks: median %6.2f ms  "
                "mean %6.2f ms  mean/median %4.2f  faults/tick %6.1f\n",
                number, size.width, size.height, kSettleTicks, settle.mean, settle.faultsPerTick, kTicks, f.median,
                f.mean, f.mean / f.median, f.faultsPerTick);
    std::fflush(stdout);
}

void reportPart(const char* what, cv::Size size, const Figures& f)
{
    std::printf("  %-46s %4dx%-4d  median %6.2f ms  mean %6.2f ms  min %6.2f ms\n", what, size.width, size.height,
                f.median, f.mean, f.min);
}

// The parts of the step, and the path the kit took before, in this process.
void parts()
{
    orvane::test::useGlContext();
    for (const cv::Size size : kSizes) {
        const cv::Mat picture = randomPicture(size);
        cv::Mat a, b;
        reportPart("Texture2d::create (the kit's path)", size,
                   measure(20, [&] { gl::Texture2d::create(ci::fromOcv(picture)); }));
        reportPart("  old path: cv::flip + GL_BGR upload", size, measure(20, [&] {
                       cv::flip(picture, a, 0);
                       rawUpload(a, GL_BGR);
                   }));
        reportPart("  part: cvtColor BGR2RGBA + flip, two passes", size, measure(20, [&] {
                       cv::cvtColor(picture, a, cv::COLOR_BGR2RGBA);
                       cv::flip(a, b, 0);
                   }));
        cv::cvtColor(picture, a, cv::COLOR_BGR2RGBA);
        reportPart("  part: GL_RGBA upload into a new RGB8 texture", size, measure(20, [&] { rawUpload(a, GL_RGBA); }));
        reportPart("  part: GL_BGR upload into a new RGB8 texture", size,
                   measure(20, [&] { rawUpload(picture, GL_BGR); }));
    }
}

// This program again in a process of its own, writing to this one's output; its exit status.
int runSelf(const char* mode, int number, cv::Size size = cv::Size())
{
    orvane::test::Process::Options options;
    options.inheritOutput = true;
    orvane::test::Process self(
        "/proc/self/exe", {mode, std::to_string(number), std::to_string(size.width), std::to_string(size.height)},
        options);
    self.wait(std::chrono::minutes(10));
    return self.exitCode().value_or(1);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && std::strcmp(argv[1], "--launch") == 0) {
        launch(std::atoi(argv[2]), cv::Size(std::atoi(argv[3]), std::atoi(argv[4])));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--parts") == 0) {
        parts();
        return 0;
    }
    std::printf("Per-tick texture step (new texture from an 8-bit BGR picture, previous one released), "
                "%d launches:\n",
                kLaunches);
    std::fflush(stdout);
    int failed = 0;
    for (const cv::Size size : kSizes)
        for (int i = 1; i <= kLaunches; ++i)
            failed |= runSelf("--launch", i, size);
    std::printf("Parts of the step:\n");
    std::fflush(stdout);
    failed |= runSelf("--parts", 0);
    return failed;
}
