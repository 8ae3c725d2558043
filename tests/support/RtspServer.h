#pragma once

#include "Process.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

// The local RTSP test stream (tests/support/rtsp-test-stream) as a child process serving on
// 127.0.0.1: a still equirectangular test panorama, H.264 at 30 frames a second, live, over UDP or
// TCP as the client asks.
// The constructor returns once the server accepts clients; the destructor stops it.
//
// The picture (see TestPanorama.h for its colours and geometry): a black grid line every 30 degrees
// of longitude and latitude, top-left quadrant red, top-right green, bottom-left blue, bottom-right
// yellow, and a white band along the top rows.
class RtspServer {
public:
    struct Options {
        int width = 1920;
        int height = 960;
        // 0 picks a free port; any other value serves exactly there (fails if it is taken).
        int port = 0;
        std::string mount = "/orvane";
        // Sizes served after the first, in turn, one for each nextSize().
        std::vector<cv::Size> laterSizes{};
        // Each picture carries its send time and number (see Stamp.h).
        bool stamp = false;
        // An Opus audio track beside the video, listed before or after it.
        enum class Audio { None, First, Last };
        Audio audio = Audio::None;
        // The transports the server allows for RTP; a set-up asking for another is answered with
        // 461 Unsupported Transport.
        enum class Transports { Both, UdpOnly, TcpOnly };
        Transports transports = Transports::Both;
        // When user is not empty, clients must give this user and password (basic authentication).
        std::string user{};
        std::string password{};
    };

    RtspServer();
    explicit RtspServer(Options options);
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    // rtsp://127.0.0.1:PORT/MOUNT, or rtsp://USER:PASSWORD@127.0.0.1:PORT/MOUNT (both percent-encoded)
    // when the server asks for them; stays the same across stop() and start().
    const std::string& url() const { return mUrl; }
    int port() const { return mOptions.port; }
    const Options& options() const { return mOptions; }
    bool serving() const { return mProcess != nullptr; }

    // Ends the server process group (SIGTERM; SIGKILL if it lingers). Open sessions break.
    void stop();
    // Stops and resumes the server process group (SIGSTOP, SIGCONT): a camera that goes silent
    // with its connections still open.
    void freeze();
    void thaw();
    // The camera changes its picture size to the next of Options::laterSizes (after the last, back
    // to the first size).
    void nextSize();
    // Serves again on the same port and mount; a no-op while serving. Throws std::runtime_error
    // when the server does not come up.
    void start();

private:
    bool launch(std::string& failure);

    Options mOptions;
    std::string mUrl;
    std::unique_ptr<Process> mProcess;
};

} // namespace orvane::test
