#include "Log.h"
#include "framesharing/ApplicationName.h"
#include "framesharing/Log.h"
#include "framesharing/Observer.h"
#include "framesharing/Server.h"
#include "framesharing/ServerHolder.h"

#include "FrameGrab.h"
#include "Grabbed.h"
#include "Quadrants.h"
#include "SharingFixture.h"
#include "GlContext.h"
#include "PipeWireNodes.h"
#include "PipeWireSession.h"
#include "cinder/ImageSourceCvMat.h"
#include "cinder/app/Console.h"
#include "cinder/gl/Texture.h"

#include "Process.h"
#include "WaitUntil.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <csignal>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using orvane::test::FrameGrab;
using orvane::test::GlContext;
using orvane::test::PipeWireSession;
using orvane::test::Process;
using orvane::test::waitUntil;
using namespace orvane::test::sharing;

namespace {

// GStreamer's PipeWire source taking frames from a node by name and writing them as PNG files.
FrameGrab client(const std::string& target, const std::filesystem::path& directory, int frames = 1)
{
    return FrameGrab(orvane::test::pipeWireSource(target), directory.string(), target, frames);
}

// Calls publish once a tick on this (the GL) thread until every client has exited or 25 s passed.
void publishWhile(const std::vector<FrameGrab*>& clients, const std::function<void()>& publish)
{
    waitUntil(
        [&] {
            bool running = false;
            for (FrameGrab* client : clients)
                running = client->running() || running;
            if (running)
                publish();
            return !running;
        },
        25s, 10ms);
}

// Starts a client for one frame from the target, publishes until it has exited, returns the frame.
cv::Mat receiveOne(const std::string& target, const std::filesystem::path& directory,
                   const std::function<void()>& publish)
{
    std::filesystem::create_directories(directory);
    FrameGrab grab = client(target, directory);
    publishWhile({&grab}, publish);
    EXPECT_EQ(grab.wait(), 0);
    return grab.frame(0);
}

struct Texture {
    GLuint id;
    int width, height;
    GLuint getId() const { return id; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
};

// The lines about frame sharing in the output are exactly one for each start given, in that order.
void expectLinesStarting(const std::string& output, const std::vector<std::string>& starts)
{
    std::vector<std::string> about;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("frame sharing") != std::string::npos)
            about.push_back(line);
    ASSERT_EQ(about.size(), starts.size()) << output;
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(about[i].rfind(starts[i], 0), 0u) << "expected a line starting " << starts[i] << "\n" << output;
}

void expectOneOutageLine(const std::string& output, const std::string& start) { expectLinesStarting(output, {start}); }

struct OrientationCase {
    const char* name;
    bool flipped;
    int x, y, width, height, textureWidth, textureHeight;
    GLenum internalFormat;
};

void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class OrientationTest : public FrameSharingTest, public ::testing::WithParamInterface<OrientationCase> {};

// A client receives the picture upright whichever way the texture's rows run, for a whole texture
// and for a region of a larger one.
TEST_P(OrientationTest, ClientReceivesUprightPicture)
{
    const OrientationCase& c = GetParam();
    // flipped set: row 0 is the top row; clear: row 0 is the bottom row.
    const GLuint texture = makeQuadrantTexture(c.textureWidth, c.textureHeight, c.flipped, {0, 0, 0}, c.internalFormat);
    framesharing::Server server("RAW");
    const cv::Mat image = receiveOne("RAW", mDir, [&] {
        server.publishFrame(texture, GL_TEXTURE_2D, c.x, c.y, c.width, c.height, c.textureWidth, c.textureHeight,
                            c.flipped);
    });
    ASSERT_EQ(image.cols, c.width);
    ASSERT_EQ(image.rows, c.height);
    // A region centred on the picture shows the four quadrants around its centre.
    expectQuadrants(image);
    glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Flags, OrientationTest,
                         ::testing::Values(OrientationCase{"RowZeroBottom", false, 0, 0, 64, 48, 64, 48, GL_RGBA8},
                                           OrientationCase{"RowZeroTop", true, 0, 0, 64, 48, 64, 48, GL_RGBA8},
                                           OrientationCase{"OddSizeRowZeroBottom", false, 0, 0, 63, 37, 63, 37, GL_RGBA8},
                                           OrientationCase{"RegionRowZeroBottom", false, 16, 8, 32, 16, 64, 32, GL_RGBA8},
                                           OrientationCase{"RegionRowZeroTop", true, 16, 8, 32, 16, 64, 32, GL_RGBA8},
                                           OrientationCase{"RgbRowZeroBottom", false, 0, 0, 63, 37, 63, 37, GL_RGB8},
                                           OrientationCase{"RgbRowZeroTop", true, 0, 0, 63, 37, 63, 37, GL_RGB8},
                                           OrientationCase{"RgbRegionRowZeroBottom", false, 16, 8, 32, 16, 64, 32, GL_RGB8},
                                           OrientationCase{"RgbRegionRowZeroTop", true, 16, 8, 32, 16, 64, 32, GL_RGB8},
                                           // No framebuffer can be made of it; whole and row 0 at the top, it needs none.
                                           OrientationCase{"SharedExponentRowZeroTop", true, 0, 0, 64, 48, 64, 48, GL_RGB9_E5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each server is a video source node named as the server, carrying the application's name; a rename
// replaces the node, and a client takes frames under the new name.
TEST_F(FrameSharingTest, RenamedServerIsTakenByItsNewName)
{
    framesharing::setApplicationName("orvane-test-app");
    framesharing::Server server("first");
    ASSERT_TRUE(waitUntil([] { return orvane::test::nodeListed("first"); }));
    {
        const std::vector<orvane::test::NodeProperties> list = orvane::test::listNodes();
        const orvane::test::NodeProperties* node = orvane::test::findNode(list, "first");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->at("media.class"), "Video/Source");
        EXPECT_EQ(node->at("application.name"), "orvane-test-app");
    }

    server.setName("360");
    EXPECT_EQ(server.getName(), "360");
    ASSERT_TRUE(waitUntil([] { return orvane::test::nodeListed("360") && !orvane::test::nodeListed("first"); }));

    const GLuint texture = makeQuadrantTexture(40, 30, true);
    expectQuadrants(
        receiveOne("360", mDir, [&] { server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 40, 30, 40, 30, true); }));

    server.stop();
    EXPECT_TRUE(waitUntil([] { return !orvane::test::nodeListed("360"); }));
    glDeleteTextures(1, &texture);
}

// A change of size renegotiates the stream; a client then takes frames at the new size, upright.
// (GStreamer's pipewiresrc of this PipeWire release does not pass a format change on to its caps, so
// each size gets a client of its own.)
TEST_F(FrameSharingTest, SizeChangeRenegotiates)
{
    const GLuint small = makeQuadrantTexture(64, 48, false);
    const GLuint large = makeQuadrantTexture(96, 80, false);
    framesharing::Server server("RAW");
    const cv::Mat before = receiveOne(
        "RAW", mDir / "small", [&] { server.publishFrame(small, GL_TEXTURE_2D, 0, 0, 64, 48, 64, 48, false); });
    const cv::Mat after = receiveOne(
        "RAW", mDir / "large", [&] { server.publishFrame(large, GL_TEXTURE_2D, 0, 0, 96, 80, 96, 80, false); });
    EXPECT_EQ(before.size(), cv::Size(64, 48));
    EXPECT_EQ(after.size(), cv::Size(96, 80));
    expectQuadrants(before);
    expectQuadrants(after);
    glDeleteTextures(1, &small);
    glDeleteTextures(1, &large);
}

// Two servers of one process, each with its own client at the same time, each client gets its own
// server's picture.
TEST_F(FrameSharingTest, TwoServersSideBySide)
{
    const Rgb tint{0, 0, 255};
    const GLuint view = makeQuadrantTexture(64, 36, false);
    const GLuint raw = makeQuadrantTexture(48, 32, true, tint);
    framesharing::ServerHolder viewHolder, rawHolder;
    viewHolder.setName("360");
    rawHolder.setName("RAW");
    const auto viewTexture = std::make_shared<Texture>(Texture{view, 64, 36});
    const auto rawTexture = std::make_shared<Texture>(Texture{raw, 48, 32});
    FrameGrab viewClient = client("360", mDir), rawClient = client("RAW", mDir);
    publishWhile({&viewClient, &rawClient}, [&] {
        rawHolder.publish(rawTexture, true);
        viewHolder.publish(viewTexture, false);
    });
    ASSERT_EQ(viewClient.wait(), 0);
    ASSERT_EQ(rawClient.wait(), 0);
    const cv::Mat viewImage = viewClient.frame(0), rawImage = rawClient.frame(0);
    ASSERT_EQ(viewImage.size(), cv::Size(64, 36));
    ASSERT_EQ(rawImage.size(), cv::Size(48, 32));
    expectQuadrants(viewImage);
    expectQuadrants(rawImage, tint);
    glDeleteTextures(1, &view);
    glDeleteTextures(1, &raw);
}

// The holder: empty until named, names create then rename, publishes whole textures with the caller's
// flag, skips null textures, and stops its server when destroyed. Seen through the observer.
TEST_F(FrameSharingTest, HolderLifecycleAsObserved)
{
    std::vector<framesharing::Event> events;
    framesharing::setObserver([&](const framesharing::Event& event) { events.push_back(event); });
    const auto texture = std::make_shared<Texture>(Texture{makeQuadrantTexture(40, 20, false), 40, 20});
    {
        framesharing::ServerHolder holder;
        EXPECT_FALSE(holder.hasServer());
        holder.publish(texture, true); // empty holder: nothing
        holder.setName("360");
        EXPECT_TRUE(holder.hasServer());
        holder.setName("RAW");
        EXPECT_EQ(holder.getName(), "RAW");
        holder.publish(std::shared_ptr<Texture>(), true); // null texture: nothing
        holder.publish(texture, true);
        holder.publish(texture, false);
    }
    { framesharing::ServerHolder emptyHolder; }

    using Kind = framesharing::Event::Kind;
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, Kind::Created);
    EXPECT_EQ(events[0].name, "360");
    EXPECT_EQ(events[1].kind, Kind::Renamed);
    EXPECT_EQ(events[1].previousName, "360");
    EXPECT_EQ(events[1].name, "RAW");
    for (int i : {2, 3}) {
        const framesharing::Frame& f = events[i].frame;
        EXPECT_EQ(events[i].kind, Kind::Published);
        EXPECT_EQ(events[i].name, "RAW");
        EXPECT_EQ(f.textureName, texture->id);
        EXPECT_EQ(f.target, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_EQ(std::vector<double>({f.x, f.y, f.width, f.height, f.textureWidth, f.textureHeight}),
                  std::vector<double>({0, 0, 40, 20, 40, 20}));
    }
    EXPECT_TRUE(events[2].frame.flipped);
    EXPECT_FALSE(events[3].frame.flipped);
    EXPECT_EQ(events[4].kind, Kind::Stopped);
    EXPECT_EQ(events[4].name, "RAW");
    glDeleteTextures(1, &texture->id);
}

// A frame of zero width or height publishes nothing and does not disturb the stream: the next
// proper frame still reaches the client.
TEST_F(FrameSharingTest, EmptyRegionPublishesNothing)
{
    const GLuint texture = makeQuadrantTexture(32, 32, true);
    framesharing::Server server("RAW");
    FrameGrab grab = client("RAW", mDir, 3);
    publishWhile({&grab}, [&] {
        server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 0, 32, 0, true);
        server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 0, 32, 0, 32, true);
        server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 32, 32, 32, true);
    });
    ASSERT_EQ(grab.wait(), 0);
    for (int i = 0; i < 3; ++i) {
        const cv::Mat image = grab.frame(i);
        ASSERT_EQ(image.size(), cv::Size(32, 32));
        expectQuadrants(image);
    }
    glDeleteTextures(1, &texture);
}

