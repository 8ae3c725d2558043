#include "cinder/gl/Texture.h"

#include "cinder/Trace.h"

#include "cinder/gl/scoped.h"
#include "Current.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace cinder::gl {

namespace {

bool hasTextureStorage()
{
    return epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
}

bool hasTextureSwizzle()
{
    return epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_texture_swizzle");
}

// Pixel format and type that go with an internal format for an allocation without pixels.
void allocationFormat(GLint internalFormat, GLenum* format, GLenum* type)
{
    *type = GL_UNSIGNED_BYTE;
    switch (internalFormat) {
    case GL_R8: case GL_R16: case GL_RED: *format = GL_RED; break;
    case GL_R16F: case GL_R32F: *format = GL_RED; *type = GL_FLOAT; break;
    case GL_RG8: case GL_RG16: case GL_RG: *format = GL_RG; break;
    case GL_RG16F: case GL_RG32F: *format = GL_RG; *type = GL_FLOAT; break;
    case GL_RGB8: case GL_RGB16: case GL_SRGB8: case GL_RGB: *format = GL_RGB; break;
    case GL_RGB16F: case GL_RGB32F: case GL_R11F_G11F_B10F: case GL_RGB9_E5: *format = GL_RGB; *type = GL_FLOAT; break;
    case GL_RGBA16F: case GL_RGBA32F: *format = GL_RGBA; *type = GL_FLOAT; break;
    case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32F:
        *format = GL_DEPTH_COMPONENT; *type = GL_FLOAT; break;
    default: *format = GL_RGBA; break;
    }
}

// Internal format, pixel format and type of an image's upload.
struct Upload {
    GLint internalFormat;
    GLenum format;
    GLenum type;
    int cvType;
};

Upload uploadFor(const ImageSource& image)
{
    int channels = image.getChannelCount();
    const bool grey = image.getColorModel() == ImageSource::ColorModel::GRAY && channels == 1;
    const bool rgb = image.getColorModel() == ImageSource::ColorModel::RGB && (channels == 3 || channels == 4);
    if (!grey && !rgb)
        throw ImageIoExceptionIllegalColorModel("Unsupported color model for gl::Texture construction.");

    Upload up{};
    const auto order = image.getChannelOrder();
    if (grey)
        up.format = GL_RED;
    else if (channels == 3)
        up.format = order == ImageSource::ChannelOrder::BGR ? GL_BGR : GL_RGB;
    else
        up.format = order == ImageSource::ChannelOrder::BGRA ? GL_BGRA : GL_RGBA;

    static const GLint formats[3][3] = {
        {GL_R8, GL_R16, GL_R32F}, {GL_RGB8, GL_RGB16, GL_RGB32F}, {GL_RGBA8, GL_RGBA16, GL_RGBA32F}};
    const int row = grey ? 0 : (channels == 3 ? 1 : 2);
    int depth = 0;
    switch (image.getDataType()) {
    case ImageSource::DataType::UINT8: depth = 0; up.type = GL_UNSIGNED_BYTE; break;
    case ImageSource::DataType::UINT16: depth = 1; up.type = GL_UNSIGNED_SHORT; break;
    case ImageSource::DataType::FLOAT32: depth = 2; up.type = GL_FLOAT; break;
    }
    static const int cvDepths[3] = {CV_8U, CV_16U, CV_32F};
    up.internalFormat = formats[row][depth];
    up.cvType = CV_MAKETYPE(cvDepths[depth], channels);
    return up;
}

// Sets the unpack state for tightly packed rows; restores it afterwards.
class ScopedTightUnpack {
public:
    ScopedTightUnpack()
    {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &mAlignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &mRowLength);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &mUnpackBuffer);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (mUnpackBuffer)
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    ~ScopedTightUnpack()
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, mAlignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, mRowLength);
        if (mUnpackBuffer)
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(mUnpackBuffer));
    }
    ScopedTightUnpack(const ScopedTightUnpack&) = delete;
    ScopedTightUnpack& operator=(const ScopedTightUnpack&) = delete;

private:
    GLint mAlignment = 4;
    GLint mRowLength = 0;
    GLint mUnpackBuffer = 0;
};

int levelCount(int width, int height)
{
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

} // namespace

