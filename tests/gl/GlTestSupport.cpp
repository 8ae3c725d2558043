/*
 * Gives the GL tests one 64 by 64 context, made on first use, plus small readers of GL state:
 * texture level 0 as an OpenCV matrix, single texture parameters, and one pixel of the read
 * framebuffer. Each texture reader binds its texture through a scoped bind, so the caller's
 * binding returns when the call ends.
 */
#include "GlTestSupport.h"

#include "GlContext.h"

#include <GLFW/glfw3.h>

#include <memory>

namespace orvane::test {

GLFWwindow* useGlContext()
{
    // The function-local static is built on the first call and kept for the whole process. Later
    // calls only make it current again, which brings it back after a test switched to another
    // context.
    static auto context = std::make_unique<GlContext>(64, 64);
    glfwMakeContextCurrent(context->window());
    return context->window();
}

namespace {

GLenum formatOf(int channels)
{
    return channels == 1 ? GL_RED : channels == 3 ? GL_RGB : GL_RGBA;
}

GLenum typeOf(int depth)
{
    return depth == CV_8U ? GL_UNSIGNED_BYTE : depth == CV_16U ? GL_UNSIGNED_SHORT : GL_FLOAT;
}

} // namespace

cv::Mat readTexture(const ci::gl::Texture2dRef& texture, int cvType)
{
    cv::Mat out(texture->getHeight(), texture->getWidth(), cvType, cv::Scalar::all(0));
    ci::gl::ScopedTextureBind bind(texture);
    // Alignment 1 gives unpadded rows that match the matrix. For example, a 5-wide CV_8UC3 row is
    // 15 bytes, which alignment 4 would pad to 16. The setting stays in place after return.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A texture with no rows or columns gives an empty matrix, and GL is never asked to write.
    if (!out.empty())
        glGetTexImage(texture->getTarget(), 0, formatOf(CV_MAT_CN(cvType)), typeOf(CV_MAT_DEPTH(cvType)), out.data);
    return out;
}

GLint texParameter(const ci::gl::Texture2dRef& texture, GLenum name)
{
    ci::gl::ScopedTextureBind bind(texture);
    GLint value = 0;
    glGetTexParameteriv(texture->getTarget(), name, &value);
    return value;
}

GLint texLevelParameter(const ci::gl::Texture2dRef& texture, GLenum name)
{
    ci::gl::ScopedTextureBind bind(texture);
    GLint value = 0;
    glGetTexLevelParameteriv(texture->getTarget(), 0, name, &value);
    return value;
}

cv::Vec4b readPixel(int x, int y)
{
    cv::Vec4b pixel;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.val);
    return pixel;
}

} // namespace orvane::test
