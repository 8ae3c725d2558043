#include "Readback.h"

#include "GlContext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using framesharing::Frame;
using framesharing::detail::Readback;
using orvane::test::GlContext;

namespace {

using Rgba = std::array<uint8_t, 4>;

// The test textures' texels: red differs from pixel to pixel within 16 x 16, green and blue give the
// column and row, alpha the row's band of 256 and the column's last bits.
Rgba texel(int column, int row)
{
    return {static_cast<uint8_t>(row * 16 + column), static_cast<uint8_t>(column), static_cast<uint8_t>(row),
            static_cast<uint8_t>(200 + (row >> 8) * 10 + (column & 7))};
}

// A texel as the readback should give it for the texture's format: what the format keeps of it,
// missing colours 0 and a missing alpha opaque, red alone as grey.
Rgba asRead(GLenum internalFormat, const Rgba& t)
{
    if (internalFormat == GL_R8)
        return {t[0], t[0], t[0], 255};
    if (internalFormat == GL_RGB8 || internalFormat == GL_RGB9_E5)
        return {t[0], t[1], t[2], 255};
    return t;
}

bool holdsColours(GLenum internalFormat)
{
    return internalFormat != GL_RGBA8UI && internalFormat != GL_R8UI && internalFormat != GL_DEPTH_COMPONENT24;
}

GLuint makeTexture(GLenum target, GLenum internalFormat, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (holdsColours(internalFormat)) {
        std::vector<uint8_t> texels;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                for (const uint8_t value : texel(column, row))
                    texels.push_back(value);
        glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
    } else {
        // What these hold does not matter: they are not to be read.
        const GLenum format = internalFormat == GL_DEPTH_COMPONENT24 ? GL_DEPTH_COMPONENT
                              : internalFormat == GL_R8UI         ? GL_RED_INTEGER
                                                                  : GL_RGBA_INTEGER;
        const GLenum type = internalFormat == GL_DEPTH_COMPONENT24 ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE;
        glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, nullptr);
    }
    glBindTexture(target, 0);
    return texture;
}

// The state of the context a readback may touch and must give back.
struct GlState {
    std::vector<GLint> values;
    bool operator==(const GlState& other) const { return values == other.values; }
};

const std::vector<std::pair<GLenum, const char*>> kWatched{
    {GL_PACK_ALIGNMENT, "pack alignment"},
    {GL_PACK_ROW_LENGTH, "pack row length"},
    {GL_PACK_SKIP_ROWS, "pack skip rows"},
    {GL_PACK_SKIP_PIXELS, "pack skip pixels"},
    {GL_PACK_IMAGE_HEIGHT, "pack image height"},
    {GL_PACK_SKIP_IMAGES, "pack skip images"},
    {GL_PACK_SWAP_BYTES, "pack swap bytes"},
    {GL_PIXEL_PACK_BUFFER_BINDING, "pack buffer"},
    {GL_READ_FRAMEBUFFER_BINDING, "read framebuffer"},
    {GL_DRAW_FRAMEBUFFER_BINDING, "draw framebuffer"},
    {GL_ACTIVE_TEXTURE, "active texture unit"},
    {GL_TEXTURE_BINDING_2D, "2D texture"},
    {GL_TEXTURE_BINDING_RECTANGLE, "rectangle texture"},
};

GlState stateNow()
{
    GlState state;
    for (const auto& watched : kWatched) {
        GLint value = 0;
        glGetIntegerv(watched.first, &value);
        state.values.push_back(value);
    }
    return state;
}

void PrintTo(const GlState& state, std::ostream* os)
{
    for (size_t i = 0; i < kWatched.size(); ++i)
        *os << "\n  " << kWatched[i].second << " " << state.values[i];
}

// What the caller has set when the readback is called.
enum class Caller {
    AsCreated,          // the context's initial state
    OwnState,           // its own pack state, pack buffer, read framebuffer and texture bindings
    OwnStateErrorPending // all of that and a GL error of its own not yet taken
};

const char* nameOf(Caller caller)
{
    switch (caller) {
    case Caller::AsCreated:
        return "AsCreated";
    case Caller::OwnState:
        return "OwnState";
    case Caller::OwnStateErrorPending:
        return "OwnStateErrorPending";
    }
    return "";
}

