/*
 * Tests guards that save GL and matrix state when made and put it back when destroyed, plus the
 * matrix stack, window and camera projections, clearing, and the wrapper's per-context state. Each
 * test runs on the shared context through the GlTest fixture, which also requires that no GL error
 * is pending at the end. The table-driven test runs every guard through the same sequence: set a
 * distinctive state, read it, enter the guard, read inside, leave normally, read, leave by an
 * exception, read again. The last two tests make extra contexts and must make the shared one
 * current again before they end.
 */
#include "GlTestSupport.h"

#include "cinder/Camera.h"
#include "cinder/gl/gl.h"

#include "GlContext.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace gl = ci::gl;

namespace {

using ScopedTest = orvane::test::GlTest;

GLint integer(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

std::vector<float> matrices()
{
    std::vector<float> out;
    // Model, view and projection are flattened in that order, column by column, into 48 floats, so
    // two states compare with one vector equality.
    for (const ci::mat4& m : {gl::getModelMatrix(), gl::getViewMatrix(), gl::getProjectionMatrix()})
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out.push_back(m[c][r]);
    return out;
}

} // namespace

// Every guard: the state it covers before, inside and after its scope, left normally and by an exception.
TEST_F(ScopedTest, EveryGuardRestoresWhatItSaved)
{
    const auto fboA = gl::Fbo::create(8, 8);
    const auto fboB = gl::Fbo::create(8, 8);
    const auto fbo = gl::Fbo::create(16, 16);
    const auto texA = gl::Texture2d::create(2, 2);
    const auto tex = gl::Texture2d::create(2, 2);

    // Integer state is converted to floats so every case's read returns the same vector type.
    auto toFloats = [](std::initializer_list<GLint> v) { return std::vector<float>(v.begin(), v.end()); };
    // Reads the 2D binding of another unit and then restores the active unit. This matters because
    // some cases also compare the active unit itself.
    auto boundOnUnit = [&](GLenum unit) {
        const GLint active = integer(GL_ACTIVE_TEXTURE);
        glActiveTexture(unit);
        const GLint bound = integer(GL_TEXTURE_BINDING_2D);
        glActiveTexture(GLenum(active));
        return bound;
    };

    struct Case {
        const char* name;
        std::function<void()> before;         // sets a distinctive state
        std::function<std::vector<float>()> read;
        std::function<void(const std::function<void()>&)> scope; // makes the guard, then runs the body
    };
    // Each before state must differ from what its guard sets inside, or the "changed nothing"
    // check fails.
    const std::vector<Case> cases = {
        {"ScopedFramebuffer, both bindings",
         [&] {
             glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fboA->getId());
             glBindFramebuffer(GL_READ_FRAMEBUFFER, fboB->getId());
         },
         [&] { return toFloats({integer(GL_DRAW_FRAMEBUFFER_BINDING), integer(GL_READ_FRAMEBUFFER_BINDING)}); },
         [&](const std::function<void()>& body) {
             // With no target given, fbo is bound to both the draw and the read target, so both
             // values read inside differ from fboA and fboB.
             gl::ScopedFramebuffer guard(fbo);
             body();
         }},
        {"ScopedFramebuffer, draw binding only",
         [&] {
             glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fboA->getId());
             glBindFramebuffer(GL_READ_FRAMEBUFFER, fboB->getId());
         },
         [&] { return toFloats({integer(GL_DRAW_FRAMEBUFFER_BINDING), integer(GL_READ_FRAMEBUFFER_BINDING)}); },
         [&](const std::function<void()>& body) {
             // Here only the draw binding moves to fbo. The read binding stays fboB inside, and
             // both must still come back afterwards.
             gl::ScopedFramebuffer guard(fbo, GL_DRAW_FRAMEBUFFER);
             body();
         }},
        {"ScopedViewport",
         [&] { glViewport(1, 2, 30, 40); },
         [&] {
             const auto v = gl::getViewport();
             return std::vector<float>{float(v.first.x), float(v.first.y), float(v.second.x), float(v.second.y)};
         },
         [&](const std::function<void()>& body) {
             // A 16 by 16 viewport at the origin differs from the 1, 2, 30, 40 set before.
             gl::ScopedViewport guard(fbo->getSize());
             body();
         }},
        {"ScopedColor",
         [&] { gl::color(0.1f, 0.2f, 0.3f, 0.4f); },
         [&] {
             const auto c = gl::context()->getCurrentColor();
             return std::vector<float>{c.r, c.g, c.b, c.a};
         },
         [&](const std::function<void()>& body) {
             gl::ScopedColor guard(ci::ColorA(1, 1, 1, 1));
             body();
         }},
        {"ScopedTextureBind on the active unit",
         [&] {
             // Unit 2 stays active, so a guard with no unit given works on unit 2. Unit 0 serves
             // as a control that must not change.
             glActiveTexture(GL_TEXTURE2);
             glBindTexture(GL_TEXTURE_2D, texA->getId());
         },
         [&] { return toFloats({integer(GL_ACTIVE_TEXTURE), boundOnUnit(GL_TEXTURE2), boundOnUnit(GL_TEXTURE0)}); },
         [&](const std::function<void()>& body) {
             gl::ScopedTextureBind guard(tex);
             body();
         }},
        {"ScopedTextureBind on a given unit",
         [&] {
             // Unit 0 holds texA while unit 3 is active. The guard given unit 0 has to switch
             // units to bind, and on leaving must restore both texA on unit 0 and unit 3 as the
             // active unit.
             glActiveTexture(GL_TEXTURE0);
             glBindTexture(GL_TEXTURE_2D, texA->getId());
             glActiveTexture(GL_TEXTURE3);
         },
         [&] { return toFloats({integer(GL_ACTIVE_TEXTURE), boundOnUnit(GL_TEXTURE0), boundOnUnit(GL_TEXTURE3)}); },
         [&](const std::function<void()>& body) {
             gl::ScopedTextureBind guard(tex, 0);
             body();
         }},
        {"ScopedMatrices",
         [&] {
             gl::setModelMatrix(glm::translate(ci::mat4(1.0f), ci::vec3(1, 2, 3)));
             gl::setViewMatrix(glm::scale(ci::mat4(1.0f), ci::vec3(2, 2, 2)));
             gl::setProjectionMatrix(glm::perspective(1.0f, 1.5f, 0.5f, 50.0f));
         },
         matrices,
         [&](const std::function<void()>& body) {
             // The guard is made before setMatricesWindow, so the window matrices set inside are
             // undone on leaving.
             gl::ScopedMatrices guard;
             gl::setMatricesWindow(640, 480);
             body();
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const auto saved = c.read();
        std::vector<float> inside;
        // The body only records state, so any difference from saved comes from the guard alone.
        c.scope([&] { inside = c.read(); });
        EXPECT_NE(inside, saved) << "the guard changed nothing";
        EXPECT_EQ(c.read(), saved) << "left normally";

        // The throwing body shows the restore runs in the guard's destructor while the exception
        // unwinds.
        EXPECT_THROW(c.scope([] { throw std::runtime_error("leaves the scope"); }), std::runtime_error);
        EXPECT_EQ(c.read(), saved) << "left by an exception";
    }

    // Clears the bindings the cases left behind, so later tests start on the default framebuffer
    // with unit 0 active and nothing bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(ScopedTest, MatrixStacksPushPopAndWindowProjection)
{
    const auto start = matrices();
    gl::pushMatrices();
    gl::setMatricesWindow(960, 540);
    EXPECT_EQ(gl::getModelMatrix(), ci::mat4(1.0f));
    EXPECT_EQ(gl::getViewMatrix(), ci::mat4(1.0f));
    const ci::mat4 mvp = gl::getModelViewProjection();
    // With the top-left origin, pixel (0, 0) maps to clip (-1, +1) and (960, 540) maps to (+1,
    // -1), so y grows downwards.
    const ci::vec4 topLeft = mvp * ci::vec4(0, 0, 0, 1);
    const ci::vec4 bottomRight = mvp * ci::vec4(960, 540, 0, 1);
    EXPECT_NEAR(topLeft.x, -1.0f, 1e-6f);
    EXPECT_NEAR(topLeft.y, 1.0f, 1e-6f);
    EXPECT_NEAR(bottomRight.x, 1.0f, 1e-6f);
    EXPECT_NEAR(bottomRight.y, -1.0f, 1e-6f);

    // With false the origin moves to the bottom: (0, 0) now maps to clip y -1.
    gl::setMatricesWindow(960, 540, false);
    EXPECT_NEAR((gl::getProjectionMatrix() * ci::vec4(0, 0, 0, 1)).y, -1.0f, 1e-6f);

    gl::setModelMatrix(glm::translate(ci::mat4(1.0f), ci::vec3(5, 0, 0)));
    gl::setViewMatrix(glm::scale(ci::mat4(1.0f), ci::vec3(2, 2, 2)));
    // The combined matrix is projection times view times model, in that order.
    EXPECT_EQ(gl::getModelViewProjection(), gl::getProjectionMatrix() * gl::getViewMatrix() * gl::getModelMatrix());
    gl::popMatrices();
    EXPECT_EQ(matrices(), start);
    // Only the base level remains on the stack, so this pop throws logic_error and leaves the
    // matrices untouched.
    EXPECT_THROW(gl::popMatrices(), std::logic_error) << "a pop without a push";
    EXPECT_EQ(matrices(), start);
}

TEST_F(ScopedTest, SetMatricesTakesTheCamerasViewAndProjection)
{
    // Undoes the camera's matrices when the test ends.
    gl::ScopedMatrices guard;
    gl::setModelMatrix(glm::translate(ci::mat4(1.0f), ci::vec3(1, 2, 3)));
    ci::CameraPersp camera;
    camera.setPerspective(83.26708f, 1920.0f / 1080.0f, 1.0f, 1000.0f);
    camera.lookAt(ci::vec3(0));
    gl::setMatrices(camera);
    // setMatrices resets the model matrix to identity, dropping the translation above, so the MVP
    // becomes projection times view.
    EXPECT_EQ(gl::getModelMatrix(), ci::mat4(1.0f));
    EXPECT_EQ(gl::getViewMatrix(), camera.getViewMatrix());
    EXPECT_EQ(gl::getProjectionMatrix(), camera.getProjectionMatrix());
    EXPECT_NE(gl::getViewMatrix(), ci::mat4(1.0f));
    EXPECT_EQ(gl::getModelViewProjection(), camera.getProjectionMatrix() * camera.getViewMatrix());
}

TEST_F(ScopedTest, ClearWritesDepthAndRestoresDepthMask)
{
    const auto fbo = gl::Fbo::create(4, 4);
    gl::ScopedFramebuffer bind(fbo);
    // The 1 by 1 viewport does not cover pixel (3, 3), which is read below.
    gl::ScopedViewport view(ci::ivec2(1, 1)); // the clear covers the whole target regardless
    // Depth is cleared to 0.25 and writing is then switched off. A reading of 1.0 after gl::clear
    // therefore shows it wrote depth despite the mask, and the GL_DEPTH_WRITEMASK check shows it
    // put the mask back.
    glDepthMask(GL_TRUE);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glDepthMask(GL_FALSE);

    gl::clear(ci::ColorA(0.0f, 1.0f, 0.0f, 1.0f));
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    float depth = 0;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    EXPECT_EQ(orvane::test::readPixel(3, 3), cv::Vec4b(0, 255, 0, 255));
    // Restores the default depth mask for later tests.
    glDepthMask(GL_TRUE);

    gl::enableDepthRead();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    gl::disableDepthRead();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(ScopedTest, StateAndStockProgramsArePerContext)
{
    GLFWwindow* first = orvane::test::useGlContext();
    gl::color(0.25f, 0.5f, 0.75f, 1.0f);
    const auto firstProg = gl::getStockShader(gl::ShaderDef().texture());
    {
        // From here the new context is current, as the check on glfwGetCurrentContext below
        // expects, so the wrapper calls act on it.
        orvane::test::GlContext second;
        EXPECT_EQ(gl::context()->getCurrentColor(), ci::ColorA(1, 1, 1, 1)) << "a new context starts white";
        const auto secondProg = gl::getStockShader(gl::ShaderDef().texture());
        // The stock program asked for in a new context is a separate program, not the first
        // context's.
        EXPECT_NE(secondProg, firstProg);
        EXPECT_TRUE(glIsProgram(secondProg->getHandle()));
        // Drops the wrapper's state for this window while it is still current. The next check
        // shows the release does not change which context is current.
        gl::Context::release(second.window());
        EXPECT_EQ(glfwGetCurrentContext(), second.window()) << "release keeps the current context";
    }
    // Back on the shared context, the colour and stock program set before must have survived the
    // second context.
    glfwMakeContextCurrent(first);
    EXPECT_EQ(gl::context()->getCurrentColor(), ci::ColorA(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(gl::getStockShader(gl::ShaderDef().texture()), firstProg);
    // Restores white for later tests on the shared context.
    gl::color(1, 1, 1, 1);
}

TEST_F(ScopedTest, NewWindowAtADestroyedWindowsAddressStartsAfresh)
{
    GLFWwindow* first = orvane::test::useGlContext();
    GLFWwindow* address = nullptr;
    {
        orvane::test::GlContext gone; // destroyed like any window
        address = gone.window();
        // State set here belongs to a window that is about to be destroyed.
        gl::color(0.5f, 0.5f, 0.5f, 1.0f);
        gl::getStockShader(gl::ShaderDef().texture());
    }
    {
        orvane::test::GlContext next;
        // Whether the address is reused depends on the allocator, so a miss is only noted. The
        // fresh-state checks below run either way.
        if (next.window() != address)
            std::cout << "note: the new window did not reuse the old address\n";
        // White, not the grey set on the destroyed window, even if the address is the same.
        EXPECT_EQ(gl::context()->getCurrentColor(), ci::ColorA(1, 1, 1, 1));
        const auto prog = gl::getStockShader(gl::ShaderDef().texture());
        EXPECT_TRUE(glIsProgram(prog->getHandle())) << "a program of this context, not of the destroyed one";
        gl::Context::release(next.window());
    }
    // Later tests expect the shared context to be current.
    glfwMakeContextCurrent(first);
}
