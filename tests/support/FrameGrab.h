#pragma once

#include "Process.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace orvane::test {

// GStreamer (gst-launch-1.0) as a child process taking a number of frames from a source element
// and writing them as PNG files NAME-000.png, NAME-001.png, ... into a directory (files of an
// earlier grab of that name are removed first). It is given 20 s. A grab that the session manager
// linked to another source first (pipewiresrc keeps that source's format, and its frames then fail
// to map) is started again, twice at most.
class FrameGrab {
public:
    // source: the source element with its properties, e.g. pipeWireSource("RAW").
    FrameGrab(const std::vector<std::string>& source, const std::string& directory, const std::string& name,
              int frames = 1);

    // False once it has ended, or has been stopped because its time was up.
    bool running();
    // Waits for the end (stopping the grab once its time is up) and returns the exit status; a
    // failed grab's log goes to standard error.
    int wait();
    // A frame that was written (BGR), or an empty picture.
    cv::Mat frame(int index) const;

private:
    bool restartIfMoved();

    std::vector<std::string> mSource;
    int mFrames;
    std::string mDirectory, mName, mLog;
    std::chrono::steady_clock::time_point mEnd;
    Process mProcess;
    int mRestarts = 0;
};

// The source element of GStreamer's PipeWire client, taking the frames of a node by name; returns
// once the daemon lists the node (20 s at most).
std::vector<std::string> pipeWireSource(const std::string& node);

// One frame from a source (BGR), written as NAME-000.png into directory; an empty picture when
// none came within 20 s.
cv::Mat grabFrame(const std::vector<std::string>& source, const std::string& directory, const std::string& name);

// GStreamer's PipeWire client taking every frame of a node by name until it is stopped, dropping
// them; its output goes to log. A format given (GStreamer's name, e.g. BGRx) is the only one it takes.
Process startPipeWireConsumer(const std::string& node, const std::string& log = "/dev/null",
                              const std::string& format = "");

} // namespace orvane::test