// Without a daemon: one plain line for all servers however often the connection is retried,
// publishing goes on quietly; once the daemon is there the servers appear by themselves and frames flow.
TEST(FrameSharingOutageTest, NoDaemonAtStartThenDaemonArrives)
{
    PipeWireSession session(false);
    GlContext gl;
    const std::filesystem::path dir = std::filesystem::path(session.runtimeDir()) / "frames";
    std::filesystem::create_directories(dir);
    const GLuint texture = makeQuadrantTexture(32, 16, false);

    testing::internal::CaptureStdout();
    {
        framesharing::Server view("360"), raw("RAW");
        // Long enough for the connection to be retried twice.
        const auto end = std::chrono::steady_clock::now() + 4500ms;
        while (std::chrono::steady_clock::now() < end) {
            raw.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 16, 32, 16, false);
            view.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 16, 32, 16, false);
            std::this_thread::sleep_for(30ms);
        }
        session.startDaemon();
        EXPECT_TRUE(waitUntil([] { return orvane::test::nodeListed("RAW") && orvane::test::nodeListed("360"); }));
        expectQuadrants(receiveOne(
            "RAW", dir, [&] { raw.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 16, 32, 16, false); }));
    }
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string line = "frame sharing unavailable: no PipeWire daemon answers";
    expectOneOutageLine(output, line);
    EXPECT_NE(("\n" + output).find("\n" + line + "\n"), std::string::npos) << output;
    glDeleteTextures(1, &texture);
}

