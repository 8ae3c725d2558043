#include "cinder/gl/Texture.h"

#include "cinder/Trace.h"
#include "cinder/app/Console.h"
#include "cinder/gl/Context.h"
#include "cinder/gl/scoped.h"
#include "Current.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc/hal/hal.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <ostream>
#include <set>
#include <utility>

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

// Whether this GL can hold a texture of the size; says once per size, on the console, when not.
bool fitsLargestTexture(int width, int height)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width <= largest && height <= largest)
        return true;
    static std::mutex mutex;
    static std::set<std::pair<int, int>> told;
    const std::lock_guard<std::mutex> lock(mutex);
    if (told.insert({width, height}).second)
        app::console() << "couldn't make a texture of a " << width << "x" << height
                       << " picture: larger than this GL's largest texture, " << largest << "x" << largest
                       << std::endl;
    return false;
}

// An 8-bit colour picture's rows as the upload takes them fastest: RGBA, bottom-up unless
// top-down. One pass, in row bands on OpenCV's threads.
void stageRows(const cv::Mat& pixels, bool topDown, bool swapRedBlue, cv::Mat& staging)
{
    staging.create(pixels.rows, pixels.cols, CV_8UC4);
    const int rows = pixels.rows;
    const int cols = pixels.cols;
    const int channels = pixels.channels();
    cv::parallel_for_(
        cv::Range(0, rows),
        [&](const cv::Range& band) {
            for (int row = band.start; row < band.end; ++row)
                cv::hal::cvtBGRtoBGR(pixels.ptr(topDown ? row : rows - 1 - row), size_t(cols) * size_t(channels),
                                     staging.ptr(row), size_t(cols) * 4, cols, 1, CV_8U, channels, 4, swapRedBlue);
        },
        std::max(1, cv::getNumThreads()) * 4);
}

// Views of a storage.
bool hasTextureViews()
{
    return epoxy_gl_version() >= 43 || (hasTextureStorage() && epoxy_has_gl_extension("GL_ARB_texture_view"));
}

// The sized formats a texture made from a picture may have its storage kept for.
bool poolable(GLenum target, GLint internalFormat)
{
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE)
        return false;
    switch (internalFormat) {
    case GL_R8: case GL_R16: case GL_R32F:
    case GL_RGB8: case GL_RGB16: case GL_RGB32F:
    case GL_RGBA8: case GL_RGBA16: case GL_RGBA32F:
        return true;
    default:
        return false;
    }
}

// Storage of released picture textures, kept for the next picture of the same size and format.
// A texture made from a picture is a view of a storage: the texture's own GL name goes with it,
// the storage comes back here, and the next tick's texture fills it again instead of the GL
// allocating (and the system mapping) fresh memory every tick. Each storage carries the serial of
// the context it was made on, so a storage left behind by another or a destroyed context is never
// used or deleted on the current one.
class StoragePool {
public:
    struct Storage {
        GLuint name = 0;
        unsigned long context = 0;
        GLenum target = GL_TEXTURE_2D;
        GLint internalFormat = 0;
        int width = 0, height = 0, levels = 0;
    };

    static StoragePool& get()
    {
        static auto* pool = new StoragePool(); // never destroyed: textures may go at exit
        return *pool;
    }

    // A storage of the shape, kept or new; the calling thread's context must be current.
    Storage take(GLenum target, GLint internalFormat, int width, int height, int levels)
    {
        const unsigned long current = Context::getCurrent()->serial();
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            for (auto it = mIdle.begin(); it != mIdle.end(); ++it) {
                if (it->context == current && it->target == target && it->internalFormat == internalFormat &&
                    it->width == width && it->height == height && it->levels == levels) {
                    const Storage found = *it;
                    mIdle.erase(it);
                    return found;
                }
            }
        }
        Storage made{0, current, target, internalFormat, width, height, levels};
        glGenTextures(1, &made.name);
        const ScopedTextureBind bind(target, made.name);
        glTexStorage2D(target, levels, GLenum(internalFormat), width, height);
        return made;
    }

    // Keeps a storage no texture uses any more; a context must be current.
    void give(const Storage& storage)
    {
        const unsigned long current = Context::getCurrent()->serial();
        const std::lock_guard<std::mutex> lock(mMutex);
        mIdle.push_back(storage);
        while (mIdle.size() > kIdle) {
            if (mIdle.front().context == current)
                glDeleteTextures(1, &mIdle.front().name);
            mIdle.pop_front();
        }
    }

private:
    static constexpr size_t kIdle = 2;

    std::mutex mMutex;
    std::deque<Storage> mIdle;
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
    if (!mId || !detail::contextCurrent())
        return;
    glDeleteTextures(1, &mId);
    if (mStorage)
        StoragePool::get().give({mStorage, mStorageContext, mTarget, mInternalFormat, mWidth, mHeight, mLevels});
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
    Upload up = uploadFor(*image);
    int width = image->getWidth();
    int height = image->getHeight();
    if (width > 0 && height > 0 && !fitsLargestTexture(width, height))
        width = height = 0; // no rows, as for a picture that could not be read

    Texture2dRef tex(new Texture2d(format));
    tex->mWidth = width;
    tex->mHeight = height;
    tex->mInternalFormat = format.getInternalFormat() == -1 ? up.internalFormat : format.getInternalFormat();

    // Storage kept from an earlier texture of this shape, seen through this texture's own name.
    const int levels = format.hasMipmapping() ? levelCount(width, height) : 1;
    if (width > 0 && height > 0 && poolable(tex->mTarget, tex->mInternalFormat) && hasTextureViews()) {
        StoragePool::Storage storage = StoragePool::get().take(tex->mTarget, tex->mInternalFormat, width, height, levels);
        glTextureView(tex->mId, tex->mTarget, storage.name, GLenum(tex->mInternalFormat), 0, GLuint(levels), 0, 1);
        tex->mStorage = storage.name;
        tex->mStorageContext = storage.context;
        tex->mLevels = levels;
    }

    ScopedTextureBind bind(tex->mTarget, tex->mId);
    tex->applyParameters(format);
    if (up.format == GL_RED && format.getInternalFormat() == -1 && hasTextureSwizzle()) {
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(tex->mTarget, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }

    // The pixels in place, as a matrix header; rows reordered (bottom-up) into a reused buffer.
    const void* data = nullptr;
    thread_local cv::Mat staging;
    if (width > 0 && height > 0) {
        const cv::Mat pixels(height, width, up.cvType, const_cast<uint8_t*>(image->getData()), image->getRowBytes());
        if (up.type == GL_UNSIGNED_BYTE && up.format != GL_RED) {
            stageRows(pixels, format.getLoadTopDown(), up.format == GL_BGR || up.format == GL_BGRA, staging);
            up.format = GL_RGBA;
            data = staging.data;
        } else if (!format.getLoadTopDown()) {
            cv::flip(pixels, staging, 0);
            data = staging.data;
        } else if (!pixels.isContinuous()) {
            pixels.copyTo(staging);
            data = staging.data;
        } else {
            data = pixels.data;
        }
    }

    {
        ScopedTightUnpack unpack;
        if (tex->mStorage)
            glTexSubImage2D(tex->mTarget, 0, 0, 0, width, height, up.format, up.type, data);
        else
            glTexImage2D(tex->mTarget, 0, tex->mInternalFormat, width, height, 0, up.format, up.type, data);
    }
    if (format.hasMipmapping() && width > 0 && height > 0)
        glGenerateMipmap(tex->mTarget);
    return tex;
}

} // namespace cinder::gl