Texture2d::Format::Format() = default;

GLenum Texture2d::Format::getMinFilter() const
{
    if (mMinFilterSet)
        return mMinFilter;
    return mMipmapping ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}

Texture2d::Texture2d(const Format& format) : mTarget(format.getTarget()), mTopDown(format.getLoadTopDown())
{
    glGenTextures(1, &mId);
}

Texture2d::~Texture2d()
{
    if (mId && detail::contextCurrent())
        glDeleteTextures(1, &mId);
}

void Texture2d::bind(GLuint textureUnit) const
{
    glActiveTexture(GL_TEXTURE0 + textureUnit);
    glBindTexture(mTarget, mId);
}

void Texture2d::applyParameters(const Format& format) const
{
    glTexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, GLint(format.getMinFilter()));
    glTexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, GLint(format.getMagFilter()));
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_S, GLint(format.getWrapS()));
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_T, GLint(format.getWrapT()));
    if (mTarget != GL_TEXTURE_RECTANGLE)
        glTexParameteri(mTarget, GL_TEXTURE_WRAP_R, GLint(format.getWrapR()));
    glTexParameteri(mTarget, GL_TEXTURE_BASE_LEVEL, 0);
    if (!format.hasMipmapping())
        glTexParameteri(mTarget, GL_TEXTURE_MAX_LEVEL, 0);
}

Texture2dRef Texture2d::create(int width, int height, const Format& format)
{
    Texture2dRef tex(new Texture2d(format));
    tex->mWidth = width;
    tex->mHeight = height;
    tex->mInternalFormat = format.getInternalFormat() == -1 ? GL_RGBA8 : format.getInternalFormat();
    ScopedTextureBind bind(tex->mTarget, tex->mId);
    tex->applyParameters(format);
    const int levels = format.hasMipmapping() ? levelCount(width, height) : 1;
    if (format.isImmutableStorage() && hasTextureStorage() && width > 0 && height > 0) {
        glTexStorage2D(tex->mTarget, levels, GLenum(tex->mInternalFormat), width, height);
    } else {
        GLenum dataFormat, dataType;
        allocationFormat(tex->mInternalFormat, &dataFormat, &dataType);
        glTexImage2D(tex->mTarget, 0, tex->mInternalFormat, width, height, 0, dataFormat, dataType, nullptr);
        if (format.hasMipmapping() && width > 0 && height > 0)
            glGenerateMipmap(tex->mTarget);
    }
    return tex;
}

Texture2dRef Texture2d::create(const ImageSourceRef& image, const Format& format)
{
    const trace::Span span("texture");
    const Upload up = uploadFor(*image);
    const int width = image->getWidth();
    const int height = image->getHeight();

    Texture2dRef tex(new Texture2d(format));
    tex->mWidth = width;
    tex->mHeight = height;
    tex->mInternalFormat = format.getInternalFormat() == -1 ? up.internalFormat : format.getInternalFormat();

    ScopedTextureBind bind(tex->mTarget, tex->mId);
    tex->applyParameters(format);
    if (up.format == GL_RED && format.getInternalFormat() == -1 && hasTextureSwizzle()) {
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(tex->mTarget, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }

    // The pixels in place, as a matrix header; rows reordered (bottom-up) into a reused buffer.
    const cv::Mat pixels(height, width, up.cvType, const_cast<uint8_t*>(image->getData()),
                         height > 0 ? image->getRowBytes() : size_t(cv::Mat::AUTO_STEP));
    thread_local cv::Mat staging;
    const cv::Mat* upload = &pixels;
    if (width > 0 && height > 0) {
        if (!format.getLoadTopDown()) {
            cv::flip(pixels, staging, 0);
            upload = &staging;
        } else if (!pixels.isContinuous()) {
            pixels.copyTo(staging);
            upload = &staging;
        }
    }

    {
        ScopedTightUnpack unpack;
        glTexImage2D(tex->mTarget, 0, tex->mInternalFormat, width, height, 0, up.format, up.type,
                     width > 0 && height > 0 ? upload->data : nullptr);
    }
    if (format.hasMipmapping() && width > 0 && height > 0)
        glGenerateMipmap(tex->mTarget);
    return tex;
}

} // namespace cinder::gl