// The caller's objects, bound as a program of its own would have them.
class CallerObjects {
public:
    CallerObjects()
    {
        glActiveTexture(GL_TEXTURE3);
        mTexture2D = makeTexture(GL_TEXTURE_2D, GL_RGBA8, 4, 4);
        mTextureRectangle = makeTexture(GL_TEXTURE_RECTANGLE, GL_RGBA8, 4, 4);
        glBindTexture(GL_TEXTURE_2D, mTexture2D);
        glBindTexture(GL_TEXTURE_RECTANGLE, mTextureRectangle);
        // Too small for any frame: a read into it instead of client memory fails.
        glGenBuffers(1, &mPackBuffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, mPackBuffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STREAM_READ);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture2D, 0);
        // Each of these, kept for the read, writes outside the destination's rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_PACK_ROW_LENGTH, 40);
        glPixelStorei(GL_PACK_SKIP_ROWS, 4);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 3);
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, 5);
        glPixelStorei(GL_PACK_SKIP_IMAGES, 2);
        glPixelStorei(GL_PACK_SWAP_BYTES, GL_TRUE);
    }
    ~CallerObjects()
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteBuffers(1, &mPackBuffer);
        glDeleteTextures(1, &mTexture2D);
        glDeleteTextures(1, &mTextureRectangle);
    }
    CallerObjects(const CallerObjects&) = delete;
    CallerObjects& operator=(const CallerObjects&) = delete;

private:
    GLuint mTexture2D = 0, mTextureRectangle = 0, mPackBuffer = 0, mFramebuffer = 0;
};

struct Case {
    const char* name;
    GLenum internalFormat;
    GLenum target, givenTarget; // the texture's own, and the one the frame gives
    int textureWidth, textureHeight;
    int x, y, width, height; // the region
    bool flipped;
    uint32_t padding;      // bytes after each destination row
    bool sizeGivenAsRegion; // the frame gives the region's size as the texture's
    const char* refusal;    // null: read; otherwise a part of the one-line problem
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr GLenum k2D = GL_TEXTURE_2D, kRect = GL_TEXTURE_RECTANGLE;

const Case kCases[] = {
    // Read: whole (row 0 at the top: the texture as it is), through the framebuffer straight into the
    // destination, and in bands turned upright; RGB, red alone as grey, shared exponent whole.
    {"Rgba8Whole", GL_RGBA8, k2D, k2D, 16, 12, 0, 0, 16, 12, true, 0, false, nullptr},
    {"Rgba8WholeRowZeroBottom", GL_RGBA8, k2D, k2D, 16, 12, 0, 0, 16, 12, false, 0, false, nullptr},
    {"Rgba8Region", GL_RGBA8, k2D, k2D, 16, 12, 3, 2, 8, 6, true, 12, false, nullptr},
    {"Rgba8RegionRowZeroBottom", GL_RGBA8, k2D, k2D, 16, 12, 3, 2, 8, 6, false, 12, false, nullptr},
    {"Rgb8Whole", GL_RGB8, k2D, k2D, 16, 12, 0, 0, 16, 12, true, 0, false, nullptr},
    {"Rgb8RegionRowZeroBottom", GL_RGB8, k2D, k2D, 16, 12, 3, 2, 8, 6, false, 12, false, nullptr},
    {"OneChannelWhole", GL_R8, k2D, k2D, 16, 12, 0, 0, 16, 12, true, 0, false, nullptr},
    {"OneChannelRegionRowZeroBottom", GL_R8, k2D, k2D, 16, 12, 3, 2, 8, 6, false, 12, false, nullptr},
    {"SharedExponentWhole", GL_RGB9_E5, k2D, k2D, 16, 12, 0, 0, 16, 12, true, 0, false, nullptr},
    {"RectangleWhole", GL_RGBA8, kRect, kRect, 16, 12, 0, 0, 16, 12, true, 0, false, nullptr},
    {"RectangleRegionRowZeroBottom", GL_RGBA8, kRect, kRect, 16, 12, 3, 2, 8, 6, false, 12, false, nullptr},
    {"TextureSizeGivenTooSmall", GL_RGBA8, k2D, k2D, 16, 12, 0, 0, 8, 6, true, 0, true, nullptr},
    {"ManyBandsRowZeroBottom", GL_RGBA8, k2D, k2D, 256, 300, 0, 0, 256, 300, false, 0, false, nullptr},
    // Refused, with one line each.
    {"IntegerWhole", GL_RGBA8UI, k2D, k2D, 16, 12, 0, 0, 16, 12, true, 0, false, "holds integers"},
    {"IntegerRegionRowZeroBottom", GL_RGBA8UI, k2D, k2D, 16, 12, 3, 2, 8, 6, false, 0, false, "holds integers"},
    {"OneChannelInteger", GL_R8UI, k2D, k2D, 16, 12, 3, 2, 8, 6, false, 0, false, "holds integers"},
    {"DepthWhole", GL_DEPTH_COMPONENT24, k2D, k2D, 16, 12, 0, 0, 16, 12, true, 0, false, "holds depth"},
    {"SharedExponentRegion", GL_RGB9_E5, k2D, k2D, 16, 12, 3, 2, 8, 6, false, 0, false, "no framebuffer"},
    {"TwoDGivenAsRectangle", GL_RGBA8, k2D, kRect, 16, 12, 0, 0, 16, 12, true, 0, false,
     "not a GL_TEXTURE_RECTANGLE"},
    {"RectangleGivenAsTwoD", GL_RGBA8, kRect, k2D, 16, 12, 3, 2, 8, 6, false, 0, false,
     "not a GL_TEXTURE_2D"},
    {"RegionPastRightEdge", GL_RGBA8, k2D, k2D, 16, 12, 10, 2, 8, 6, true, 0, false, "reaches past"},
    {"RegionPastTopRow", GL_RGBA8, k2D, k2D, 16, 12, 3, 8, 8, 6, false, 0, false, "reaches past"},
    {"RegionBeforeLeftEdge", GL_RGBA8, k2D, k2D, 16, 12, -1, 0, 8, 6, true, 0, false, "reaches past"},
    {"WholeAndARowMore", GL_RGBA8, k2D, k2D, 16, 12, 0, 0, 16, 13, true, 0, false, "reaches past"},
};

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kUntouched = 0xA5;

// The destination as the readback should leave it: the region's pixels upright in their rows, the
// row padding and the guards around the rows as they were.
std::vector<uint8_t> expectedDestination(const Case& c, uint32_t stride)
{
    std::vector<uint8_t> bytes(kGuardBytes * 2 + static_cast<size_t>(stride) * c.height, kUntouched);
    for (int row = 0; row < c.height; ++row) {
        const int textureRow = c.flipped ? c.y + row : c.y + c.height - 1 - row;
        for (int column = 0; column < c.width; ++column) {
            const Rgba pixel = asRead(c.internalFormat, texel(c.x + column, textureRow));
            std::copy(pixel.begin(), pixel.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(kGuardBytes + row * stride + column * 4));
        }
    }
    return bytes;
}

// Where the destination first differs from what was expected, or empty when it does not (by more
// than the tolerance).
std::string firstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, uint32_t stride,
                            int tolerance)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) <= tolerance)
            continue;
        std::string where;
        if (i < kGuardBytes)
            where = "the guard before the rows";
        else if (i >= expected.size() - kGuardBytes)
            where = "the guard after the rows";
        else {
            const size_t at = i - kGuardBytes;
            where = "row " + std::to_string(at / stride) + ", byte " + std::to_string(at % stride);
        }
        return "byte " + std::to_string(i) + " (" + where + ") is " + std::to_string(actual[i]) + ", expected " +
               std::to_string(expected[i]);
    }
    return {};
}

