#pragma once

#include <epoxy/gl.h>

namespace framesharing {

// One published frame: which texture, which part of it, and how its rows are ordered.
// flipped clear: texture row 0 is the picture's bottom row (GL's convention);
// flipped set: texture row 0 is the picture's top row.
struct Frame {
    GLuint textureName = 0;
    GLenum target = GL_TEXTURE_2D;
    double x = 0, y = 0, width = 0, height = 0;
    double textureWidth = 0, textureHeight = 0;
    bool flipped = false;
};

} // namespace framesharing
