/*
 * Owns one OpenGL buffer object: its name is generated at construction, and it is deleted on
 * destruction only while a context is current. Each upload binds the buffer through a
 * ScopedBuffer, so the caller's binding on that target survives the upload.
 */
#include "cinder/gl/Vbo.h"

#include "cinder/gl/scoped.h"
#include "Current.h"

namespace cinder::gl {

Vbo::Vbo(GLenum target, GLenum usage) : mTarget(target), mUsage(usage)
{
    glGenBuffers(1, &mId);
}

Vbo::~Vbo()
{
    if (mId && detail::contextCurrent())
        glDeleteBuffers(1, &mId);
}

VboRef Vbo::create(GLenum target, size_t sizeBytes, const void* data, GLenum usage)
{
    VboRef vbo(new Vbo(target, usage));
    // A zero size with null data skips the upload, which leaves the buffer with no storage until
    // bufferData is called.
    if (sizeBytes > 0 || data)
        vbo->bufferData(sizeBytes, data, usage);
    return vbo;
}

void Vbo::bind() const
{
    glBindBuffer(mTarget, mId);
}

void Vbo::bufferData(size_t sizeBytes, const void* data, GLenum usage)
{
    ScopedBuffer bind(mTarget, mId);
    glBufferData(mTarget, GLsizeiptr(sizeBytes), data, usage);
    mSize = sizeBytes;
    mUsage = usage;
}

void Vbo::bufferSubData(ptrdiff_t offset, size_t sizeBytes, const void* data)
{
    ScopedBuffer bind(mTarget, mId);
    // Leaves mSize unchanged; offset plus sizeBytes must fit inside the storage set by the last
    // bufferData.
    glBufferSubData(mTarget, GLintptr(offset), GLsizeiptr(sizeBytes), data);
}

} // namespace cinder::gl