// The daemon goes away mid-run: one line, publishing goes on; it comes back: the node is there again
// under its name and a client gets frames, without a new server.
TEST_F(FrameSharingTest, DaemonRestartedFramesFlowAgain)
{
    const GLuint texture = makeQuadrantTexture(32, 16, false);
    framesharing::Server server("RAW");
    auto publish = [&] { server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 16, 32, 16, false); };
    testing::internal::CaptureStdout();
    expectQuadrants(receiveOne("RAW", mDir / "before", publish));
    mSession.stopDaemon();
    for (int i = 0; i < 100; ++i) {
        publish();
        std::this_thread::sleep_for(10ms);
    }
    mSession.startDaemon();
    EXPECT_TRUE(waitUntil([&] { publish(); return orvane::test::nodeListed("RAW"); }));
    expectQuadrants(receiveOne("RAW", mDir / "after", publish));
    expectOneOutageLine(testing::internal::GetCapturedStdout(),
                        "frame sharing unavailable: lost the connection to PipeWire (");
    glDeleteTextures(1, &texture);
}

// A client connected through a change of size gets the stream renegotiated: every frame is whole at
// the size it was announced with, the first at the old size and the last at the new one, upright.
TEST_F(FrameSharingTest, ConnectedClientFollowsSizeChange)
{
    const GLuint small = makeQuadrantTexture(64, 48, false);
    const GLuint large = makeQuadrantTexture(96, 80, false);
    framesharing::Server server("RAW");
    Process grabber = startGrabber("RAW", 12, mDir);
    bool resized = false;
    const std::vector<GrabbedFrame> frames = grabbedWhile(grabber, mDir, [&] {
        resized = resized || !grabbedFrames(mDir).empty();
        if (resized)
            server.publishFrame(large, GL_TEXTURE_2D, 0, 0, 96, 80, 96, 80, false);
        else
            server.publishFrame(small, GL_TEXTURE_2D, 0, 0, 64, 48, 64, 48, false);
    });
    ASSERT_EQ(frames.size(), 12u);
    for (const GrabbedFrame& frame : frames) {
        EXPECT_EQ(frame.bytes, frame.width * frame.height * 4);
        expectQuadrants(frame.picture);
    }
    EXPECT_EQ(frames.front().width, 64u);
    EXPECT_EQ(frames.front().height, 48u);
    EXPECT_EQ(frames.back().width, 96u);
    EXPECT_EQ(frames.back().height, 80u);
    glDeleteTextures(1, &small);
    glDeleteTextures(1, &large);
}

