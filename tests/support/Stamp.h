#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>

namespace orvane::test {

// The stamp the RTSP test stream puts on each picture with --stamp: a row of 64 blocks near the
// bottom-left corner, white for one and black for zero, holding the send time (48 bits of
// CLOCK_MONOTONIC microseconds) and the picture's number (16 bits).
struct Stamp {
    std::uint64_t sentMicros = 0;
    unsigned number = 0;

    // How long ago the picture was sent, in milliseconds.
    double ageMs() const;
};

// The stamp on a BGR picture of the stream (as decoded, at its size); none when the blocks are
// not clearly black or white (no stamp, or a garbled picture).
std::optional<Stamp> readStamp(const cv::Mat& picture);

// Pictures sent between two stamps' numbers, across the 16-bit wrap.
unsigned numbersBetween(const Stamp& earlier, const Stamp& later);

} // namespace orvane::test
