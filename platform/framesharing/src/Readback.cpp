#include "Readback.h"

#include <cmath>
#include <cstring>

namespace framesharing::detail {

namespace {

GLenum bindingOf(GLenum target)
{
    return target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D;
}

// Saves what the readback changes and puts it back when the scope ends.
class SavedPackState {
public:
    SavedPackState()
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &mAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &mRowLength);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &mPackBuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ~SavedPackState()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, mAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, mRowLength);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(mPackBuffer));
    }
    SavedPackState(const SavedPackState&) = delete;
    SavedPackState& operator=(const SavedPackState&) = delete;

private:
    GLint mAlignment = 4, mRowLength = 0, mPackBuffer = 0;
};

} // namespace

bool Readback::canRead(const Frame& frame) const
{
    return frame.textureName != 0 && glIsTexture(frame.textureName) &&
           (frame.target == GL_TEXTURE_2D || frame.target == GL_TEXTURE_RECTANGLE);
}

void Readback::read(const Frame& frame, uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride)
{
    SavedPackState saved;
    const uint32_t rowBytes = width * 4;
    const bool upright = frame.flipped; // row 0 already the top row
    const bool direct = upright && stride == rowBytes;
    uint8_t* target = pixels;
    if (!direct) {
        mRows.resize(static_cast<size_t>(rowBytes) * height);
        target = mRows.data();
    }

    const long x = std::lround(frame.x), y = std::lround(frame.y);
    const bool whole = x == 0 && y == 0 && width == static_cast<uint32_t>(std::lround(frame.textureWidth)) &&
                       height == static_cast<uint32_t>(std::lround(frame.textureHeight));
    if (whole) {
        GLint previous = 0;
        glGetIntegerv(bindingOf(frame.target), &previous);
        glBindTexture(frame.target, frame.textureName);
        glGetTexImage(frame.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, target);
        glBindTexture(frame.target, static_cast<GLuint>(previous));
    } else {
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        if (!mFramebuffer)
            glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, frame.target, frame.textureName, 0);
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, target);
        else
            std::memset(target, 0, static_cast<size_t>(rowBytes) * height);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, frame.target, 0, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    }

    if (direct)
        return;
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t source = upright ? row : height - 1 - row;
        std::memcpy(pixels + static_cast<size_t>(row) * stride, mRows.data() + static_cast<size_t>(source) * rowBytes,
                    rowBytes);
    }
}

void Readback::release()
{
    if (mFramebuffer) {
        glDeleteFramebuffers(1, &mFramebuffer);
        mFramebuffer = 0;
    }
}

} // namespace framesharing::detail