// A grey picture in quadrants of these greys.
constexpr uint8_t kGreys[2][2] = {{40, 100}, {160, 220}}; // [bottom][right]

// The grey quadrant picture, top row first.
cv::Mat greyQuadrants(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC1);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            picture.at<uint8_t>(row, column) = kGreys[row >= height / 2][column >= width / 2];
    return picture;
}

// A grey pixel as a client gets it.
cv::Vec4b opaqueGrey(uint8_t grey) { return {grey, grey, grey, 255}; }

struct GreyCase {
    const char* name;
    bool rowZeroTop;
    int x, y, width, height;
};

void PrintTo(const GreyCase& c, std::ostream* os) { *os << c.name; }

class GreyTextureTest : public FrameSharingTest, public ::testing::WithParamInterface<GreyCase> {};

// A grey picture's texture as the kit makes it (red alone, grey through its sampler) reaches a client
// grey and opaque, whole or a region, whichever way its rows run.
TEST_P(GreyTextureTest, ClientReceivesGrey)
{
    const GreyCase& c = GetParam();
    constexpr int kWidth = 63, kHeight = 37;
    const ci::gl::Texture2dRef texture = ci::gl::Texture2d::create(
        ci::fromOcv(greyQuadrants(kWidth, kHeight)), ci::gl::Texture2d::Format().loadTopDown(c.rowZeroTop));
    ASSERT_EQ(texture->getInternalFormat(), GL_R8);
    framesharing::Server server("RAW");
    Process grabber = startGrabber("RAW", 1, mDir);
    const std::vector<GrabbedFrame> frames = grabbedWhile(grabber, mDir, [&] {
        server.publishFrame(texture->getId(), GL_TEXTURE_2D, c.x, c.y, c.width, c.height, kWidth, kHeight,
                            c.rowZeroTop);
    });
    ASSERT_EQ(frames.size(), 1u);
    const cv::Mat& rgba = frames[0].rgba;
    ASSERT_EQ(rgba.size(), cv::Size(c.width, c.height));
    for (int bottom : {0, 1})
        for (int right : {0, 1}) {
            EXPECT_EQ(rgba.at<cv::Vec4b>((1 + 2 * bottom) * c.height / 4, (1 + 2 * right) * c.width / 4),
                      opaqueGrey(kGreys[bottom][right]))
                << "bottom " << bottom << ", right " << right;
        }
}

// Whole bottom-up is how the program publishes its frame texture.
INSTANTIATE_TEST_SUITE_P(Pictures, GreyTextureTest,
                         ::testing::Values(GreyCase{"Whole", false, 0, 0, 63, 37},
                                           GreyCase{"WholeRowZeroTop", true, 0, 0, 63, 37},
                                           GreyCase{"Region", false, 15, 9, 33, 19},
                                           GreyCase{"RegionRowZeroTop", true, 15, 9, 33, 19}),
                         [](const auto& info) { return std::string(info.param.name); });

// A grey texture as the kit makes one (red alone) of the grey quadrant picture.
GLuint makeGreyQuadrantTexture(int width, int height, bool rowZeroIsTop)
{
    cv::Mat picture = greyQuadrants(width, height);
    if (!rowZeroIsTop)
        cv::flip(picture, picture, 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, picture.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The four corners and the centre of a frame as it arrived.
std::vector<cv::Vec4b> cornersAndCentre(const cv::Mat& rgba)
{
    const int w = rgba.cols - 1, h = rgba.rows - 1;
    return {rgba.at<cv::Vec4b>(0, 0), rgba.at<cv::Vec4b>(0, w), rgba.at<cv::Vec4b>(h, 0), rgba.at<cv::Vec4b>(h, w),
            rgba.at<cv::Vec4b>(h / 2, w / 2)};
}

struct CornerCase {
    const char* name;
    bool grey, rowZeroTop;
    cv::Vec4b expected;
};

void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }

class CornerRegionTest : public FrameSharingTest, public ::testing::WithParamInterface<CornerCase> {};

// A region at the texture's origin is the quadrant that texture row 0 belongs to: the picture's bottom
// left when row 0 is its bottom row, its top left when row 0 is its top row; whole, and nothing else.
TEST_P(CornerRegionTest, OriginRegionIsTheQuadrantOfRowZero)
{
    const CornerCase& c = GetParam();
    const GLuint texture = c.grey ? makeGreyQuadrantTexture(64, 32, c.rowZeroTop) : makeQuadrantTexture(64, 32, c.rowZeroTop);
    framesharing::Server server("RAW");
    Process grabber = startGrabber("RAW", 1, mDir);
    const std::vector<GrabbedFrame> frames = grabbedWhile(grabber, mDir, [&] {
        server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 16, 64, 32, c.rowZeroTop);
    });
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].rgba.size(), cv::Size(32, 16));
    EXPECT_EQ(cornersAndCentre(frames[0].rgba), std::vector<cv::Vec4b>(5, c.expected));
    glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CornerRegionTest,
    ::testing::Values(CornerCase{"RowZeroBottom", false, false, cv::Vec4b(kBottomLeft[0], kBottomLeft[1], kBottomLeft[2], 255)},
                      CornerCase{"RowZeroTop", false, true, cv::Vec4b(kTopLeft[0], kTopLeft[1], kTopLeft[2], 255)},
                      CornerCase{"GreyRowZeroBottom", true, false, opaqueGrey(kGreys[1][0])},
                      CornerCase{"GreyRowZeroTop", true, true, opaqueGrey(kGreys[0][0])}),
    [](const auto& info) { return std::string(info.param.name); });