class ReadbackTest : public ::testing::TestWithParam<std::tuple<Case, Caller>> {
protected:
    GlContext mGl;
};

// Each texture is either read with the right pixels into the destination's rows and nowhere else, or
// refused with one line; either way no GL error is left and the caller's state is as it was, an error
// the caller had pending among it.
TEST_P(ReadbackTest, RightPixelsOrRefusedWithOneLine)
{
    const Case& c = std::get<0>(GetParam());
    const Caller caller = std::get<1>(GetParam());
    const GLuint texture = makeTexture(c.target, c.internalFormat, c.textureWidth, c.textureHeight);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "making the texture";

    Frame frame;
    frame.textureName = texture;
    frame.target = c.givenTarget;
    frame.x = c.x;
    frame.y = c.y;
    frame.width = c.width;
    frame.height = c.height;
    frame.textureWidth = c.sizeGivenAsRegion ? c.width : c.textureWidth;
    frame.textureHeight = c.sizeGivenAsRegion ? c.height : c.textureHeight;
    frame.flipped = c.flipped;
    const uint32_t width = static_cast<uint32_t>(c.width), height = static_cast<uint32_t>(c.height);
    const uint32_t stride = width * 4 + c.padding;
    std::vector<uint8_t> destination(kGuardBytes * 2 + static_cast<size_t>(stride) * height, kUntouched);

    Readback readback;
    {
        std::unique_ptr<CallerObjects> objects;
        if (caller != Caller::AsCreated)
            objects = std::make_unique<CallerObjects>();
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "setting the caller's state";
        const GlState before = stateNow();
        if (caller == Caller::OwnStateErrorPending)
            glEnable(GL_NONE);

        const bool readable = readback.canRead(frame, width, height);
        if (readable)
            readback.read(frame, width, height, destination.data() + kGuardBytes, stride);

        if (caller == Caller::OwnStateErrorPending) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "the caller's error";
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(stateNow(), before);
        if (c.refusal) {
            EXPECT_FALSE(readable);
            EXPECT_NE(readback.problem().find(c.refusal), std::string::npos) << readback.problem();
            EXPECT_EQ(readback.problem().find('\n'), std::string::npos) << readback.problem();
        } else {
            ASSERT_TRUE(readable) << readback.problem();
            EXPECT_EQ(readback.problem(), "");
            const int tolerance = c.internalFormat == GL_RGB9_E5 ? 1 : 0;
            EXPECT_EQ(firstDifference(destination, expectedDestination(c, stride), stride, tolerance), "");
        }
    }
    readback.release();
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "releasing";
}

INSTANTIATE_TEST_SUITE_P(Textures, ReadbackTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Caller::AsCreated, Caller::OwnState,
                                                              Caller::OwnStateErrorPending)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

} // namespace
