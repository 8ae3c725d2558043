/*
 * Drives gl::Batch and stock shaders inside the GlTest fixture's context. RecordingQuad logs every
 * question a batch asks of its geom::Source, so one test can pin down the order and the VboMesh
 * layout built from the answers. Other tests check stock-shader caching and attribute locations,
 * and that GLSL compile and link errors come as separate exceptions. The rest draw into a 64 by 64
 * Fbo and read pixels back with readPixel, whose bottom-left origin means row 59 lies near the
 * top.
 */
#include "GlTestSupport.h"

#include "cinder/ImageSourceCvMat.h"
#include "cinder/gl/gl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gl = ci::gl;
namespace geom = ci::geom;
using orvane::test::readPixel;

namespace {

using BatchTest = orvane::test::GlTest;

// Labels attributes in the logs; any attribute not listed appears by its number.
std::string name(geom::Attrib a)
{
    switch (a) {
    case geom::POSITION: return "POSITION";
    case geom::COLOR: return "COLOR";
    case geom::TEX_COORD_0: return "TEX_COORD_0";
    case geom::NORMAL: return "NORMAL";
    default: return "attrib " + std::to_string(int(a));
    }
}

// A quad over clip space (-1..1), t = 0 along its bottom edge, as two indexed triangles. It has
// positions, texture coordinates and normals, no colours, and records every question it is asked.
class RecordingQuad : public geom::Source {
public:
    // Mutable because every geom::Source query is const.
    mutable std::vector<std::string> log;
    mutable std::vector<std::string> targetDims; // what the target said it keeps, during loadInto