// The GL state a readback touches, as the caller had it.
struct PackState {
    GLint alignment = 0, rowLength = 0, packBuffer = 0, readFramebuffer = 0, texture = 0;
    bool operator==(const PackState& other) const
    {
        return std::tie(alignment, rowLength, packBuffer, readFramebuffer, texture) ==
               std::tie(other.alignment, other.rowLength, other.packBuffer, other.readFramebuffer, other.texture);
    }
};

std::ostream& operator<<(std::ostream& os, const PackState& s)
{
    return os << "alignment " << s.alignment << ", row length " << s.rowLength << ", pack buffer " << s.packBuffer
              << ", read framebuffer " << s.readFramebuffer << ", texture " << s.texture;
}

PackState packState()
{
    PackState s;
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &s.rowLength);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.packBuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    return s;
}

struct ReadPathCase {
    const char* name;
    bool grey, rowZeroTop;
    int x, y, width, height;
};

void PrintTo(const ReadPathCase& c, std::ostream* os) { *os << c.name; }

class ReadPathStateTest : public FrameSharingTest, public ::testing::WithParamInterface<ReadPathCase> {};

// Whichever way it reads, publishing leaves the caller's pack state, pack buffer, read framebuffer and
// texture binding as they were, and no GL error behind; none of them, set unlike the defaults, changes
// the picture that arrives.
TEST_P(ReadPathStateTest, CallersGlStateIsLeftAsItWas)
{
    const ReadPathCase& c = GetParam();
    const GLuint texture = c.grey ? makeGreyQuadrantTexture(64, 32, c.rowZeroTop) : makeQuadrantTexture(64, 32, c.rowZeroTop);
    GLuint packBuffer = 0, framebuffer = 0, target = 0, bound = 0;
    glGenBuffers(1, &packBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
    target = makeQuadrantTexture(8, 8, false);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    bound = makeQuadrantTexture(4, 4, false);
    glBindTexture(GL_TEXTURE_2D, bound);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const PackState before = packState();

    framesharing::Server server("RAW");
    Process grabber = startGrabber("RAW", 1, mDir);
    std::vector<PackState> after;
    const std::vector<GrabbedFrame> frames = grabbedWhile(grabber, mDir, [&] {
        server.publishFrame(texture, GL_TEXTURE_2D, c.x, c.y, c.width, c.height, 64, 32, c.rowZeroTop);
        after.push_back(packState());
    });
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].rgba.size(), cv::Size(c.width, c.height));
    if (c.grey) {
        const cv::Mat& rgba = frames[0].rgba;
        EXPECT_EQ(rgba.at<cv::Vec4b>(c.height / 4, c.width / 4), opaqueGrey(kGreys[0][0]));
        EXPECT_EQ(rgba.at<cv::Vec4b>(3 * c.height / 4, 3 * c.width / 4),
                  opaqueGrey(kGreys[1][1]));
    } else {
        expectQuadrants(frames[0].picture);
    }
    for (const PackState& state : after)
        ASSERT_EQ(state, before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteBuffers(1, &packBuffer);
    const GLuint textures[] = {texture, target, bound};
    glDeleteTextures(3, textures);
}

