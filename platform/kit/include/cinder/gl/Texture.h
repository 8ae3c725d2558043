#pragma once

// 2D textures. By default an image is uploaded bottom-up: its first row becomes the texture's
// last row, so texture row 0 holds the image's bottom row. A texture made from an image keeps
// its storage for the next image of the same size and format once it is released (its own GL
// name is deleted), so a new texture each tick does not get fresh memory each tick. An image
// larger than the GL's largest texture gives a texture with no rows, said once per size on the
// console.

#include "cinder/Cinder.h"
#include "cinder/ImageIo.h"
#include "cinder/gl/platform.h"

#include <memory>
#include <string>

namespace cinder::gl {

class Texture2d;
using Texture2dRef = std::shared_ptr<Texture2d>;
using Texture = Texture2d;
using TextureRef = Texture2dRef;

class Texture2d {
public:
    class Format {
    public:
        Format();

        Format& target(GLenum target) { mTarget = target; return *this; }
        // -1 lets the image choose (or RGBA8 for a texture made from a size).
        Format& internalFormat(GLint internalFormat) { mInternalFormat = internalFormat; return *this; }
        Format& minFilter(GLenum filter) { mMinFilter = filter; mMinFilterSet = true; return *this; }
        Format& magFilter(GLenum filter) { mMagFilter = filter; return *this; }
        Format& wrap(GLenum wrap) { mWrapS = mWrapT = mWrapR = wrap; return *this; }
        Format& wrapS(GLenum wrap) { mWrapS = wrap; return *this; }
        Format& wrapT(GLenum wrap) { mWrapT = wrap; return *this; }
        Format& wrapR(GLenum wrap) { mWrapR = wrap; return *this; }
        // Mipmaps: all levels, regenerated after every upload. Off: one level (base and max level 0).
        Format& mipmap(bool enable = true) { mMipmapping = enable; return *this; }
        // Upload the image's first row as texture row 0.
        Format& loadTopDown(bool topDown = true) { mLoadTopDown = topDown; return *this; }
        // Allocate with glTexStorage2D, once, at the texture's size.
        Format& immutableStorage(bool immutable = true) { mImmutableStorage = immutable; return *this; }

        GLenum getTarget() const { return mTarget; }
        GLint getInternalFormat() const { return mInternalFormat; }
        GLenum getMinFilter() const;
        GLenum getMagFilter() const { return mMagFilter; }
        GLenum getWrapS() const { return mWrapS; }
        GLenum getWrapT() const { return mWrapT; }
        GLenum getWrapR() const { return mWrapR; }
        bool hasMipmapping() const { return mMipmapping; }
        bool getLoadTopDown() const { return mLoadTopDown; }
        bool isImmutableStorage() const { return mImmutableStorage; }

    private:
        GLenum mTarget = GL_TEXTURE_2D;
        GLint mInternalFormat = -1;
        GLenum mMinFilter = GL_LINEAR;
        bool mMinFilterSet = false;
        GLenum mMagFilter = GL_LINEAR;
        GLenum mWrapS = GL_CLAMP_TO_EDGE, mWrapT = GL_CLAMP_TO_EDGE, mWrapR = GL_CLAMP_TO_EDGE;
        bool mMipmapping = false;
        bool mLoadTopDown = false;
        bool mImmutableStorage = false;
    };

    // Raises ImageIoExceptionIllegalColorModel for an image that is neither grey nor RGB(A).
    // 8-bit images are uploaded from RGBA (or grey) rows made in one threaded pass.
    static Texture2dRef create(const ImageSourceRef& image, const Format& format = Format());
    // Storage only, no pixels.
    static Texture2dRef create(int width, int height, const Format& format = Format());

    ~Texture2d();
    Texture2d(const Texture2d&) = delete;
    Texture2d& operator=(const Texture2d&) = delete;

    GLuint getId() const { return mId; }
    GLenum getTarget() const { return mTarget; }
    GLint getInternalFormat() const { return mInternalFormat; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    ivec2 getSize() const { return {mWidth, mHeight}; }
    float getAspectRatio() const { return mHeight ? float(mWidth) / float(mHeight) : 1.0f; }
    bool isTopDown() const { return mTopDown; }

    void bind(GLuint textureUnit = 0) const;

private:
    explicit Texture2d(const Format& format);
    void applyParameters(const Format& format) const;

    GLuint mId = 0;
    GLenum mTarget = GL_TEXTURE_2D;
    GLint mInternalFormat = GL_RGBA8;
    int mWidth = 0;
    int mHeight = 0;
    bool mTopDown = false;
    // A texture made from a picture views a storage kept for reuse after the texture goes.
    GLuint mStorage = 0;
    unsigned long mStorageContext = 0; // serial of the context the storage was made on
    int mLevels = 1;
};

} // namespace cinder::gl
