#pragma once

#include "Process.h"
#include "RtspServer.h"
#include "ScratchDir.h"

#include <memory>
#include <string>

namespace orvane::test {

// Debian's RTSP relay (rtsp-server-perl) on 127.0.0.1, re-serving the RTSP test stream as cameras
// often are re-served: ffmpeg takes the test stream and pushes it, as it is, into the relay's
// source port; players read it from the relay's client port. The relay plays over UDP only (a TCP
// set-up gets "400 Bad Request"), sends no Content-Base and names its tracks "streamid=N", which it
// expects joined to the stream's path (".../MOUNT/streamid=0").
// The constructor returns once the relay describes the stream to players; the destructor stops
// the relay, ffmpeg and the test stream.
class RtspRelay {
public:
    // The test stream's options; port is the relay's client port (0 picks a free one), mount its mount.
    explicit RtspRelay(RtspServer::Options options = {});
    ~RtspRelay();
    RtspRelay(const RtspRelay&) = delete;
    RtspRelay& operator=(const RtspRelay&) = delete;

    // rtsp://127.0.0.1:CLIENTPORT/MOUNT
    const std::string& url() const { return mUrl; }

private:
    bool launch(int clientPort, const std::string& mount, std::string& failure);

    ScratchDir mLogs;
    std::unique_ptr<RtspServer> mSource;
    std::unique_ptr<Process> mRelay;
    std::unique_ptr<Process> mPush;
    std::string mUrl;
};

} // namespace orvane::test
