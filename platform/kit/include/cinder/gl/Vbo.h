/*
 * Wraps one GL buffer object together with its target and its usage hint. create makes the buffer
 * and can fill it. bind attaches it to its target, bufferData replaces the whole store, and
 * bufferSubData writes a byte range inside it.
 */
#pragma once

// GL buffer objects.

#include "cinder/gl/platform.h"

#include <cstddef>
#include <memory>

namespace cinder::gl {

class Vbo;
using VboRef = std::shared_ptr<Vbo>;

class Vbo {
public:
    static VboRef create(GLenum target, size_t sizeBytes = 0, const void* data = nullptr, GLenum usage = GL_STATIC_DRAW);

    ~Vbo();
    Vbo(const Vbo&) = delete;
    Vbo& operator=(const Vbo&) = delete;

    GLuint getId() const { return mId; }
    GLenum getTarget() const { return mTarget; }
    GLenum getUsage() const { return mUsage; }
    size_t getSize() const { return mSize; }

    void bind() const;
    // Replaces the whole store (the previous binding of the target is restored).
    void bufferData(size_t sizeBytes, const void* data, GLenum usage);
    void bufferSubData(ptrdiff_t offset, size_t sizeBytes, const void* data);

private:
    Vbo(GLenum target, GLenum usage);

    GLuint mId = 0;
    GLenum mTarget;
    GLenum mUsage;
    // The byte size reported by getSize; it starts at 0.
    size_t mSize = 0;
};

} // namespace cinder::gl