    // The comma operator logs the call, then yields the value.
    size_t getNumVertices() const override { return record("getNumVertices"), 4; }
    size_t getNumIndices() const override { return record("getNumIndices"), 6; }
    geom::Primitive getPrimitive() const override { return record("getPrimitive"), geom::TRIANGLES; }
    uint8_t getAttribDims(geom::Attrib attr) const override
    {
        record("getAttribDims " + name(attr));
        // Zero dimensions marks COLOR and every other attribute as absent.
        return attr == geom::POSITION ? 3 : attr == geom::TEX_COORD_0 ? 2 : attr == geom::NORMAL ? 3 : 0;
    }
    geom::AttribSet getAvailableAttribs() const override
    {
        record("getAvailableAttribs");
        return {geom::POSITION, geom::TEX_COORD_0, geom::NORMAL};
    }
    void loadInto(geom::Target* target, const geom::AttribSet& requested) const override
    {
        std::string set;
        for (auto a : requested)
            set += (set.empty() ? "" : ",") + name(a);
        record("loadInto " + set);
        // Records what the target claims to keep before any data is copied, so the test can
        // compare it with the requested set.
        for (auto a : {geom::POSITION, geom::TEX_COORD_0, geom::NORMAL, geom::COLOR})
            targetDims.push_back(name(a) + "=" + std::to_string(target->getAttribDims(a)));
        static const float positions[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        static const float texCoords[] = {0, 0, 1, 0, 1, 1, 0, 1};
        // Filled with 9s and copied even though not requested. The target reports NORMAL=0 and the
        // stride check allows five floats, so these are expected never to reach the mesh.
        static const float normals[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        // Triangle (0, 1, 2) covers the bottom-right half below the diagonal; (2, 3, 0) covers the
        // top-left half.
        static const uint32_t indices[] = {0, 1, 2, 2, 3, 0};
        target->copyAttrib(geom::POSITION, 3, 0, positions, 4);
        target->copyAttrib(geom::NORMAL, 3, 0, normals, 4);
        target->copyAttrib(geom::TEX_COORD_0, 2, 0, texCoords, 4);
        target->copyIndices(geom::TRIANGLES, indices, 6, 4);
    }
    // Returns a fresh quad with empty logs.
    Source* clone() const override { return new RecordingQuad(); }

private:
    void record(const std::string& s) const { log.push_back(s); }
};

// 2 by 2 picture (BGR): top-left red, top-right green, bottom-left blue, bottom-right white.
gl::Texture2dRef quadrantTexture()
{
    // OpenCV stores BGR, so {0, 0, 255} is red. Row 0 is the picture's top row.
    cv::Mat picture(2, 2, CV_8UC3);
    picture.at<cv::Vec3b>(0, 0) = {0, 0, 255};
    picture.at<cv::Vec3b>(0, 1) = {0, 255, 0};
    picture.at<cv::Vec3b>(1, 0) = {255, 0, 0};
    picture.at<cv::Vec3b>(1, 1) = {255, 255, 255};
    return gl::Texture2d::create(ci::fromOcv(picture));
}

// Channels in readPixel's order R, G, B, A.
const cv::Vec4b kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kWhite(255, 255, 255, 255),
    kBlack(0, 0, 0, 255);

} // namespace

TEST_F(BatchTest, BuilderAsksTheSourceInOrder)
{
    const auto prog = gl::getStockShader(gl::ShaderDef().texture());
    struct Case {
        const char* name;
        gl::Batch::AttributeMapping mapping;
        std::vector<std::string> expected;
    };
    // After the shader's dimension queries come vertex count, primitive and one loadInto of the
    // two shader attributes. getNumIndices and getAvailableAttribs never appear; the six indices
    // arrive through copyIndices.
    const std::vector<std::string> mesh = {"getAttribDims POSITION", "getAttribDims TEX_COORD_0", "getNumVertices",
                                           "getPrimitive", "loadInto POSITION,TEX_COORD_0"};
    std::vector<std::string> noMap = {"getAttribDims POSITION", "getAttribDims TEX_COORD_0"};
    noMap.insert(noMap.end(), mesh.begin(), mesh.end());
    // A mapped attribute is asked about first, even though the quad reports 0 dimensions for it.
    std::vector<std::string> colourMap = {"getAttribDims COLOR", "getAttribDims POSITION",
                                          "getAttribDims TEX_COORD_0"};
    colourMap.insert(colourMap.end(), mesh.begin(), mesh.end());
    const Case cases[] = {
        {"empty attribute map", {}, noMap},
        {"map naming an attribute the source lacks", {{geom::COLOR, "ciColor"}}, colourMap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingQuad quad;
        const auto batch = gl::Batch::create(quad, prog, c.mapping);
        EXPECT_EQ(quad.log, c.expected);
        EXPECT_EQ(quad.targetDims,
                  (std::vector<std::string>{"POSITION=3", "TEX_COORD_0=2", "NORMAL=0", "COLOR=0"}));
        const auto& vbo = batch->getVboMesh();
        EXPECT_EQ(vbo->getNumVertices(), 4u);
        EXPECT_EQ(vbo->getNumIndices(), 6u);
        EXPECT_EQ(vbo->getIndexDataType(), GLenum(GL_UNSIGNED_INT));
        // 3 position floats plus 2 texture floats give 20 bytes.
        EXPECT_EQ(vbo->getStride(), 5 * sizeof(float)) << "positions and texture coordinates only";
        EXPECT_EQ(vbo->getVertexVbo()->getUsage(), GLenum(GL_STATIC_DRAW));
    }
}

TEST_F(BatchTest, StockTextureShaderIsCachedAndLaidOut)
{
    const auto prog = gl::getStockShader(gl::ShaderDef().texture());
    // texture(nullptr) must return the same cached program as texture(), while adding color()
    // gives a different one.
    EXPECT_EQ(prog, gl::getStockShader(gl::ShaderDef().texture(nullptr)));
    EXPECT_NE(prog, gl::getStockShader(gl::ShaderDef().texture().color()));
    EXPECT_EQ(prog->getAttribSemanticLocation(geom::POSITION), 0);
    EXPECT_EQ(prog->getAttribSemanticLocation(geom::TEX_COORD_0), 1);
    // -1 means the program has no colour input.
    EXPECT_EQ(prog->getAttribSemanticLocation(geom::COLOR), -1);
    EXPECT_NE(prog->getUniformLocation("ciModelViewProjection"), -1);
    GLint unit = -1;
    glGetUniformiv(prog->getHandle(), prog->getUniformLocation("uTex0"), &unit);
    EXPECT_EQ(unit, 0);
    EXPECT_NE(gl::stockVertexShader(gl::ShaderDef().texture()).find("#version 150"), std::string::npos);
}

TEST_F(BatchTest, ProgramErrorsNameTheirStage)
{
    const std::string vertex = "#version 150\nin vec4 ciPosition;\nvoid main() { gl_Position = ciPosition; }\n";
    const std::string fragment = "#version 150\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    try {
        // The fragment stage fails to compile, and the message must say which stage failed.
        gl::GlslProg::create(vertex, "#version 150\nvoid main() { nonsense; }\n");
        FAIL() << "compiled";
    } catch (const gl::GlslProgCompileExc& e) {
        EXPECT_NE(std::string(e.what()).find("fragment"), std::string::npos) << e.what();
    }
    // Both stages compile; the vertex stage has no main function.
    EXPECT_THROW(gl::GlslProg::create("#version 150\nvoid helper() {}\n", fragment), gl::GlslProgLinkExc);
    const auto prog = gl::GlslProg::create(vertex, fragment);
    // Only ciPosition is active, and its name must map to the POSITION semantic.
    ASSERT_EQ(prog->getActiveAttributes().size(), 1u);
    EXPECT_TRUE(prog->getActiveAttributes()[0].hasSemantic);
    EXPECT_EQ(prog->getActiveAttributes()[0].semantic, geom::POSITION);
}

TEST_F(BatchTest, BatchDrawsTheTextureWhereItsCoordinatesSay)
{
    const auto fbo = gl::Fbo::create(64, 64);
    RecordingQuad quad;
    const auto batch = gl::Batch::create(quad, gl::getStockShader(gl::ShaderDef().texture()));
    const auto tex = quadrantTexture();

    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport view(fbo->getSize());
    gl::ScopedMatrices matrices;
    // Identity model, view and projection leave the quad's positions in clip space, so it fills
    // the 64 by 64 target.
    gl::setModelMatrix(ci::mat4(1.0f));
    gl::setViewMatrix(ci::mat4(1.0f));
    gl::setProjectionMatrix(ci::mat4(1.0f));
    gl::clear(ci::ColorA(0, 0, 0, 1));
    gl::ScopedColor color(0.0f, 0.0f, 0.0f, 1.0f); // the texture program ignores the current colour
    gl::ScopedTextureBind texBind(tex);
    batch->draw();

    // Read from the bottom: t = 0 (texture row 0, the picture's bottom row) along the bottom.
    EXPECT_EQ(readPixel(4, 59), kRed);
    EXPECT_EQ(readPixel(59, 59), kGreen);
    EXPECT_EQ(readPixel(4, 4), kBlue);
    EXPECT_EQ(readPixel(59, 4), kWhite);

    // Three indices from the fourth: only the second triangle (2, 3, 0), above the diagonal.
    gl::clear(ci::ColorA(0, 0, 0, 1));
    // Draws from index 3 with count 3. Top-left stays red and bottom-right stays black.
    batch->draw(3, 3);
    EXPECT_EQ(readPixel(4, 59), kRed);
    EXPECT_EQ(readPixel(59, 4), kBlack);
}

TEST_F(BatchTest, DrawTexturePutsItsLastRowAlongTheTopEdge)
{
    const auto fbo = gl::Fbo::create(64, 64);
    const auto tex = quadrantTexture();
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport view(fbo->getSize());
    gl::ScopedMatrices matrices;
    // Sets window coordinates with y down, so the rectangle spans x 16 to 48 and y 8 to 40 from
    // the top.
    gl::setMatricesWindow(64, 64);
    gl::clear(ci::ColorA(0, 0, 0, 1));
    {
        gl::ScopedColor color(1.0f, 0.5f, 0.5f, 1.0f);
        gl::draw(tex, ci::Rectf(16, 8, 48, 40)); // window space, y down
    }
    // Converts a window y (down) into readPixel's bottom-up row on the 64-pixel target.
    auto atWindow = [](int x, int y) { return readPixel(x, 63 - y); };
    EXPECT_EQ(atWindow(18, 10), kRed) << "the picture's top-left (the texture's last row) at the top-left corner";
    // The colour (1, 0.5, 0.5) scales green's 255 by 0.5, giving 127.5, which is expected to store
    // as 128. Red's 255 stays full since its scale is 1.
    EXPECT_EQ(atWindow(46, 10), cv::Vec4b(0, 128, 0, 255));
    EXPECT_EQ(atWindow(18, 38), cv::Vec4b(0, 0, 128, 255));
    EXPECT_EQ(atWindow(46, 38), cv::Vec4b(255, 128, 128, 255)) << "modulated by the current colour";
    EXPECT_EQ(atWindow(10, 10), kBlack) << "nothing outside the rectangle";
    // y 45 is below the rectangle's bottom edge at 40.
    EXPECT_EQ(atWindow(18, 45), kBlack);

    GLint active = -1, bound = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // After gl::draw, unit 0 must be active with no 2D texture bound.
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(bound, 0);
}