INSTANTIATE_TEST_SUITE_P(Paths, ReadPathStateTest,
                         ::testing::Values(ReadPathCase{"WholeRowZeroTop", false, true, 0, 0, 64, 32},
                                           ReadPathCase{"RegionRowZeroTop", false, true, 16, 8, 32, 16},
                                           ReadPathCase{"RowZeroBottom", false, false, 0, 0, 64, 32},
                                           ReadPathCase{"Grey", true, false, 0, 0, 64, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// A texture that no framebuffer can be made of, where the readback needs one, sends nothing: the
// client gets no frame, one line says why, and no GL error is left. The next texture that can be read
// reaches the client.
TEST_F(FrameSharingTest, UnreadableTextureSendsNothingAndSaysSoOnce)
{
    const GLuint unreadable = makeQuadrantTexture(64, 32, false, {0, 0, 0}, GL_RGB9_E5);
    const GLuint readable = makeQuadrantTexture(64, 32, false);
    framesharing::Server server("RAW");
    auto publish = [&](GLuint texture) { server.publishFrame(texture, GL_TEXTURE_2D, 16, 8, 32, 16, 64, 32, false); };
    testing::internal::CaptureStdout();
    Process grabber = startGrabber("RAW", 1, mDir);
    ASSERT_TRUE(waitUntil([&] { publish(unreadable); return orvane::test::linkCount() == 1; }, 20s, 10ms));
    waitUntil([&] { publish(unreadable); return false; }, 1500ms, 10ms);
    EXPECT_TRUE(grabber.running()) << "a frame reached the client";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<GrabbedFrame> frames = grabbedWhile(grabber, mDir, [&] { publish(readable); });
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(frames.size(), 1u);
    expectQuadrants(frames[0].picture);
    expectLinesStarting(output, {"frame sharing: server \"RAW\" cannot read texture " + std::to_string(unreadable) +
                                 " back: no framebuffer can be made of it (status 0x"});
    glDeleteTextures(1, &unreadable);
    glDeleteTextures(1, &readable);
}

// A region at the origin of a larger texture, given with the region's size as the texture's, is read
// as that region: the readback goes by the texture's own size.
TEST_F(FrameSharingTest, TextureSizeGivenTooSmallReadsTheRegion)
{
    const GLuint texture = makeQuadrantTexture(64, 48, true);
    framesharing::Server server("RAW");
    const cv::Mat image = receiveOne(
        "RAW", mDir, [&] { server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, 32, 24, 32, 24, true); });
    ASSERT_EQ(image.size(), cv::Size(32, 24));
    for (const cv::Point& at : {cv::Point(0, 0), cv::Point(31, 0), cv::Point(0, 23), cv::Point(31, 23)})
        EXPECT_EQ(pixelAt(image, at.x, at.y), kTopLeft) << at;
    glDeleteTextures(1, &texture);
}

// A region whose frames no PipeWire buffer can hold (their size wraps in 32 bits, their rows do, or
// they pass the buffers' 32-bit signed sizes) is refused with one line per region however often it
// is published, and nothing is written: the stream stays at its size, and a client that would follow
// it to any size goes on getting the proper frames, whole.
TEST_F(FrameSharingTest, RegionTooLargeForABufferIsRefused)
{
    struct Region {
        double width, height;
        bool flipped;
    };
    const std::vector<Region> regions{{65536, 65537, false}, {65536, 65537, true}, {1073741824, 1, false},
                                      {32768, 16384, false}, {5e9, 1, true}};
    const GLuint texture = makeQuadrantTexture(32, 32, true);
    framesharing::Server server("RAW");
    auto publish = [&](const Region& r) {
        server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, r.width, r.height, r.width, r.height, r.flipped);
    };
    const Region proper{32, 32, true};
    testing::internal::CaptureStdout();
    publish(proper);
    Process grabber = startGrabber("RAW", 3, mDir);
    ASSERT_TRUE(waitUntil([&] { publish(proper); return orvane::test::linkCount() == 1; }, 20s, 10ms));
    // Each region alone for as long as a renegotiation takes many times over, then all between proper frames.
    for (const Region& r : regions)
        waitUntil([&] { publish(r); return false; }, 1s, 10ms);
    const std::vector<GrabbedFrame> frames = grabbedWhile(grabber, mDir, [&] {
        for (const Region& r : regions)
            publish(r);
        publish(proper);
    });
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(frames.size(), 3u);
    for (const GrabbedFrame& frame : frames) {
        EXPECT_EQ(std::vector<unsigned>({frame.width, frame.height, frame.bytes}),
                  std::vector<unsigned>({32, 32, 32 * 32 * 4}));
        expectQuadrants(frame.picture);
    }
    const std::string refused = "frame sharing: server \"RAW\" cannot publish a ";
    expectLinesStarting(output, {refused + "65536x65537 region: ", refused + "1073741824x1 region: ",
                                 refused + "32768x16384 region: ", refused + "5000000000x1 region: "});
    glDeleteTextures(1, &texture);
}

// A GStreamer consumer that takes frames from a node: one that counts them (a line on standard output
// for each), one that drops them unseen, or one that hoards them (its sink waits an hour for each,
// so the buffers it takes stay with it).
class Consumer {
public:
    enum class Kind { Counting, Dropping, Hoarding };
    Consumer(const std::string& target, Kind kind, const std::string& log)
        : mProcess(kind == Kind::Dropping
                       ? orvane::test::startPipeWireConsumer(target, log)
                       : Process("stdbuf", arguments(target, kind),
                                 kind == Kind::Counting ? Process::Options{} : Process::toFile(log)))
    {
    }
    // The frames it has reported since the last call, without waiting.
    int takeFrames()
    {
        int frames = 0;
        while (auto line = mProcess.readLine(std::chrono::milliseconds(0)))
            frames += line->find("chain") != std::string::npos ? 1 : 0;
        return frames;
    }
    void kill() { mProcess.kill(); }
    void signal(int signum) { mProcess.signal(signum); }
    bool wait() { return mProcess.wait(5s); }

private:
    // The counting and hoarding pipelines, run through stdbuf.
    static std::vector<std::string> arguments(const std::string& target, Kind kind)
    {
        std::vector<std::string> args{"-oL", "gst-launch-1.0", "pipewiresrc", "target-object=" + target,
                                      "!", "video/x-raw", "!"};
        if (kind == Kind::Hoarding)
            args.insert(args.end(), {"queue", "!", "fakesink", "sync=true", "ts-offset=3600000000000"});
        else
            args.insert(args.end(), {"fakesink", "sync=false", "silent=false", "-v"});
        return args;
    }
    Process mProcess;
};

// A server publishing a quadrant picture about 30 times a second to consumers the test starts and kills.
class ConsumersTest : public FrameSharingTest {
protected:
    static constexpr int kWidth = 320, kHeight = 180;

    void SetUp() override
    {
        FrameSharingTest::SetUp();
        mTexture = makeQuadrantTexture(kWidth, kHeight, false);
        mServer = std::make_unique<framesharing::Server>("RAW");
    }
    void TearDown() override
    {
        mServer.reset();
        glDeleteTextures(1, &mTexture);
        FrameSharingTest::TearDown();
    }

    // Publishes for the span; returns the frames each counted consumer got in it.
    std::vector<int> publishFor(std::chrono::milliseconds span)
    {
        std::vector<int> frames(mCounted.size(), 0);
        auto tick = std::chrono::steady_clock::now();
        const auto end = tick + span;
        while (tick < end) {
            mServer->publishFrame(mTexture, GL_TEXTURE_2D, 0, 0, kWidth, kHeight, kWidth, kHeight, false);
            for (size_t i = 0; i < mCounted.size(); ++i)
                frames[i] += mCounted[i]->takeFrames();
            tick += 33ms;
            std::this_thread::sleep_until(tick);
        }
        return frames;
    }
    bool publishUntilLinks(int links)
    {
        return waitUntil([&] { publishFor(100ms); return orvane::test::linkCount() == links; }, 20s, 0ms);
    }
    std::vector<std::unique_ptr<Consumer>> start(Consumer::Kind kind, int count)
    {
        std::vector<std::unique_ptr<Consumer>> consumers;
        for (int i = 0; i < count; ++i)
            consumers.push_back(std::make_unique<Consumer>(
                "RAW", kind, (mDir / ("consumer-" + std::to_string(mStarted++) + ".log")).string()));
        return consumers;
    }
    // Kills all but the last few at once, then each of those a few frames after the one before, so
    // that they die holding different buffers; publishes until PipeWire has unlinked them all.
    void killAll(std::vector<std::unique_ptr<Consumer>>& consumers, size_t oneByOne, int linksLeft)
    {
        for (size_t i = 0; i < consumers.size(); ++i) {
            if (i + oneByOne >= consumers.size())
                publishFor(200ms);
            consumers[i]->kill();
        }
        for (auto& consumer : consumers)
            ASSERT_TRUE(consumer->wait());
        ASSERT_TRUE(publishUntilLinks(linksLeft));
    }
    // Consumers that take every buffer they get until killed, killed together once they hold them.
    void hoardersDie(int count, int linksBefore)
    {
        auto hoarding = start(Consumer::Kind::Hoarding, count);
        ASSERT_TRUE(publishUntilLinks(linksBefore + count));
        publishFor(2s);
        killAll(hoarding, 0, linksBefore);
    }

    GLuint mTexture = 0;
    std::unique_ptr<framesharing::Server> mServer;
    std::vector<Consumer*> mCounted; // the counting consumers, in the order of publishFor's figures
    int mStarted = 0;
};

// Consumers killed with SIGKILL cost the consumers left nothing once PipeWire has unlinked them:
// first many that each held their last buffer, then a few that held all they could get. The one that
// stays, and one that comes afterwards, get frames as fast as before. (Fewer living consumers that
// keep their last frames than the pool of 8 has buffers: as many as that, each keeping another
// buffer, would hold all of it, and nothing could be written.)
TEST_F(ConsumersTest, KilledConsumersCostTheOthersNothing)
{
    constexpr int kDropping = 6, kHoarding = 2;
    Consumer stays("RAW", Consumer::Kind::Counting, "");
    mCounted.push_back(&stays);
    auto dropping = start(Consumer::Kind::Dropping, kDropping);
    ASSERT_TRUE(publishUntilLinks(1 + kDropping));
    publishFor(1s);
    const int before = publishFor(4s)[0];
    ASSERT_GT(before, 60) << "the consumer took too few frames to compare";

    killAll(dropping, 3, 1); // a few buffers held for good: no more than half the pool
    publishFor(1s);
    EXPECT_GE(publishFor(4s)[0], before * 8 / 10) << "after many consumers died; before: " << before;

    hoardersDie(kHoarding, 1);
    Consumer newcomer("RAW", Consumer::Kind::Counting, "");
    mCounted.push_back(&newcomer);
    ASSERT_TRUE(publishUntilLinks(2));
    publishFor(5s); // the pool the hoarders held is replaced by now
    const std::vector<int> after = publishFor(4s);
    EXPECT_GE(after[0], before * 8 / 10) << "after hoarders died; before: " << before;
    EXPECT_GE(after[1], before * 8 / 10) << "a newcomer; before: " << before;
}

class NewcomerTest : public ConsumersTest, public ::testing::WithParamInterface<std::vector<int>> {};

// A consumer that connects at any moment after one holding most of the pool's buffers was killed
// (while and after PipeWire unlinks it, and while the pool its holds stood in is replaced)
// gets frames, and goes on getting them beside the consumer that stayed. One after another, each against a
// consumer killed just before it, as when a crashed client is started again.
TEST_P(NewcomerTest, GetsFramesWhateverTheMomentAfterAHolderDied)
{
    Consumer stays("RAW", Consumer::Kind::Counting, "");
    mCounted.push_back(&stays);
    ASSERT_TRUE(publishUntilLinks(1));
    for (const int delay : GetParam()) {
        SCOPED_TRACE("a newcomer " + std::to_string(delay) + " ms after the kill");
        // Five of the pool's eight buffers (the pool the first client, a pipewiresrc, asked for): more
        // than half. The holder says so once it keeps them.
        Process holder(ORVANE_TEST_SUPPORT_DIR "/pipewire-holder", {"RAW", "20", "5", "600", "1", "120"});
        std::optional<std::string> said;
        ASSERT_TRUE(waitUntil([&] { publishFor(30ms); return (said = holder.readLine(0ms)).has_value(); }, 20s, 0ms));
        ASSERT_EQ(*said, "holding 5");
        holder.kill();
        publishFor(std::chrono::milliseconds(delay));
        Consumer newcomer("RAW", Consumer::Kind::Counting, "");
        mCounted.push_back(&newcomer);
        int frames = 0;
        EXPECT_TRUE(waitUntil([&] { return (frames += publishFor(100ms)[1]) >= 10; }, 20s, 0ms))
            << "the newcomer got " << frames << " frames";
        // A consumer just started on a loaded machine may miss some that the one that stayed takes.
        const std::vector<int> after = publishFor(3s);
        EXPECT_GT(after[0], 0);
        EXPECT_GE(after[1], after[0] / 2) << "the newcomer against the consumer that stayed";
        newcomer.signal(SIGINT);
        ASSERT_TRUE(newcomer.wait());
        mCounted.pop_back();
        ASSERT_TRUE(publishUntilLinks(1));
    }
}

// Delays from the kill, through the unlink and the new pool that follows it.
INSTANTIATE_TEST_SUITE_P(Delays, NewcomerTest,
                         ::testing::Values(std::vector<int>{0, 400, 800, 1300, 2000},
                                           std::vector<int>{200, 600, 1000, 1600, 3000}),
                         [](const auto& info) { return "From" + std::to_string(info.param.front()) + "ms"; });

// Frame sharing's default sink and the kit's console, written to by two threads at once: every line
// reaches standard output whole.
TEST(FrameSharingLogTest, DefaultSinkAndConsoleLinesArriveWhole)
{
    constexpr int kLines = 2000;
    const std::string sinkPayload(40, 's'), consolePayload(40, 'c');
    testing::internal::CaptureStdout();
    std::thread sinkWriter([&] {
        for (int i = 0; i < kLines; ++i)
            framesharing::detail::logLine("frame sharing line " + std::to_string(i) + " " + sinkPayload);
    });
    for (int i = 0; i < kLines; ++i)
        cinder::app::console() << "console line " << i << " " << consolePayload << std::endl;
    sinkWriter.join();
    std::istringstream lines(testing::internal::GetCapturedStdout());
    int sinkLines = 0, consoleLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("frame sharing", 0) == 0)
            ASSERT_EQ(line, "frame sharing line " + std::to_string(sinkLines++) + " " + sinkPayload);
        else
            ASSERT_EQ(line, "console line " + std::to_string(consoleLines++) + " " + consolePayload);
    }
    EXPECT_EQ(sinkLines, kLines);
    EXPECT_EQ(consoleLines, kLines);
}

// An installed sink takes frame sharing's lines instead of standard output; an empty one restores
// the default.
TEST(FrameSharingLogTest, InstalledSinkTakesTheLines)
{
    PipeWireSession session(false);
    std::mutex mutex;
    std::vector<std::string> taken;
    framesharing::setLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex);
        taken.push_back(line);
    });
    testing::internal::CaptureStdout();
    {
        framesharing::Server server("RAW");
        waitUntil([&] {
            std::lock_guard<std::mutex> guard(mutex);
            return !taken.empty();
        }, 5s);
    }
    framesharing::setLogSink({});
    framesharing::detail::logLine("frame sharing: back to standard output");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "frame sharing: back to standard output\n");
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(taken, std::vector<std::string>{"frame sharing unavailable: no PipeWire daemon answers"});
}

} // namespace
