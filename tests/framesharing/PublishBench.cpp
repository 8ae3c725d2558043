// Prints what one publish costs on the calling (GL) thread, with no client and with a client taking
// each pixel format the servers offer: the rendered view (RGBA) and the stream picture as the frame
// loop publishes it ("RAW": an RGB8 texture, row 0 the picture's bottom row, flag clear) at both
// stream sizes, and a grey picture's one-channel texture.
#include "framesharing/Server.h"

#include "Figures.h"
#include "FrameGrab.h"
#include "GlContext.h"
#include "PipeWireSession.h"
#include "Process.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using orvane::test::Process;

namespace {

struct Case {
    const char* label;
    int width, height;
    GLenum internalFormat, format;
    int channels;
};

GLuint makeTexture(const Case& c)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * c.channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.internalFormat), c.width, c.height, 0, c.format,
                 GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Median and mean of one publish, in milliseconds, over a number of ticks.
void measure(const char* what, int ticks, const std::function<void()>& publish)
{
    std::vector<double> costs;
    for (int i = 0; i < ticks; ++i) {
        const auto start = Clock::now();
        publish();
        costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("  %-34s median %7.3f ms  mean %7.3f ms  max %7.3f ms\n", what, orvane::test::median(costs),
                orvane::test::mean(costs), *std::max_element(costs.begin(), costs.end()));
}

} // namespace

int main()
{
    orvane::test::PipeWireSession session;
    orvane::test::GlContext gl;
    const Case cases[] = {{"1920x1080 RGBA", 1920, 1080, GL_RGBA8, GL_RGBA, 4},
                          {"1920x960 RGB8", 1920, 960, GL_RGB8, GL_RGB, 3},
                          {"3840x1920 RGB8", 3840, 1920, GL_RGB8, GL_RGB, 3},
                          {"1920x960 R8 (grey)", 1920, 960, GL_R8, GL_RED, 1}};
    constexpr int kTicks = 60;
    // A connected client takes each pixel format the servers offer in turn.
    const char* const kFormats[] = {"RGBA", "RGBx", "BGRA", "BGRx"};
    for (const Case& c : cases) {
        const GLuint texture = makeTexture(c);
        framesharing::Server server("bench");
        for (bool flipped : {false, true}) {
            auto publish = [&] {
                server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, c.width, c.height, c.width, c.height, flipped);
            };
            std::printf("%s, flipped %s\n", c.label, flipped ? "set (rows as they are)" : "clear (rows turned)");
            measure("no client", kTicks, publish);
            for (const char* format : kFormats) {
                Process client =
                    orvane::test::startPipeWireConsumer("bench", session.runtimeDir() + "/client.log", format);
                const auto warmUp = Clock::now() + std::chrono::seconds(2);
                while (Clock::now() < warmUp) {
                    publish();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                measure((std::string("client connected, ") + format).c_str(), kTicks, publish);
                client.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        glDeleteTextures(1, &texture);
    }
    return 0;
}
