#include "Readback.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace framesharing::detail {

namespace {

constexpr size_t kBandBytes = 256 * 1024;

std::string hex(GLenum value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

std::string targetName(GLenum target)
{
    if (target == GL_TEXTURE_2D)
        return "GL_TEXTURE_2D";
    if (target == GL_TEXTURE_RECTANGLE)
        return "GL_TEXTURE_RECTANGLE";
    return hex(target);
}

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

// The texture bound to its target (2D or rectangle) while the scope lasts.
class BoundTexture {
public:
    BoundTexture(GLenum target, GLuint name) : mTarget(target), mPrevious(boundTo(bindingOf(target)))
    {
        glBindTexture(mTarget, name);
    }
    ~BoundTexture() { glBindTexture(mTarget, mPrevious); }
    BoundTexture(const BoundTexture&) = delete;
    BoundTexture& operator=(const BoundTexture&) = delete;

private:
    GLenum mTarget;
    GLuint mPrevious;
};

// The texture's own target. GL_TEXTURE_TARGET (GL 4.5 or ARB_direct_state_access) tells it without
// binding. Without it a bind to the given target is tried: when it does not take, the texture has
// another target, and the GL_INVALID_OPERATION the bind raised is taken back (on such a GL, together
// with any error the caller had pending). GL_NONE: not the given target, the other one unknown.
GLenum targetOf(GLuint name, GLenum given)
{
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_direct_state_access")) {
        GLint target = GL_NONE;
        glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
        return static_cast<GLenum>(target);
    }
    const GLenum binding = bindingOf(given);
    const GLuint previous = boundTo(binding);
    glBindTexture(given, name);
    const bool took = boundTo(binding) == name;
    glBindTexture(given, previous);
    if (took)
        return given;
    glGetError();
    return GL_NONE;
}

// Saves the pack state and read framebuffer a readback changes, sets the pack state for reading into
// client memory (tight rows of the given length, nothing skipped, bytes in order) and puts all of it
// back when the scope ends.
class SavedState {
public:
    explicit SavedState(uint32_t rowLength)
        : mReadFramebuffer(boundTo(GL_READ_FRAMEBUFFER_BINDING)), mPackBuffer(boundTo(GL_PIXEL_PACK_BUFFER_BINDING))
    {
        for (size_t i = 0; i < kParameters; ++i)
            glGetIntegerv(kNames[i], &mSaved[i]);
        for (size_t i = 0; i < kParameters; ++i)
            glPixelStorei(kNames[i], kNames[i] == GL_PACK_ALIGNMENT ? 1 : 0);
        setRowLength(rowLength);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ~SavedState()
    {
        for (size_t i = 0; i < kParameters; ++i)
            glPixelStorei(kNames[i], mSaved[i]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, mPackBuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mReadFramebuffer);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    void setRowLength(uint32_t pixels) { glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pixels)); }

private:
    static constexpr size_t kParameters = 7;
    static constexpr GLenum kNames[kParameters] = {GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH,  GL_PACK_SKIP_ROWS,
                                                   GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,
                                                   GL_PACK_SWAP_BYTES};
    GLuint mReadFramebuffer, mPackBuffer;
    GLint mSaved[kParameters] = {};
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
    const BoundTexture bound(frame.target, frame.textureName);
    Level level;
    auto get = [&](GLenum name) {
        GLint value = 0;
        glGetTexLevelParameteriv(frame.target, 0, name, &value);
        return value;
    };
    level.width = get(GL_TEXTURE_WIDTH);
    level.height = get(GL_TEXTURE_HEIGHT);
    level.internalFormat = get(GL_TEXTURE_INTERNAL_FORMAT);
    level.redType = get(GL_TEXTURE_RED_TYPE);
    level.depthOrStencil = get(GL_TEXTURE_DEPTH_SIZE) > 0 || get(GL_TEXTURE_STENCIL_SIZE) > 0;
    level.oneChannel = get(GL_TEXTURE_RED_SIZE) > 0 && get(GL_TEXTURE_GREEN_SIZE) == 0 && get(GL_TEXTURE_BLUE_SIZE) == 0;
    level.alpha = get(GL_TEXTURE_ALPHA_SIZE) > 0;
    return level;
}

std::string Readback::unreadable(const Frame& frame, const Level& level, uint32_t width, uint32_t height)
{
    const std::string format = "its format " + hex(static_cast<GLenum>(level.internalFormat));
    if (level.width <= 0 || level.height <= 0)
        return "it has no level 0 image";
    // Read as RGBA bytes, these have no conversion the GL allows.
    if (level.depthOrStencil)
        return format + " holds depth or stencil values, not colours";
    if (level.redType == GL_INT || level.redType == GL_UNSIGNED_INT)
        return format + " holds integers, not colours";
    if (level.redType == GL_NONE)
        return format + " holds no colours";
    // In doubles, so that no position, however far off or not a number, wraps into the texture.
    const double x = std::round(frame.x), y = std::round(frame.y);
    if (!(x >= 0 && y >= 0 && x + width <= level.width && y + height <= level.height)) {
        char text[160];
        std::snprintf(text, sizeof(text), "the region of %ux%u at (%.0f, %.0f) reaches past its level 0 of %dx%d",
                      width, height, x, y, level.width, level.height);
        return text;
    }
    return {};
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
    if (frame.textureName == 0 || !glIsTexture(frame.textureName))
        return false;
    if (frame.target != GL_TEXTURE_2D && frame.target != GL_TEXTURE_RECTANGLE) {
        mProblem = "it is given as " + targetName(frame.target) + ", not as GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE";
        return false;
    }
    const GLenum own = targetOf(frame.textureName, frame.target);
    if (own != frame.target) {
        mProblem = own == GL_NONE ? "it is not a " + targetName(frame.target) + " texture"
                                  : "it is a " + targetName(own) + " texture, not a " + targetName(frame.target) + " one";
        return false;
    }
    mLevel = levelOf(frame);
    mProblem = unreadable(frame, mLevel, width, height);
    if (!mProblem.empty())
        return false;
    if (takenWhole(frame, mLevel, width, height))
        return true;
    // A format no framebuffer can be made of (shared exponent, compressed) cannot be read here.
    SavedState saved(0);
    attachSource(frame);
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    detachSource(frame);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    mProblem = "no framebuffer can be made of it (status " + hex(status) + ")";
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
        const BoundTexture bound(frame.target, frame.textureName);
        glGetTexImage(frame.target, 0, order, GL_UNSIGNED_BYTE, pixels);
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
    saved.setRowLength(0);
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
