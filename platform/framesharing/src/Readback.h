#pragma once

#include "framesharing/Frame.h"

#include <cstdint>
#include <vector>

namespace framesharing::detail {

// Reads a region of a texture back as RGBA rows, top row first, on the GL thread.
class Readback {
public:
    Readback() = default;
    ~Readback() = default; // the framebuffer must be released with release() on the GL thread
    Readback(const Readback&) = delete;
    Readback& operator=(const Readback&) = delete;

    // Whether the frame's texture can be read as given (a texture name that exists).
    bool canRead(const Frame& frame) const;
    // Writes width x height pixels of the frame's region into pixels (rows of the given stride), those
    // of a one-channel texture as grey.
    void read(const Frame& frame, uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride);
    void release();

private:
    void attachSource(const Frame& frame);
    void detachSource(const Frame& frame);

    GLuint mSource = 0; // read framebuffer with the frame's texture attached
    std::vector<uint8_t> mBand; // one band of bottom-up rows, turned upright into the destination
};

} // namespace framesharing::detail
