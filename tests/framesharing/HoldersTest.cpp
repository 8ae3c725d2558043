#include "framesharing/Server.h"

#include "GlContext.h"
#include "PipeWireSession.h"
#include "Process.h"
#include "WaitUntil.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using orvane::test::Process;
using orvane::test::waitUntil;

namespace {

constexpr int kWidth = 320, kHeight = 180;

// A client process: the frames it reported and its other lines, read as they come without waiting.
struct Client {
    explicit Client(Process process) : process(std::move(process)) {}
    void poll()
    {
        while (auto line = process.readLine(0ms)) {
            if (*line == "frame" || line->find("chain") != std::string::npos)
                ++frames;
            else
                lines.push_back(*line);
        }
    }
    // Whether a line starting with prefix came; the whole line goes to whole.
    bool said(const std::string& prefix, std::string* whole = nullptr) const
    {
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0) {
                if (whole)
                    *whole = line;
                return true;
            }
        return false;
    }
    Process process;
    int frames = 0;
    std::vector<std::string> lines;
};

// A client that lets some frames go by, then keeps the next ones for a while (tests/support/pipewire-holder).
Client holder(const std::string& target, int keep, double holdSeconds, int after = 10)
{
    return Client(Process(ORVANE_TEST_SUPPORT_DIR "/pipewire-holder",
                          {target, "20", std::to_string(keep), std::to_string(holdSeconds), std::to_string(after),
                           "120"}));
}

// GStreamer's source into a sink that keeps its last frame, as video sinks do; a line for each frame.
Client watcher(const std::string& target)
{
    return Client(Process("stdbuf", {"-oL", "gst-launch-1.0", "pipewiresrc", "target-object=" + target, "!",
                                     "video/x-raw", "!", "fakesink", "sync=false", "silent=false", "-v"}));
}

// A server publishing frames that each differ from the one before (a counter in the first row).
class HoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kHeight * 4, 128);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        mServer = std::make_unique<framesharing::Server>("RAW");
    }
    void TearDown() override
    {
        mServer.reset();
        glDeleteTextures(1, &mTexture);
    }
    void publish()
    {
        const uint32_t stamp = ++mFrames;
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &stamp);
        glBindTexture(GL_TEXTURE_2D, 0);
        mServer->publishFrame(mTexture, GL_TEXTURE_2D, 0, 0, kWidth, kHeight, kWidth, kHeight, false);
    }
    // A watcher, once it gets frames.
    Client watching()
    {
        Client watch = watcher("RAW");
        EXPECT_TRUE(waitUntil([&] { publishFor(100ms, {&watch}); return watch.frames > 5; }, 20s, 0ms));
        return watch;
    }
    // Publishes until the holder says it keeps its frames.
    bool untilHolding(Client& hold, std::vector<Client*> others)
    {
        others.push_back(&hold);
        return waitUntil([&] { publishFor(100ms, others); return hold.said("holding"); }, 20s, 0ms);
    }
    // Publishes about 30 times a second for the span, reading the clients' lines.
    void publishFor(std::chrono::milliseconds span, const std::vector<Client*>& clients)
    {
        auto tick = std::chrono::steady_clock::now();
        const auto end = tick + span;
        while (tick < end) {
            publish();
            for (Client* client : clients)
                client->poll();
            tick += 33ms;
            std::this_thread::sleep_until(tick);
        }
    }

    orvane::test::PipeWireSession mSession;
    orvane::test::GlContext mGl;
    GLuint mTexture = 0;
    uint32_t mFrames = 0;
    std::unique_ptr<framesharing::Server> mServer;
};

// The pool the first pipewiresrc client negotiates: it asks for 8 to 16 buffers, the stream offers up to 8.
constexpr int kPool = 8;

