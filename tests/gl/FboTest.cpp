/*
 * Checks what gl::Fbo::create builds: size and bounds, the colour texture's format and sampling
 * state, which attachments exist, and multisampling. Other cases cover the default format's 24-bit
 * depth renderbuffer and that releasing the last reference deletes the GL objects. Two incomplete
 * specifications must throw FboExceptionInvalidSpecification. In each case the framebuffer bound
 * before the attempt must still be bound afterwards.
 */
#include "GlTestSupport.h"

#include "cinder/gl/Fbo.h"

#include <gtest/gtest.h>

namespace gl = ci::gl;
using orvane::test::texLevelParameter;
using orvane::test::texParameter;

namespace {

using FboTest = orvane::test::GlTest;

// Binds fbo for the query because attachment parameters are read from the bound framebuffer. The
// scope restores the previous binding on return. -1 shows up if the query wrote nothing.
GLint attachment(const gl::FboRef& fbo, GLenum point, GLenum name)
{
    gl::ScopedFramebuffer bind(fbo);
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, name, &value);
    return value;
}

GLint framebufferBinding(GLenum which)
{
    GLint value = -1;
    glGetIntegerv(which, &value);
    return value;
}

} // namespace

TEST_F(FboTest, OffscreenTargetFormat)
{
    gl::Fbo::Format format;
    format.depthBuffer(false);
    // The colour texture is expected to come out RGBA8 with linear filters, edge clamping and one
    // immutable level.
    format.colorTexture(gl::Fbo::Format::getDefaultColorTextureFormat(true));
    const auto fbo = gl::Fbo::create(1920, 1080, format);

    EXPECT_EQ(fbo->getWidth(), 1920);
    EXPECT_EQ(fbo->getHeight(), 1080);
    EXPECT_EQ(fbo->getSize(), ci::ivec2(1920, 1080));
    EXPECT_EQ(fbo->getBounds(), ci::Area(0, 0, 1920, 1080));
    // Nothing was bound before creation, so binding 0 must be back in place.
    EXPECT_EQ(framebufferBinding(GL_FRAMEBUFFER_BINDING), 0) << "creation restores the binding";

    const auto tex = fbo->getColorTexture();
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->getTarget(), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(tex->getSize(), ci::ivec2(1920, 1080));
    EXPECT_EQ(texLevelParameter(tex, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(texParameter(tex, wrap), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_BASE_LEVEL), 0);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_IMMUTABLE_FORMAT), GL_TRUE);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_IMMUTABLE_LEVELS), 1);
    // A texture the framebuffer renders into is reported as not top-down.
    EXPECT_FALSE(tex->isTopDown());

    EXPECT_EQ(attachment(fbo, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(GLuint(attachment(fbo, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)), tex->getId());
    EXPECT_EQ(attachment(fbo, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_EQ(attachment(fbo, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    // Only attachment 0 holds colour.
    EXPECT_EQ(attachment(fbo, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);

    gl::ScopedFramebuffer bind(fbo);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    // Zero samples: the framebuffer is not multisampled.
    EXPECT_EQ(samples, 0);
}

TEST_F(FboTest, DefaultFormatHasA24BitDepthBuffer)
{
    const gl::Fbo::Format format;
    EXPECT_TRUE(format.hasColorTexture());
    EXPECT_TRUE(format.hasDepthBuffer());
    EXPECT_FALSE(format.hasDepthTexture());
    EXPECT_FALSE(format.hasStencilBuffer());
    EXPECT_EQ(format.getSamples(), 0);

    auto fbo = gl::Fbo::create(32, 16);
    EXPECT_EQ(attachment(fbo, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
    // The depth buffer is a 24-bit renderbuffer, not a texture.
    EXPECT_EQ(attachment(fbo, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE), 24);
    EXPECT_EQ(attachment(fbo, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_EQ(texLevelParameter(fbo->getColorTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);

    GLuint id = fbo->getId();
    // getColorTexture's returned reference is a temporary, so after the next line nothing else
    // holds the texture.
    GLuint texId = fbo->getColorTexture()->getId();
    EXPECT_TRUE(glIsFramebuffer(id));
    // Dropping the last reference must delete both the framebuffer and its colour texture.
    fbo.reset();
    EXPECT_FALSE(glIsFramebuffer(id));
    EXPECT_FALSE(glIsTexture(texId));
}

TEST_F(FboTest, IncompleteFramebufferRaisesInvalidSpecification)
{
    // GL_RGB9_E5 can be sampled but not rendered to, so the framebuffer cannot be complete.
    const gl::Fbo::Format notRenderable = gl::Fbo::Format().colorTexture(
        gl::Fbo::Format::getDefaultColorTextureFormat(true).internalFormat(GL_RGB9_E5));
    const gl::Fbo::Format fine = gl::Fbo::Format().depthBuffer(false);
    struct Case {
        const char* name;
        int width, height;
        gl::Fbo::Format format;
    };
    const Case cases[] = {
        {"colour texture not colour-renderable", 8, 8, notRenderable},
        {"no size", 0, 0, fine},
    };
    // A nonzero outer binding shows that a failed creation restores the binding instead of
    // resetting to 0.
    const auto outer = gl::Fbo::create(4, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gl::ScopedFramebuffer bind(outer);
        EXPECT_THROW(gl::Fbo::create(c.width, c.height, c.format), gl::FboExceptionInvalidSpecification);
        EXPECT_EQ(GLuint(framebufferBinding(GL_DRAW_FRAMEBUFFER_BINDING)), outer->getId());
        EXPECT_EQ(GLuint(framebufferBinding(GL_READ_FRAMEBUFFER_BINDING)), outer->getId());
    }
    // Drains GL errors the failed creations may have left, so later checks do not see them.
    while (glGetError() != GL_NO_ERROR) {
    }
}
