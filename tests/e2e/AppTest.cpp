// The program end to end, as its users meet it: a real RTSP stream in, its window on an X server,
// mouse input through that server, and frames taken from its two PipeWire servers by GStreamer.
// Each test process has a network namespace, an X server and a PipeWire session of its own.
#include "Desktop.h"

#include "address/StreamAddress.h"

#include "EndWorkerThreads.h"
#include "PipeWireNodes.h"
#include "PortLock.h"
#include "RtspRelay.h"
#include "RtspServer.h"
#include "TestPanorama.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using orvane::e2e::RunningApp;
using orvane::e2e::ScratchDir;
namespace panorama = orvane::test::panorama;

namespace {

// The test build of the program opens this address; the default build the built-in camera's.
constexpr int kTestStreamPort = ORVANE_E2E_STREAM_PORT;
const std::string kTestStream = "rtsp://127.0.0.1:" + std::to_string(kTestStreamPort) + "/orvane";
// The program's built-in address, as the program itself links it.
const std::string kBuiltInAddress = orvane::streamAddress();

const std::string kReadFailed = "couldn't read current frame from video";

// The build of the program with a login in its address, and what it shows of that address.
// Its address holds the login raw; the test stream gives the same address percent-escaped.
const std::string kLoginStream =
    "rtsp://viewer:Qu%40kka%237f3k@127.0.0.1:" + std::to_string(kTestStreamPort) + "/orvane";
const std::string kLoginTitle =
    "Orvane: rtsp://viewer:***@127.0.0.1:" + std::to_string(kTestStreamPort) + "/orvane Tamsell: 60 fps";
const std::string kUser = "viewer", kPassword = "Qu@kka#7f3k";

// Whether text holds the password in any form: as it is or percent-escaped (both hold its end), or
// in a basic authorisation (user:password in base64).
bool holdsPassword(const std::string& text)
{
    for (const char* form : {"7f3k", "Qu@kka", "dmlld2VyOlF1QGtrYSM3ZjNr"})
        if (text.find(form) != std::string::npos)
            return true;
    return false;
}

// Whether this process has a loopback of its own (set by main); without one the fixed port is on
// the shared loopback and is taken in turn.
bool gPrivateNetwork = false;

std::string titleFor(const std::string& address)
{
    return "Orvane: " + address + " Tamsell: 60 fps";
}

long countOf(const std::vector<std::string>& lines, const std::string& text)
{
    return std::count(lines.begin(), lines.end(), text);
}

// Pixels darker than this in every channel count as the black around the sphere.
bool isBlack(const cv::Vec3b& p)
{
    return p[0] < 40 && p[1] < 40 && p[2] < 40;
}

double blackFraction(const cv::Mat& image)
{
    long black = 0;
    for (auto it = image.begin<cv::Vec3b>(); it != image.end<cv::Vec3b>(); ++it)
        black += isBlack(*it);
    return double(black) / double(image.total());
}

// Centre of mass of the lit (non-black) pixels.
cv::Point2d litCentre(const cv::Mat& image)
{
    double x = 0, y = 0;
    long n = 0;
    for (int row = 0; row < image.rows; ++row)
        for (int column = 0; column < image.cols; ++column)
            if (!isBlack(image.at<cv::Vec3b>(row, column))) {
                x += column;
                y += row;
                ++n;
            }
    return n ? cv::Point2d(x / n, y / n) : cv::Point2d(-1, -1);
}

cv::Mat coarse(const cv::Mat& image)
{
    cv::Mat small;
    cv::resize(image, small, cv::Size(96, 54), 0, 0, cv::INTER_AREA);
    return small;
}

double meanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// How far (in pixels of the full picture) the middle band of after lies shifted to the right
// of before's: the shift that makes a band of rows around the centre match best.
int horizontalShift(const cv::Mat& before, const cv::Mat& after)
{
    constexpr int kScale = 4, kRange = 100;
    cv::Mat a, b;
    cv::resize(before, a, before.size() / kScale, 0, 0, cv::INTER_AREA);
    cv::resize(after, b, after.size() / kScale, 0, 0, cv::INTER_AREA);
    const cv::Rect band(a.cols / 2 - 60, a.rows / 2 - 30, 120, 60);
    int best = 0;
    double bestDifference = 1e9;
    for (int shift = -kRange; shift <= kRange; ++shift) {
        const cv::Rect moved = band + cv::Point(shift, 0);
        if (moved.x < 0 || moved.x + moved.width > b.cols)
            continue;
        const double difference = meanAbsoluteDifference(a(band), b(moved));
        if (difference < bestDifference) {
            bestDifference = difference;
            best = shift;
        }
    }
    return best * kScale;
}

// How many of the test panorama's sample points the picture gets wrong; the first as text.
int wrongSamples(const cv::Mat& picture, std::string* first)
{
    int wrong = 0;
    for (const auto& sample : panorama::samples(picture.size())) {
        const cv::Vec3b seen = picture.at<cv::Vec3b>(sample.at);
        if (!panorama::near(seen, sample.colour) && !wrong++ && first)
            *first = sample.what + " shows " + std::to_string(seen[2]) + "," + std::to_string(seen[1]) + "," +
                     std::to_string(seen[0]) + " (RGB)";
    }
    return wrong;
}

// Standard output and error of the program in one file, with GStreamer and GLib logging as they
// do by default.
orvane::test::Process::Options outputTo(const std::string& file)
{
    orvane::test::Process::Options options = orvane::test::Process::toFile(file);
    options.unsetEnv = {"GST_DEBUG", "G_MESSAGES_DEBUG"};
    return options;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every property of the window, as any X client can read them (names, icon names, class ...).
std::string windowProperties(const std::string& window)
{
    return orvane::test::runCommand("xprop -id " + window);
}

// The program with the test stream serving at its address.
class WithStream : public ::testing::Test {
protected:
    virtual orvane::test::RtspServer::Options streamOptions() const
    {
        return {1920, 960, kTestStreamPort, "/orvane"};
    }

    // The build to run, the address the test stream gives for it, and how it is started.
    struct Program {
        std::string path, address;
        orvane::test::Process::Options options{};
    };
    virtual Program program() const { return {ORVANE_E2E_APP, kTestStream}; }

    void SetUp() override
    {
        if (!gPrivateNetwork)
            mPortLock.emplace(kTestStreamPort);
        mStream = std::make_unique<orvane::test::RtspServer>(streamOptions());
        const Program started = program();
        ASSERT_EQ(mStream->url(), started.address);
        mApp = std::make_unique<RunningApp>(started.path, std::vector<std::string>{}, started.options);
        ASSERT_TRUE(mApp->waitForFrameLoop()) << "no frame loop";
        // A few frames on.
        mApp->collectLines(300ms);
    }

    void TearDown() override
    {
        if (mApp) {
            EXPECT_EQ(mApp->terminate(), 0);
        }
    }

    cv::Mat view() { return orvane::e2e::grabServer("360", mScratch); }

    // The view of the stream's picture: a grab is taken again when a read failed while it was taken
    // (that tick has no picture, and its sphere none either), as reads may on a loaded machine.
    cv::Mat viewOfThePicture()
    {
        cv::Mat shown;
        for (int attempt = 0; attempt < 5; ++attempt) {
            mApp->collectLines(100ms);
            shown = view();
            if (countOf(mApp->collectLines(300ms), kReadFailed) == 0)
                break;
            std::cout << "a read failed while \"360\" was taken; taken again" << std::endl;
        }
        return shown;
    }

    // Drags with a button (1 left, 2 middle, 3 right) held, with modifier keys held when given,
    // from the window's centre by (dx, dy) in small steps, then lets the view settle.
    void drag(int button, int dx, int dy, const std::string& modifier = {})
    {
        const std::string& w = mApp->window();
        std::string command = "mousemove --window " + w + " 480 270 sleep 0.2 ";
        if (!modifier.empty())
            command += "keydown " + modifier + " ";
        command += "mousedown " + std::to_string(button) + " sleep 0.1 ";
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i)
            command += "mousemove --window " + w + " " + std::to_string(480 + dx * i / kSteps) + " " +
                       std::to_string(270 + dy * i / kSteps) + " sleep 0.05 ";
        command += "mouseup " + std::to_string(button) + " ";
        if (!modifier.empty())
            command += "keyup " + modifier + " ";
        orvane::e2e::xdotool(command + "sleep 0.3");
    }

    void wheel(int button, int clicks)
    {
        const std::string& w = mApp->window();
        orvane::e2e::xdotool("mousemove --window " + w + " 480 270 sleep 0.2 click --repeat " + std::to_string(clicks) +
                             " --delay 50 " + std::to_string(button) + " sleep 0.3");
    }

    std::optional<orvane::test::PortLock> mPortLock; // released after the stream and the program end
    ScratchDir mScratch;
    std::unique_ptr<orvane::test::RtspServer> mStream;
    std::unique_ptr<RunningApp> mApp;
};

// The stream's picture reaches "RAW" whole and upright; "360" is the view that the window shows;
// the title names the stream; nothing went wrong on the console.
TEST_F(WithStream, PublishesThePictureAndTheViewItShows)
{
    EXPECT_EQ(mApp->title(), titleFor(kTestStream));

    const cv::Mat raw = orvane::e2e::grabServer("RAW", mScratch);
    ASSERT_FALSE(raw.empty()) << "no frame from \"RAW\"";
    ASSERT_EQ(raw.size(), cv::Size(1920, 960));
    std::string first;
    const int wrong = wrongSamples(raw, &first);
    cv::Mat turned;
    cv::flip(raw, turned, 0);
    EXPECT_EQ(wrong, 0) << "of " << panorama::samples(raw.size()).size() << " samples; first: " << first
                        << (wrongSamples(turned, nullptr) == 0 ? "; the picture arrives upside down" : "");

    const cv::Mat view = this->view();
    ASSERT_FALSE(view.empty()) << "no frame from \"360\"";
    ASSERT_EQ(view.size(), cv::Size(1920, 1080));
    const cv::Mat window = orvane::e2e::grabWindow(mApp->window(), mScratch);
    ASSERT_EQ(window.size(), cv::Size(960, 540));
    const double difference = meanAbsoluteDifference(coarse(view), coarse(window));
    EXPECT_LT(difference, 12.0) << "\"360\" and the window differ";
    // Not a black or a blank frame: the sphere and the black around it.
    EXPECT_GT(blackFraction(view), 0.1);
    EXPECT_LT(blackFraction(view), 0.8);

    EXPECT_EQ(countOf(mApp->collectLines(500ms), kReadFailed), 0);
    EXPECT_TRUE(mApp->lines().empty()) << mApp->lines().front();
}

// Each gesture through the X server moves the view its own way.
TEST_F(WithStream, MouseGesturesMoveTheView)
{
    struct Step {
        std::string what;
        cv::Mat before, after;
    };
    cv::Mat before = view();
    ASSERT_FALSE(before.empty());
    auto next = [&](const std::string& what) {
        cv::Mat after = view();
        EXPECT_FALSE(after.empty()) << what;
        Step step{what, before, after};
        before = after;
        return step;
    };

    // Right drag down and to the right: dolly in, the sphere grows.
    drag(3, 60, 60);
    Step s = next("right drag");
    EXPECT_LT(blackFraction(s.after), blackFraction(s.before) - 0.05) << s.what;
    // Wheel away from the user: dolly out, the sphere shrinks; back towards: it grows.
    wheel(4, 3);
    s = next("wheel up");
    EXPECT_GT(blackFraction(s.after), blackFraction(s.before) + 0.05) << s.what;
    wheel(5, 3);
    s = next("wheel down");
    EXPECT_LT(blackFraction(s.after), blackFraction(s.before) - 0.05) << s.what;
    // Dolly out again for room to pan.
    wheel(4, 4);
    before = view();

    // Middle drag to the right, Alt and left drag down: the sphere follows the cursor.
    drag(2, 150, 0);
    s = next("middle drag right");
    EXPECT_GT(litCentre(s.after).x, litCentre(s.before).x + 60) << s.what;
    EXPECT_NEAR(litCentre(s.after).y, litCentre(s.before).y, 30) << s.what;
    drag(1, 0, 100, "alt");
    s = next("alt left drag down");
    EXPECT_GT(litCentre(s.after).y, litCentre(s.before).y + 40) << s.what;
    EXPECT_NEAR(litCentre(s.after).x, litCentre(s.before).x, 30) << s.what;

    // Left drag to the right: the sphere turns about its centre, which stays put, and the picture
    // on it moves sideways, back again for a drag to the left.
    drag(1, 40, 0);
    s = next("left drag right");
    const int right = horizontalShift(s.before, s.after);
    EXPECT_NEAR(litCentre(s.after).x, litCentre(s.before).x, 20) << s.what;
    EXPECT_GT(meanAbsoluteDifference(coarse(s.before), coarse(s.after)), 3.0) << s.what;
    drag(1, -40, 0);
    s = next("left drag left");
    const int left = horizontalShift(s.before, s.after);
    std::cout << "tumble: drag right moved the picture " << right << " px, drag left " << left << " px" << std::endl;
    EXPECT_GT(right, 20);
    EXPECT_LT(left, -20);

    EXPECT_EQ(countOf(mApp->lines(), kReadFailed), 0);
}

// The stream server goes away mid-run and comes back: failed reads are reported, the program
// keeps running without growing, and quits cleanly.
TEST_F(WithStream, StreamServerStoppedAndStartedAgain)
{
    EXPECT_EQ(countOf(mApp->collectLines(500ms), kReadFailed), 0);
    mStream->stop();
    // The first read after the fault may wait for the reader's timeout, and a loaded machine may
    // still be working through pictures that arrived before the stop.
    std::vector<std::string> failing;
    for (int i = 0; i < 200 && countOf(failing, kReadFailed) == 0; ++i)
        failing = mApp->collectLines(100ms);
    ASSERT_GT(countOf(failing, kReadFailed), 0) << "no failed read within 20 s of the stop";
    // Memory across a few hundred failed ticks (about 60 a second, fewer on a loaded machine), once
    // the failures have settled in.
    mApp->collectLines(1s);
    const long rssBefore = mApp->residentKib();
    failing = mApp->collectLinesUntil([](const auto& lines) { return countOf(lines, kReadFailed) >= 300; }, 150s);
    const long rssAfter = mApp->residentKib();
    EXPECT_GE(countOf(failing, kReadFailed), 300) << "within 150 s";
    std::cout << "resident memory over " << countOf(failing, kReadFailed) << " failed ticks: " << rssBefore
              << " KiB -> " << rssAfter << " KiB" << std::endl;
    EXPECT_LT(rssAfter - rssBefore, 8 * 1024) << "grew over failed reads";

    mStream->start();
    const auto afterRestart = mApp->collectLines(2s);
    std::cout << "after the restart: " << countOf(afterRestart, kReadFailed) << " failed reads in 2 s" << std::endl;
    EXPECT_TRUE(mApp->process().running());
    EXPECT_EQ(mApp->title(), titleFor(kTestStream));
    EXPECT_FALSE(view().empty()) << "no \"360\" frame after the outage";
    for (const auto& line : mApp->lines())
        EXPECT_EQ(line, kReadFailed);
}

// The camera pauses for 3 s on its open connection and resumes: reads fail only while it is
// silent (once what it sent before is shown), the loop goes on meanwhile (ticks, mouse input,
// Control-Q), and pictures come back on the same session.
TEST_F(WithStream, CameraPausedAndResumedGivesPicturesAgain)
{
    EXPECT_EQ(countOf(mApp->collectLines(1s), kReadFailed), 0) << "before the pause";
    const cv::Mat before = view();
    ASSERT_FALSE(before.empty());

    // Pictures that came before the pause are shown first: seconds of them on a machine too loaded
    // to decode as fast as the camera sends. The pause counts from the first read that fails.
    mStream->freeze();
    auto duringPause =
        mApp->collectLinesUntil([](const auto& lines) { return countOf(lines, kReadFailed) > 0; }, 60s);
    ASSERT_GT(countOf(duringPause, kReadFailed), 0) << "no read failed within a minute of the pause";
    const auto paused = std::chrono::steady_clock::now();
    for (const auto& line : mApp->collectLines(1s))
        duringPause.push_back(line);
    // The mouse answers while the camera is silent: the wheel dollies out.
    wheel(4, 3);
    const cv::Mat dollied = view();
    ASSERT_FALSE(dollied.empty()) << "no \"360\" frame during the pause";
    EXPECT_GT(blackFraction(dollied), blackFraction(before) + 0.05) << "the view did not follow the wheel";
    // The lines the program wrote while the mouse was driven (seconds, on a loaded machine) wait in
    // the pipe: they are read before the camera resumes, however little of the 3 s is left.
    const auto pausedFor = std::chrono::steady_clock::now() - paused;
    const auto rest = std::max(std::chrono::milliseconds(200),
        3000ms - std::chrono::duration_cast<std::chrono::milliseconds>(pausedFor));
    for (const auto& line : mApp->collectLines(rest))
        duringPause.push_back(line);
    const double pauseSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count();
    mStream->thaw();

    // Reads waiting their bounded time: a few a second (fewer on a loaded machine), not one
    // every couple of seconds.
    const long failed = countOf(duringPause, kReadFailed);
    std::cout << failed << " failed reads in the " << pauseSeconds << " s pause" << std::endl;
    EXPECT_GT(failed, long(pauseSeconds / 2));
    for (const auto& line : duringPause)
        EXPECT_EQ(line, kReadFailed);

    // A read already waiting when the camera resumes may still fail; then none.
    mApp->collectLines(500ms);
    EXPECT_EQ(countOf(mApp->collectLines(2s), kReadFailed), 0) << "reads still failing after the camera resumed";
    const cv::Mat raw = orvane::e2e::grabServer("RAW", mScratch);
    ASSERT_EQ(raw.size(), cv::Size(1920, 960));
    std::string first;
    EXPECT_EQ(wrongSamples(raw, &first), 0) << first;

    // Control-Q while the camera is silent again.
    mStream->freeze();
    mApp->collectLines(1s);
    const auto asked = std::chrono::steady_clock::now();
    orvane::e2e::xdotool("windowfocus --sync " + mApp->window() + " key ctrl+q");
    ASSERT_TRUE(mApp->process().wait(20s)) << "Control-Q did not end the program";
    std::cout << "Control-Q during a pause: exited "
              << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count()
              << " ms after the key" << std::endl;
    EXPECT_EQ(mApp->process().exitCode(), 0);
    mStream->thaw();
}

// A camera that changes its picture size mid-stream.
class WithChangingStream : public WithStream {
protected:
    orvane::test::RtspServer::Options streamOptions() const override
    {
        auto options = WithStream::streamOptions();
        options.laterSizes = {{1280, 640}, {3840, 1920}};
        return options;
    }
};

// Each new size reaches "RAW" whole and upright at that size, and the sphere shows the same view
// of it as of the first.
TEST_F(WithChangingStream, PictureSizeChangesReachRawAndTheView)
{
    const cv::Mat firstView = viewOfThePicture();
    ASSERT_FALSE(firstView.empty());
    for (const cv::Size size : streamOptions().laterSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        mStream->nextSize();
        // A grab caught in the middle of the change fails, or on a loaded machine waits out its
        // 20 s for a frame; a later one takes the new format.
        cv::Mat raw;
        orvane::test::waitUntil([&] {
            raw = orvane::e2e::grabServer("RAW", mScratch);
            return raw.size() == size;
        }, 90s, 0ms);
        ASSERT_EQ(raw.size(), size) << "\"RAW\" did not follow the size change; the program's first line: "
                                    << (mApp->lines().empty() ? std::string("none") : mApp->lines().front());
        // A picture a few frames on, not the first at the size.
        mApp->collectLines(500ms);
        raw = orvane::e2e::grabServer("RAW", mScratch);
        ASSERT_EQ(raw.size(), size);
        std::string first;
        EXPECT_EQ(wrongSamples(raw, &first), 0) << first;

        const cv::Mat shown = viewOfThePicture();
        ASSERT_FALSE(shown.empty());
        EXPECT_LT(meanAbsoluteDifference(coarse(shown), coarse(firstView)), 12.0) << "the sphere shows another picture";
    }
    // A new size may cost a read that waits past its bound while the camera starts over; nothing else.
    std::cout << countOf(mApp->lines(), kReadFailed) << " failed reads over two size changes" << std::endl;
    for (const auto& line : mApp->lines())
        EXPECT_EQ(line, kReadFailed);
}

// The build with a login in its address, on a stream that asks for that login; everything the
// program writes goes to a file.
class WithLogin : public WithStream {
protected:
    orvane::test::RtspServer::Options streamOptions() const override
    {
        auto options = WithStream::streamOptions();
        options.user = kUser;
        options.password = kPassword;
        return options;
    }
    Program program() const override { return {ORVANE_E2E_LOGIN_APP, kLoginStream, outputTo(output())}; }
    std::string output() const { return mScratch.path() + "/output.txt"; }
};

// The login opens the stream and the picture reaches "RAW" whole; the title shows the address
// with its password masked, and neither the window nor anything the program writes holds it.
TEST_F(WithLogin, OpensTheStreamAndShowsNoPassword)
{
    EXPECT_EQ(mApp->title(), kLoginTitle);
    const cv::Mat raw = orvane::e2e::grabServer("RAW", mScratch);
    ASSERT_EQ(raw.size(), cv::Size(1920, 960)) << "no picture from \"RAW\"";
    std::string first;
    EXPECT_EQ(wrongSamples(raw, &first), 0) << first;

    const std::string properties = windowProperties(mApp->window());
    EXPECT_NE(properties.find("viewer:***@"), std::string::npos) << properties;
    EXPECT_FALSE(holdsPassword(properties)) << properties;
    EXPECT_EQ(mApp->terminate(), 0);
    const std::string written = fileText(output());
    // A read may fail on a loaded machine; the open did not.
    EXPECT_EQ(written.find("couldn't open stream"), std::string::npos) << written;
    EXPECT_FALSE(holdsPassword(written)) << written;
}

struct RefusedLogin {
    std::string name;
    bool serving; // a server that asks for another password; otherwise nothing on the port
};

void PrintTo(const RefusedLogin& c, std::ostream* os)
{
    *os << c.name;
}

class LoginRefused : public ::testing::TestWithParam<RefusedLogin> {};

// The stream does not open: the program says so as it does for any stream, and goes on; nothing
// it writes (GStreamer's reports included) and nothing in its window holds the password.
TEST_P(LoginRefused, SaysSoWithoutThePassword)
{
    std::optional<orvane::test::PortLock> portLock;
    if (!gPrivateNetwork)
        portLock.emplace(kTestStreamPort);
    std::unique_ptr<orvane::test::RtspServer> stream;
    if (GetParam().serving) {
        orvane::test::RtspServer::Options options{640, 320, kTestStreamPort, "/orvane"};
        options.user = kUser;
        options.password = "Wombat-2b";
        stream = std::make_unique<orvane::test::RtspServer>(options);
    }
    const ScratchDir scratch;
    const std::string output = scratch.path() + "/output.txt";
    RunningApp app(ORVANE_E2E_LOGIN_APP, {}, outputTo(output));
    ASSERT_TRUE(app.waitForFrameLoop()) << "no frame loop";
    // A failed read written, however slowly a loaded machine ticks.
    EXPECT_TRUE(orvane::test::waitUntil([&] { return fileText(output).find(kReadFailed) != std::string::npos; }, 20s))
        << "no failed read";
    EXPECT_EQ(app.title(), kLoginTitle);
    const std::string properties = windowProperties(app.window());
    EXPECT_FALSE(holdsPassword(properties)) << properties;
    EXPECT_EQ(app.terminate(), 0);

    const std::string written = fileText(output);
    EXPECT_EQ(written.rfind("couldn't open stream\n", 0), 0u) << written;
    EXPECT_NE(written.find(kReadFailed), std::string::npos) << written;
    EXPECT_FALSE(holdsPassword(written)) << written;
}

INSTANTIATE_TEST_SUITE_P(Table, LoginRefused, ::testing::Values(
    RefusedLogin{"WrongPassword", true},
    RefusedLogin{"NothingListening", false}),
    [](const auto& info) { return info.param.name; });

// The test stream re-served at the program's address by a relay that plays over UDP only and
// expects its tracks' control paths joined to the stream's: the program opens it, and the picture
// reaches "RAW" whole and upright.
TEST(Relay, ThePictureReachesRaw)
{
    std::optional<orvane::test::PortLock> portLock;
    if (!gPrivateNetwork)
        portLock.emplace(kTestStreamPort);
    const orvane::test::RtspRelay relay({1280, 640, kTestStreamPort, "/orvane"});
    ASSERT_EQ(relay.url(), kTestStream);
    const ScratchDir scratch;
    RunningApp app(ORVANE_E2E_APP);
    ASSERT_TRUE(app.waitForFrameLoop()) << "no frame loop";
    // A few frames on, as for the test stream itself; a grab that a loaded machine fails is taken again.
    app.collectLines(300ms);
    cv::Mat raw;
    orvane::test::waitUntil([&] {
        raw = orvane::e2e::grabServer("RAW", scratch);
        return !raw.empty();
    }, 60s, 0ms);
    ASSERT_EQ(raw.size(), cv::Size(1280, 640)) << "no picture from \"RAW\"";
    std::string first;
    EXPECT_EQ(wrongSamples(raw, &first), 0) << first;
    EXPECT_EQ(countOf(app.lines(), "couldn't open stream"), 0);
    EXPECT_EQ(app.terminate(), 0);
}

// No camera at the built-in address: one line at start, one a tick, and everything else goes on.
TEST(NoCamera, ReportsOnceAtStartThenEveryTickAndGoesOn)
{
    ScratchDir scratch;
    RunningApp app(ORVANE_DEFAULT_APP);
    ASSERT_TRUE(app.waitForFrameLoop()) << "no frame loop";
    // About 60 a second; counted until there are far more than once, however slowly a loaded
    // machine ticks.
    const auto counted = app.collectLinesUntil([](const auto& lines) { return countOf(lines, kReadFailed) > 30; }, 60s);
    const auto lines = app.lines();
    EXPECT_EQ(countOf(lines, "couldn't open stream"), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "couldn't open stream");
    EXPECT_EQ(countOf(lines, kReadFailed), long(lines.size()) - 1) << "other lines on the console";
    EXPECT_GT(countOf(counted, kReadFailed), 30) << "within a minute";

    EXPECT_EQ(app.title(), titleFor(kBuiltInAddress));
    const cv::Mat view = orvane::e2e::grabServer("360", scratch);
    EXPECT_EQ(view.size(), cv::Size(1920, 1080));
    EXPECT_TRUE(orvane::test::nodeListed("RAW"));
    EXPECT_EQ(app.terminate(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Without a private network (not root) the fixed port is on the shared loopback, taken in turn.
    const orvane::e2e::PrivateDesktop desktop;
    gPrivateNetwork = desktop.privateNetwork();
    return orvane::test::endWorkerThreads(RUN_ALL_TESTS());
}
