// The sphere road of the viewer: the sphere mesh source through the batch builder with the stock
// texture program, drawn through a perspective camera into an offscreen target without depth.

#include "GlTestSupport.h"

#include "cinder/Camera.h"
#include "cinder/ImageSourceCvMat.h"
#include "cinder/gl/gl.h"
#include "geom/Sphere.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gl = ci::gl;
namespace geom = ci::geom;

namespace {

using SphereBatchTest = orvane::test::GlTest;

// Passes every question on to a source and notes it.
class Recorder : public geom::Source {
public:
    explicit Recorder(const geom::Source& inner) : mInner(inner) {}
    mutable std::vector<std::string> log;

    size_t getNumVertices() const override { return note("getNumVertices"), mInner.getNumVertices(); }
    size_t getNumIndices() const override { return note("getNumIndices"), mInner.getNumIndices(); }
    geom::Primitive getPrimitive() const override { return note("getPrimitive"), mInner.getPrimitive(); }
    uint8_t getAttribDims(geom::Attrib a) const override
    {
        return note("getAttribDims " + std::to_string(int(a))), mInner.getAttribDims(a);
    }
    geom::AttribSet getAvailableAttribs() const override
    {
        return note("getAvailableAttribs"), mInner.getAvailableAttribs();
    }
    void loadInto(geom::Target* target, const geom::AttribSet& requested) const override
    {
        std::string set;
        for (auto a : requested)
            set += " " + std::to_string(int(a));
        note("loadInto" + set);
        mInner.loadInto(target, requested);
    }
    Source* clone() const override { return nullptr; }

private:
    void note(const std::string& s) const { log.push_back(s); }
    const geom::Source& mInner;
};

} // namespace

TEST_F(SphereBatchTest, BatchOfTheViewersSphere)
{
    geom::Sphere sphere;
    sphere.setSphereRadius(32.0f);
    sphere.setRequestedSegments(64);
    Recorder recorder(sphere);
    const auto batch = gl::Batch::create(recorder, gl::getStockShader(gl::ShaderDef().texture()));

    const std::string pos = std::to_string(int(geom::POSITION)), uv = std::to_string(int(geom::TEX_COORD_0));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"getAttribDims " + pos, "getAttribDims " + uv,
                                                      "getAttribDims " + pos, "getAttribDims " + uv,
                                                      "getNumVertices", "getPrimitive",
                                                      "loadInto " + pos + " " + uv}));
    const auto& mesh = batch->getVboMesh();
    EXPECT_EQ(mesh->getNumVertices(), 2145u);
    EXPECT_EQ(mesh->getNumIndices(), 12288u);
    EXPECT_EQ(mesh->getIndexDataType(), GLenum(GL_UNSIGNED_INT));
    EXPECT_EQ(mesh->getGlPrimitive(), GLenum(GL_TRIANGLES));
    EXPECT_EQ(mesh->getStride(), 5 * sizeof(float));
}

TEST_F(SphereBatchTest, SeenFromInsideThePictureIsUprightAndMirrored)
{
    // Four column bands A B C D (u 0-0.25, ..., 0.75-1) in a top and a bottom half: eight colours.
    cv::Mat picture(20, 40, CV_8UC3);
    const cv::Vec3b top[4] = {{0, 0, 200}, {0, 200, 0}, {200, 0, 0}, {0, 200, 200}};
    const cv::Vec3b bottom[4] = {{200, 0, 200}, {200, 200, 0}, {100, 100, 100}, {255, 255, 255}};
    // The half picked as a pointer: GCC 12 with -fsanitize=undefined miscompiles an index into
    // (cond ? array : array) that holds a division, reading the second array's last element.
    for (int r = 0; r < 20; ++r) {
        const cv::Vec3b* half = r < 10 ? top : bottom;
        for (int c = 0; c < 40; ++c)
            picture.at<cv::Vec3b>(r, c) = half[c / 10];
    }
    const auto tex = gl::Texture2d::create(ci::fromOcv(picture));

    geom::Sphere sphere;
    sphere.setSphereRadius(32.0f);
    sphere.setRequestedSegments(64);
    const auto batch = gl::Batch::create(sphere, gl::getStockShader(gl::ShaderDef().texture()));
    const auto fbo = gl::Fbo::create(64, 64, gl::Fbo::Format().depthBuffer(false));

    // From the centre towards +x (u = 0.25, between bands A and B), up +y: screen right is +z.
    ci::CameraPersp camera;
    camera.setPerspective(90.0f, 1.0f, 1.0f, 1000.0f);
    camera.lookAt(ci::vec3(0.0f), ci::vec3(1.0f, 0.0f, 0.0f));
    {
        gl::ScopedFramebuffer bind(fbo);
        gl::clear(ci::ColorA(0, 0, 0, 1));
        gl::ScopedViewport view(fbo->getSize());
        gl::ScopedMatrices matrices;
        gl::setMatrices(camera);
        gl::ScopedTextureBind texBind(tex);
        batch->draw();

        auto rgba = [](const cv::Vec3b& bgr) { return cv::Vec4b(bgr[2], bgr[1], bgr[0], 255); };
        EXPECT_EQ(orvane::test::readPixel(50, 50), rgba(top[0])) << "upper right: top half, band A (mirrored)";
        EXPECT_EQ(orvane::test::readPixel(13, 50), rgba(top[1])) << "upper left: top half, band B";
        EXPECT_EQ(orvane::test::readPixel(50, 13), rgba(bottom[0])) << "lower right: bottom half, band A";
        EXPECT_EQ(orvane::test::readPixel(13, 13), rgba(bottom[1])) << "lower left: bottom half, band B";
    }
}
