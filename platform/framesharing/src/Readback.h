#pragma once

#include "PixelLayout.h"
#include "framesharing/Frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace framesharing::detail {

// Reads a region of a texture back as rows of four-byte pixels, top row first, on the GL thread.
//
// It raises no GL error of its own: every call it makes is known to be valid from queries made
// first, so it never needs glGetError, and an error the caller had pending is left pending, for the
// caller (see targetOf in Readback.cpp for the one exception, on a GL without GL_TEXTURE_TARGET).
class Readback {
public:
    Readback() = default;
    ~Readback() = default; // the framebuffer must be released with release() on the GL thread
    Readback(const Readback&) = delete;
    Readback& operator=(const Readback&) = delete;

    // Whether width x height pixels of the frame's region can be read as given: an existing texture
    // of the frame's target, whose level 0 holds colours (not integers, depth or stencil) and covers
    // the region, and where the read goes through a framebuffer, one that is complete with the
    // texture attached. Leaves the GL state as it found it.
    bool canRead(const Frame& frame, uint32_t width, uint32_t height);
    // Why the last canRead said no to an existing texture, for one line; empty when it did not.
    const std::string& problem() const { return mProblem; }
    // Writes width x height pixels of the frame's region into pixels (rows of the given stride, a
    // multiple of 4 and at least width * 4, pixels laid out as given), those of a one-channel texture
    // as grey. Follows a canRead that said yes to the same frame. Leaves the GL state as it found it.
    void read(const Frame& frame, uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride,
              PixelLayout layout = {});
    void release();

private:
    void readRows(const Frame& frame, uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride,
                  GLenum order);
    void attachSource(const Frame& frame);
    void detachSource(const Frame& frame);

    // What a readback needs of the texture's level 0: its size, what its texels hold, whether it has
    // red alone (a grey picture's texture, grey only through its sampler's swizzle, which a readback
    // does not apply), and whether it has alpha (without, the GL reads it as opaque).
    struct Level {
        GLint width = 0, height = 0;
        GLint internalFormat = 0;
        GLint redType = GL_NONE; // GL_UNSIGNED_NORMALIZED, GL_FLOAT, GL_INT, ...; GL_NONE without red
        bool depthOrStencil = false;
        bool oneChannel = false;
        bool alpha = false;
    };
    static Level levelOf(const Frame& frame);
    // Why the frame's region of that level cannot be read, or empty when it can.
    static std::string unreadable(const Frame& frame, const Level& level, uint32_t width, uint32_t height);
    // Whether the region is all of a texture whose rows can be taken as they are, without a framebuffer.
    static bool takenWhole(const Frame& frame, const Level& level, uint32_t width, uint32_t height);

    GLuint mSource = 0; // read framebuffer with the frame's texture attached
    Level mLevel;       // of the texture canRead last looked at
    std::string mProblem;
    std::vector<uint8_t> mBand; // one band of bottom-up rows, turned upright into the destination
};

} // namespace framesharing::detail