struct HoldCase {
    const char* name;
    int keep;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class LivingHolderTest : public HoldersTest, public ::testing::WithParamInterface<HoldCase> {};

// A living client keeps frames for 6 s while another watches, 4 of them or all it can get (the
// pool): none of them changes, none arrives again while kept, and the holder gets frames again once
// it lets go. The watcher gets frames throughout while some of the pool is free; while the holder
// keeps the whole pool no buffer can be written, and the watcher gets nothing until it lets go.
TEST_P(LivingHolderTest, KeepsWhatItHolds)
{
    const HoldCase& c = GetParam();
    Client watch = watching();
    Client hold = holder("RAW", c.keep, 6);
    ASSERT_TRUE(untilHolding(hold, {&watch}));
    std::string holding;
    ASSERT_TRUE(hold.said("holding", &holding));
    const int held = c.keep < kPool ? c.keep : kPool;
    ASSERT_EQ(holding, "holding " + std::to_string(held)) << "the pool holds " << kPool;

    int watched = 0, seconds = 0;
    std::vector<int> perSecond;
    while (!hold.said("kept") && seconds++ < 20) {
        const int before = watch.frames;
        publishFor(1s, {&watch, &hold});
        perSecond.push_back(watch.frames - before);
    }
    std::string kept;
    ASSERT_TRUE(hold.said("kept", &kept));
    EXPECT_EQ(kept, "kept " + std::to_string(held) + " changed 0 again 0");
    // The whole seconds of the hold, without the one in which it ended.
    perSecond.pop_back();
    for (const int frames : perSecond)
        watched += frames;
    if (held < kPool) {
        for (const int frames : perSecond)
            EXPECT_GT(frames, 5) << "the watcher in a second of the hold";
    } else {
        EXPECT_EQ(watched, 0) << "the watcher while the whole pool was held";
    }
    EXPECT_TRUE(waitUntil([&] { publishFor(100ms, {&watch, &hold}); return hold.frames >= 10; }, 20s, 0ms))
        << "the holder after letting go got " << hold.frames;
    const int before = watch.frames;
    publishFor(1s, {&watch, &hold});
    EXPECT_GT(watch.frames - before, 5) << "the watcher after the holder let go";
}

INSTANTIATE_TEST_SUITE_P(Keeps, LivingHolderTest,
                         ::testing::Values(HoldCase{"Four", 4}, HoldCase{"AllItGets", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

class DeadHolderTest : public HoldersTest, public ::testing::WithParamInterface<HoldCase> {};

// A client killed holding half the pool, or all of it, costs the watcher nothing within a few seconds.
TEST_P(DeadHolderTest, CostsTheWatcherNothing)
{
    const HoldCase& c = GetParam();
    Client watch = watching();
    Client hold = holder("RAW", c.keep, 600);
    ASSERT_TRUE(untilHolding(hold, {&watch}));
    hold.process.kill();
    ASSERT_TRUE(hold.process.wait(5s));
    // Frames at the camera's rate again: 20 of the 30 published within a second.
    int lastSecond = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const int before = watch.frames;
            publishFor(1s, {&watch});
            lastSecond = watch.frames - before;
            return lastSecond >= 20;
        },
        15s, 0ms))
        << "the watcher got " << lastSecond << " frames in the last second";
}

INSTANTIATE_TEST_SUITE_P(Keeps, DeadHolderTest,
                         ::testing::Values(HoldCase{"HalfThePool", kPool / 2}, HoldCase{"ThePool", kPool}),
                         [](const auto& info) { return std::string(info.param.name); });

// Publishing pauses for 5 s while clients keep their last frames: nothing they keep is written into,
// and every client gets frames after it.
TEST_F(HoldersTest, PauseWritesNothingOff)
{
    Client watch = watching(), other = watching();
    Client hold = holder("RAW", 1, 7);
    ASSERT_TRUE(untilHolding(hold, {&watch, &other}));
    std::this_thread::sleep_for(5s);
    const int watched = watch.frames, othered = other.frames;
    EXPECT_TRUE(waitUntil([&] {
        publishFor(100ms, {&watch, &other, &hold});
        return watch.frames >= watched + 10 && other.frames >= othered + 10 && hold.frames >= 10;
    }, 20s, 0ms)) << "after the pause: " << watch.frames - watched << ", " << other.frames - othered << ", holder " << hold.frames;
    std::string kept;
    ASSERT_TRUE(hold.said("kept", &kept));
    EXPECT_EQ(kept, "kept 1 changed 0 again 0");
}

} // namespace
