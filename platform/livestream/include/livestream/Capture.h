#pragma once

#include <opencv2/videoio.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace livestream {

// A live RTSP stream (rtsp:// or rtsps://) read as a cv::VideoCapture that always hands over the
// newest decoded picture: the stream is received and decoded on GStreamer's own threads, and
// pictures no read asked for in time are dropped, so a slow reader sees a picture a frame or two
// old rather than one that falls further behind with every read. Only the stream's first video
// track is received; its other tracks (audio, metadata) are not set up, whatever their order. The
// session runs over TCP, or over UDP when the set-up over TCP fails (a refusal of any kind). A track
// whose relative control URL fails to set up is set up again with that URL joined to the address's
// path, as relays made for other clients expect.
//
// open() takes the usual parameters cv::CAP_PROP_OPEN_TIMEOUT_MSEC (how long to wait for the first
// picture) and cv::CAP_PROP_READ_TIMEOUT_MSEC (how long a read waits for a picture newer than the
// last one before it fails); both default to 30000, at every open. A login in the address (see
// Address.h) is given to the server as its user and password. A read that times out costs nothing: the session
// stays, and reads succeed again as soon as pictures come. A broken session (server gone, stream
// ended) is not reopened; every read then fails at once. Each picture is 8-bit BGR at the size it
// was sent, so a stream that changes its picture size gives pictures of the new size. Pictures whose
// references never arrived (a session that joins a stream between key frames) are not handed out.
//
// Failures show in return values only: exception mode (setExceptionMode) changes nothing here. The
// cv::VideoCapture base holds no capture and takes no calls; to have a caller read from another
// capture instead (as tests of callers do), hand it over with setStandIn().
class Capture : public cv::VideoCapture {
public:
    Capture();
    ~Capture() override;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // apiPreference: cv::CAP_ANY or cv::CAP_GSTREAMER; any other fails.
    bool open(const cv::String& address, int apiPreference = cv::CAP_ANY) override;
    bool open(const cv::String& address, int apiPreference, const std::vector<int>& params) override;
    // Devices are not streams: these fail.
    bool open(int index, int apiPreference = cv::CAP_ANY) override;
    bool open(int index, int apiPreference, const std::vector<int>& params) override;

    bool isOpened() const override;
    void release() override;

    // Waits up to the read timeout for a picture newer than the last one grabbed.
    bool grab() override;
    bool retrieve(cv::OutputArray image, int flag = 0) override;
    bool read(cv::OutputArray image) override;

    // CAP_PROP_FRAME_WIDTH and _HEIGHT (of the last picture retrieved), CAP_PROP_OPEN_TIMEOUT_MSEC,
    // CAP_PROP_READ_TIMEOUT_MSEC and CAP_PROP_BACKEND; 0 for the rest.
    double get(int propId) const override;
    // Only CAP_PROP_READ_TIMEOUT_MSEC can be changed, to whole milliseconds from 0 to INT_MAX.
    bool set(int propId, double value) override;

    // Whether this capture's own session broke (an error or the end of the stream); its reads then
    // fail at once.
    bool broken() const;

    // From now on isOpened, grab, retrieve, read, get and set go to standIn instead of this
    // capture's stream, which goes on running, until clearStandIn(), open() or release() drops it.
    void setStandIn(cv::VideoCapture standIn);
    void clearStandIn();

private:
    class Session;

    std::unique_ptr<Session> mSession;
    std::optional<cv::VideoCapture> mStandIn;
    static constexpr int kDefaultTimeoutMs = 30000;
    int mOpenTimeoutMs = kDefaultTimeoutMs;
    int mReadTimeoutMs = kDefaultTimeoutMs;
    cv::Size mLastSize;
};

} // namespace livestream
