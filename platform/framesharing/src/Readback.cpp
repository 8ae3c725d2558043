#include "Readback.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace framesharing::detail {

namespace {

constexpr size_t kBandBytes = 256 * 1024;

GLenum bindingOf(GLenum target)
{
    return target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D;
}

GLuint boundTo(GLenum binding)
{
    GLint name = 0;
    glGetIntegerv(binding, &name);
    return static_cast<GLuint>(name);
}

// Saves the state a readback changes and puts it back when the scope ends.
class SavedState {
public:
    explicit SavedState(uint32_t rowLength)
        : mReadFramebuffer(boundTo(GL_READ_FRAMEBUFFER_BINDING)), mPackBuffer(boundTo(GL_PIXEL_PACK_BUFFER_BINDING))
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &mAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &mRowLength);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowLength));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ~SavedState()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, mAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, mRowLength);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, mPackBuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mReadFramebuffer);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    GLuint mReadFramebuffer, mPackBuffer;
    GLint mAlignment = 4, mRowLength = 0;
};

// One-channel values as opaque grey RGBA pixels.
void spreadGrey(const uint8_t* values, size_t count, uint8_t* pixels)
{
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        pixels[0] = pixels[1] = pixels[2] = values[i];
        pixels[3] = 255;
    }
}

// The fourth byte of every pixel set to 255, a word at a time, which the compiler can vectorise.
void makeOpaque(uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride)
{
    uint32_t fourth = 0;
    std::memset(reinterpret_cast<uint8_t*>(&fourth) + 3, 255, 1);
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* pixel = pixels + static_cast<size_t>(row) * stride;
        for (uint32_t i = 0; i < width; ++i, pixel += 4) {
            uint32_t word;
            std::memcpy(&word, pixel, 4);
            word |= fourth;
            std::memcpy(pixel, &word, 4);
        }
    }
}

} // namespace

Readback::Level Readback::levelOf(const Frame& frame)
{
    const GLuint previous = boundTo(bindingOf(frame.target));
    glBindTexture(frame.target, frame.textureName);
    Level level;
    GLint red = 0, green = 0, blue = 0, alpha = 0;
    glGetTexLevelParameteriv(frame.target, 0, GL_TEXTURE_WIDTH, &level.width);
    glGetTexLevelParameteriv(frame.target, 0, GL_TEXTURE_HEIGHT, &level.height);
    glGetTexLevelParameteriv(frame.target, 0, GL_TEXTURE_RED_SIZE, &red);
    glGetTexLevelParameteriv(frame.target, 0, GL_TEXTURE_GREEN_SIZE, &green);
    glGetTexLevelParameteriv(frame.target, 0, GL_TEXTURE_BLUE_SIZE, &blue);
    glGetTexLevelParameteriv(frame.target, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    glBindTexture(frame.target, previous);
    level.oneChannel = red > 0 && green == 0 && blue == 0;
    level.alpha = alpha > 0;
    return level;
}

bool Readback::takenWhole(const Frame& frame, const Level& level, uint32_t width, uint32_t height)
{
    // The texture's own size, not the one the frame gives: glGetTexImage writes all of it.
    return frame.flipped && !level.oneChannel && std::lround(frame.x) == 0 && std::lround(frame.y) == 0 &&
           static_cast<GLint>(width) == level.width && static_cast<GLint>(height) == level.height;
}

bool Readback::canRead(const Frame& frame, uint32_t width, uint32_t height)
{
    mProblem.clear();
    if (frame.textureName == 0 || !glIsTexture(frame.textureName) ||
        (frame.target != GL_TEXTURE_2D && frame.target != GL_TEXTURE_RECTANGLE))
        return false;
    mLevel = levelOf(frame);
    if (takenWhole(frame, mLevel, width, height))
        return true;
    // A format no framebuffer can be made of (shared exponent, compressed, depth) cannot be read here.
    SavedState saved(0);
    attachSource(frame);
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    detachSource(frame);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    char code[16];
    std::snprintf(code, sizeof(code), "0x%04X", status);
    mProblem = std::string("no framebuffer can be made of it (status ") + code + ")";
    return false;
}

void Readback::attachSource(const Frame& frame)
{
    if (!mSource)
        glGenFramebuffers(1, &mSource);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mSource);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, frame.target, frame.textureName, 0);
}

void Readback::detachSource(const Frame& frame)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mSource);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, frame.target, 0, 0);
}

void Readback::read(const Frame& frame, uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride,
                    PixelLayout layout)
{
    readRows(frame, width, height, pixels, stride, layout.blueFirst ? GL_BGRA : GL_RGBA);
    if (layout.opaque && mLevel.alpha)
        makeOpaque(width, height, pixels, stride);
}

void Readback::readRows(const Frame& frame, uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride,
                        GLenum order)
{
    SavedState saved(stride / 4);
    const Level& level = mLevel;
    const GLint x = static_cast<GLint>(std::lround(frame.x)), y = static_cast<GLint>(std::lround(frame.y));
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);

    if (takenWhole(frame, level, width, height)) {
        // Row 0 is already the top row: the texture as it is.
        const GLuint previous = boundTo(bindingOf(frame.target));
        glBindTexture(frame.target, frame.textureName);
        glGetTexImage(frame.target, 0, order, GL_UNSIGNED_BYTE, pixels);
        glBindTexture(frame.target, previous);
        return;
    }

    if (frame.flipped && !level.oneChannel) {
        attachSource(frame);
        glReadPixels(x, y, w, h, order, GL_UNSIGNED_BYTE, pixels);
        detachSource(frame);
        return;
    }

    // Rows read in bands small enough to stay in cache (the GL converts other formats on the way),
    // each row then put in its place in the destination: bottom row first unless flipped, four-byte
    // rows as they are, one-channel rows (read as red alone) spread to grey.
    attachSource(frame);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t bandRowBytes = level.oneChannel ? width : rowBytes;
    const size_t band = std::max<size_t>(1, std::min<size_t>(height, kBandBytes / bandRowBytes));
    mBand.resize(band * bandRowBytes);
    for (size_t first = 0; first < height; first += band) {
        const size_t rows = std::min<size_t>(band, height - first);
        glReadPixels(x, y + static_cast<GLint>(first), w, static_cast<GLsizei>(rows),
                     level.oneChannel ? GL_RED : order, GL_UNSIGNED_BYTE, mBand.data());
        for (size_t row = 0; row < rows; ++row) {
            const size_t pictureRow = frame.flipped ? first + row : height - 1 - first - row;
            uint8_t* to = pixels + pictureRow * stride;
            const uint8_t* from = mBand.data() + row * bandRowBytes;
            if (level.oneChannel)
                spreadGrey(from, width, to);
            else
                std::memcpy(to, from, rowBytes);
        }
    }
    detachSource(frame);
}

void Readback::release()
{
    if (mSource)
        glDeleteFramebuffers(1, &mSource);
    mSource = 0;
}

} // namespace framesharing::detail
