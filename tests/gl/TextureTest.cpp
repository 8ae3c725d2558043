/*
 * Checks how matrices and other image sources become 2D textures. The checks cover internal format
 * by channels and depth, RGB channel order, rows landing bottom-up unless top-down loading is
 * asked for, sampling parameters, padded and cut-out rows, empty and oversized pictures, refused
 * types, the GL texture's lifetime, and leaving the caller's bindings alone. Most tests make a
 * random picture with pattern, create a texture, read level 0 back with readTexture, and compare
 * it with expectedTexels. That function applies the channel swap and vertical flip the texture
 * must show.
 */
#include "GlTestSupport.h"

#include "cinder/ImageSourceCvMat.h"
#include "cinder/gl/Texture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <utility>

namespace gl = ci::gl;
using orvane::test::readTexture;
using orvane::test::texLevelParameter;
using orvane::test::texParameter;

namespace {

using TextureTest = orvane::test::GlTest;

// Each pixel distinct in every channel: a picture whose rows and channels cannot be confused.
cv::Mat pattern(int rows, int cols, int type)
{
    cv::Mat m(rows, cols, type);
    // Float pictures get values from 0 to 1 and every other depth from 0 to 250, which fits even
    // an 8-bit channel.
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(CV_MAT_DEPTH(type) == CV_32F ? 1.0 : 250.0));
    return m;
}

// What the texels must be: channels in RGB(A) order, rows bottom-up.
cv::Mat expectedTexels(const cv::Mat& picture)
{
    cv::Mat rgb;
    // Three and four channels swap blue and red. One channel is copied unchanged.
    if (picture.channels() == 3)
        cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, rgb, cv::COLOR_BGRA2RGBA);
    else
        rgb = picture.clone();
    cv::Mat flipped;
    // Flip code 0 mirrors the rows, so picture row 0 becomes the last row, matching readTexture's
    // bottom-first rows.
    cv::flip(rgb, flipped, 0);
    return flipped;
}

bool sameMat(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are checked first because cv::norm needs matching matrices. An infinity norm
    // of 0 means every element is equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// 8-bit pixels already in RGB or RGBA order, as a source other than a matrix may hand them over.
class RgbOrderSource : public ci::ImageSource {
public:
    // Reports RGB or RGBA order and the matrix's own row step, so padded rows and already-swapped
    // channels reach the texture unchanged.
    explicit RgbOrderSource(cv::Mat pixels) : mPixels(std::move(pixels)) {}
    int32_t getWidth() const override { return mPixels.cols; }
    int32_t getHeight() const override { return mPixels.rows; }
    ColorModel getColorModel() const override { return ColorModel::RGB; }
    DataType getDataType() const override { return DataType::UINT8; }
    ChannelOrder getChannelOrder() const override
    {
        return mPixels.channels() == 4 ? ChannelOrder::RGBA : ChannelOrder::RGB;
    }
    int getChannelCount() const override { return mPixels.channels(); }
    bool hasAlpha() const override { return mPixels.channels() == 4; }
    size_t getRowBytes() const override { return mPixels.step; }
    const uint8_t* getData() const override { return mPixels.data; }

private:
    cv::Mat mPixels;
};

} // namespace

TEST_F(TextureTest, ColourPictureKeepsRedAndLandsBottomUp)
{
    // 4 columns, 3 rows: top-left pure red, bottom-left pure blue (BGR order in the matrix).
    cv::Mat picture(3, 4, CV_8UC3, cv::Scalar(10, 20, 30));
    // Set in BGR: top-left red (0, 0, 255), bottom-left blue (255, 0, 0), top-right green.
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 255);
    picture.at<cv::Vec3b>(2, 0) = cv::Vec3b(255, 0, 0);
    picture.at<cv::Vec3b>(0, 3) = cv::Vec3b(0, 255, 0);

    const auto tex = gl::Texture2d::create(ci::fromOcv(picture));
    ASSERT_EQ(tex->getWidth(), 4);
    ASSERT_EQ(tex->getHeight(), 3);
    EXPECT_EQ(tex->getTarget(), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(tex->getInternalFormat(), GL_RGB8);
    EXPECT_EQ(texLevelParameter(tex, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);

    const cv::Mat texels = readTexture(tex, CV_8UC3);
    // Texel rows come back bottom first, so picture row 0 of a 3-row picture lands in texel row 2,
    // and its BGR red reads (255, 0, 0) in RGB.
    EXPECT_EQ(texels.at<cv::Vec3b>(2, 0), cv::Vec3b(255, 0, 0)) << "top-left picture pixel in column 0 of row H-1, red";
    EXPECT_EQ(texels.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255)) << "bottom-left picture pixel in row 0, blue";
    EXPECT_EQ(texels.at<cv::Vec3b>(2, 3), cv::Vec3b(0, 255, 0));
    // The BGR background (10, 20, 30) reads (30, 20, 10) in RGB.
    EXPECT_EQ(texels.at<cv::Vec3b>(1, 1), cv::Vec3b(30, 20, 10));

    EXPECT_EQ(texParameter(tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_BASE_LEVEL), 0);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_SWIZZLE_R), GL_RED);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_SWIZZLE_A), GL_ALPHA);
}

TEST_F(TextureTest, InternalFormatAndTexelsByChannelsAndDepth)
{
    struct Case {
        int type;
        GLint internalFormat;
    };
    // The expected sized format: R, RGB or RGBA by channel count, with 8, 16 or 32F by depth.
    const Case cases[] = {
        {CV_8UC1, GL_R8},      {CV_16UC1, GL_R16},     {CV_32FC1, GL_R32F},
        {CV_8UC3, GL_RGB8},    {CV_16UC3, GL_RGB16},   {CV_32FC3, GL_RGB32F},
        {CV_8UC4, GL_RGBA8},   {CV_16UC4, GL_RGBA16},  {CV_32FC4, GL_RGBA32F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cv type " + std::to_string(c.type));
        const cv::Mat picture = pattern(5, 7, c.type);
        const auto tex = gl::Texture2d::create(ci::fromOcv(picture));
        EXPECT_EQ(tex->getInternalFormat(), c.internalFormat);
        EXPECT_EQ(texLevelParameter(tex, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        // Reading back with the picture's own type gives GL that type, so 16-bit and float texels
        // compare exactly.
        EXPECT_TRUE(sameMat(readTexture(tex, c.type), expectedTexels(picture)));
    }
}

TEST_F(TextureTest, GreyPictureReadsAsGreyWithOpaqueAlpha)
{
    const auto tex = gl::Texture2d::create(ci::fromOcv(pattern(2, 3, CV_8UC1)));
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_SWIZZLE_R), GL_RED);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_SWIZZLE_G), GL_RED);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_SWIZZLE_B), GL_RED);
    // With one channel, red is copied into G and B and alpha reads as one, so sampling gives
    // opaque grey.
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_SWIZZLE_A), GL_ONE);
}

TEST_F(TextureTest, RoiWithWiderRowStepUploadsItsOwnPixels)
{
    // 5 columns of 3 bytes: rows of 15 bytes, not a multiple of 4, inside rows of 24 bytes.
    const cv::Mat big = pattern(6, 8, CV_8UC3);
    // Five columns from x 1 and three rows from y 2. The row step stays 24 bytes, the width of the
    // 8-column parent, so the rows are not continuous.
    const cv::Mat roi = big(cv::Rect(1, 2, 5, 3));
    ASSERT_FALSE(roi.isContinuous());
    const auto tex = gl::Texture2d::create(ci::fromOcv(roi));
    EXPECT_EQ(tex->getWidth(), 5);
    EXPECT_EQ(tex->getHeight(), 3);
    EXPECT_TRUE(sameMat(readTexture(tex, CV_8UC3), expectedTexels(roi.clone())));

    // Top-down as well, which reads the rows in place.
    const auto topDown = gl::Texture2d::create(ci::fromOcv(roi), gl::Texture2d::Format().loadTopDown());
    cv::Mat rgb;
    cv::cvtColor(roi, rgb, cv::COLOR_BGR2RGB);
    EXPECT_TRUE(sameMat(readTexture(topDown, CV_8UC3), rgb));
}

TEST_F(TextureTest, EmptyMatrixGivesTextureWithoutRows)
{
    cv::Mat released(4, 4, CV_8UC3);
    // release frees the pixels and leaves zero size.
    released.release(); // what a failed stream read leaves
    // A default matrix, a released one, and one with 0 rows but 5 columns must all end the same
    // way.
    for (const cv::Mat& m : {cv::Mat(), released, cv::Mat(0, 5, CV_8UC3)}) {
        const auto tex = gl::Texture2d::create(ci::fromOcv(m));
        EXPECT_EQ(tex->getHeight(), 0);
        EXPECT_EQ(texLevelParameter(tex, GL_TEXTURE_HEIGHT), 0);
        // A GL texture name is still made even though it holds no rows.
        EXPECT_NE(tex->getId(), 0u);
    }
}

TEST_F(TextureTest, UnsupportedPicturesRaiseImageErrors)
{
    try {
        gl::Texture2d::create(ci::fromOcv(cv::Mat(2, 2, CV_8UC2, cv::Scalar::all(1))));
        FAIL() << "two channels accepted";
    } catch (const ci::ImageIoExceptionIllegalColorModel& e) {
        // The exact message is checked as well as the exception type.
        EXPECT_STREQ(e.what(), "Unsupported color model for gl::Texture construction.");
    }
    EXPECT_THROW(gl::Texture2d::create(ci::fromOcv(cv::Mat(2, 2, CV_8UC(5)))),
                 ci::ImageIoExceptionIllegalColorModel);
    // Signed and 64-bit float depths are refused by fromOcv itself, before any texture is made.
    // Two channels with a signed depth fail on the depth.
    for (int type : {CV_8SC3, CV_16SC1, CV_32SC3, CV_64FC3, CV_8SC2}) {
        SCOPED_TRACE(type);
        EXPECT_THROW(ci::fromOcv(cv::Mat(2, 2, type, cv::Scalar::all(1))), ci::ImageIoExceptionIllegalDataType);
    }
}

TEST_F(TextureTest, TextureFromSizeAndRelease)
{
    // A texture made from a size alone, with immutable storage and nearest minification.
    const auto tex = gl::Texture2d::create(
        16, 8, gl::Texture2d::Format().internalFormat(GL_RGBA8).immutableStorage().minFilter(GL_NEAREST));
    EXPECT_EQ(texLevelParameter(tex, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(texLevelParameter(tex, GL_TEXTURE_HEIGHT), 8);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_IMMUTABLE_FORMAT), GL_TRUE);
    EXPECT_EQ(texParameter(tex, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    GLuint id = 0;
    {
        const auto picture = gl::Texture2d::create(ci::fromOcv(pattern(2, 2, CV_8UC3)));
        id = picture->getId();
        EXPECT_TRUE(glIsTexture(id));
    }
    // Once the last reference goes out of scope, its GL texture name is no longer a texture.
    EXPECT_FALSE(glIsTexture(id)) << "the GL texture goes with its last reference";
}

TEST_F(TextureTest, CreationLeavesBindingAndUnpackStateAlone)
{
    const auto other = gl::Texture2d::create(4, 4);
    // A non-default binding and an alignment of 8 show whether creation puts the caller's state
    // back.
    glBindTexture(GL_TEXTURE_2D, other->getId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    gl::Texture2d::create(ci::fromOcv(pattern(3, 5, CV_8UC3)));
    GLint bound = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(GLuint(bound), other->getId());
    EXPECT_EQ(alignment, 8);
    // Returns both to their defaults for later tests.
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(TextureTest, RowsOfEveryWidthStrideAndDepthLandExactly)
{
    // Odd widths, rows whose byte length is no multiple of 4, and pictures cut out of wider ones,
    // bottom-up and top-down: the texels are the picture's, channel for channel.
    struct Case {
        int type;
        int cols;
        bool cutOut;
    };
    // Widths 1, 3 and 641 give row lengths such as 3, 9 and 1923 bytes for 8-bit RGB, none a
    // multiple of 4. Cut-out pictures add a row step 3 columns wider.
    const Case cases[] = {
        {CV_8UC1, 1, false},  {CV_8UC1, 3, true},   {CV_8UC1, 641, true},  {CV_8UC3, 1, false},
        {CV_8UC3, 3, true},   {CV_8UC3, 641, false}, {CV_8UC3, 641, true},  {CV_8UC4, 1, true},
        {CV_8UC4, 3, false},  {CV_8UC4, 641, true},  {CV_16UC3, 3, true},   {CV_16UC1, 641, false},
        {CV_32FC4, 3, true},  {CV_32FC3, 641, false},
    };
    for (const auto& c : cases) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE("cv type " + std::to_string(c.type) + ", " + std::to_string(c.cols) + " wide" +
                         (c.cutOut ? ", cut out" : "") + (topDown ? ", top-down" : ", bottom-up"));
            const cv::Mat whole = pattern(9, c.cols + 3, c.type);
            // A cut-out starts at column 2, row 1 and takes 7 rows of the (cols + 3)-wide whole.
            // Otherwise all 9 rows of the first cols columns are cloned into continuous storage.
            const cv::Mat picture = c.cutOut ? whole(cv::Rect(2, 1, c.cols, 7)) : whole(cv::Rect(0, 0, c.cols, 9)).clone();
            // Makes sure each case really has the row layout it claims.
            ASSERT_EQ(picture.isContinuous(), !c.cutOut);
            const auto tex = gl::Texture2d::create(ci::fromOcv(picture), gl::Texture2d::Format().loadTopDown(topDown));
            cv::Mat expected = expectedTexels(picture);
            // Top-down loading keeps picture order, so the flip that expectedTexels applied is
            // undone.
            if (topDown)
                cv::flip(expected, expected, 0);
            EXPECT_TRUE(sameMat(readTexture(tex, c.type), expected));
        }
    }
}

TEST_F(TextureTest, NewTextureEachTickNeverSharesPixelsWithALiveOne)
{
    // A texture's storage is kept once it goes; the textures still held keep their own pixels, and
    // the next one of that size shows its own picture, mipmapped or not.
    for (bool mipmapped : {false, true}) {
        SCOPED_TRACE(mipmapped ? "mipmapped" : "one level");
        const auto format = gl::Texture2d::Format().mipmap(mipmapped);
        const cv::Mat first = pattern(6, 5, CV_8UC3), second = pattern(6, 5, CV_8UC3), third = pattern(6, 5, CV_8UC3);
        // a is released before c and d are made at the same size. d repeats a's picture, and b
        // stays alive throughout.
        auto a = gl::Texture2d::create(ci::fromOcv(first), format);
        const auto b = gl::Texture2d::create(ci::fromOcv(second), format);
        const GLuint released = a->getId();
        a.reset();
        EXPECT_FALSE(glIsTexture(released));
        const auto c = gl::Texture2d::create(ci::fromOcv(third), format);
        const auto d = gl::Texture2d::create(ci::fromOcv(first), format);
        // The live b must still hold its own pixels, and each new texture must hold its own
        // picture.
        EXPECT_TRUE(sameMat(readTexture(b, CV_8UC3), expectedTexels(second)));
        EXPECT_TRUE(sameMat(readTexture(c, CV_8UC3), expectedTexels(third)));
        EXPECT_TRUE(sameMat(readTexture(d, CV_8UC3), expectedTexels(first)));
        EXPECT_EQ(texLevelParameter(c, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
        // Mipmapped textures report a max level of 1000, the GL default. Single-level ones report
        // 0.
        EXPECT_EQ(texParameter(c, GL_TEXTURE_MAX_LEVEL), mipmapped ? 1000 : 0);
    }
}

TEST_F(TextureTest, PictureBeyondLargestTextureGivesNoRowsAndOneLinePerSize)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const std::string limit = std::to_string(largest) + "x" + std::to_string(largest);
    struct Case {
        int rows, cols;
    };
    // Each case is one past the limit in a single dimension: first the width, then the height.
    const Case cases[] = {{8, largest + 1}, {largest + 1, 8}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        SCOPED_TRACE(size);
        const cv::Mat picture(c.rows, c.cols, CV_8UC3, cv::Scalar(1, 2, 3));
        // Stdout is captured across three attempts at the same size, and exactly one line may
        // appear. Each attempt still yields a texture without rows.
        testing::internal::CaptureStdout();
        for (int tick = 0; tick < 3; ++tick) {
            const auto tex = gl::Texture2d::create(ci::fromOcv(picture));
            EXPECT_EQ(tex->getHeight(), 0);
            EXPECT_EQ(texLevelParameter(tex, GL_TEXTURE_HEIGHT), 0);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "couldn't make a texture of a " + size + " picture: larger than this GL's largest texture, " +
                           limit + "\n");
    }
    // The largest size itself is taken.
    const auto edge = gl::Texture2d::create(ci::fromOcv(cv::Mat(1, largest, CV_8UC1, cv::Scalar(7))));
    EXPECT_EQ(edge->getWidth(), largest);
    EXPECT_EQ(edge->getHeight(), 1);
}

TEST_F(TextureTest, RgbOrderedPixelsKeepRedAndBlueInPlace)
{
    for (const int type : {CV_8UC3, CV_8UC4}) {
        SCOPED_TRACE(type == CV_8UC3 ? "RGB" : "RGBA");
        const cv::Mat picture = pattern(6, 5, type);
        cv::Mat rgb;
        // The source gets already swapped pixels, yet the texels must equal those expected from
        // the original BGR picture. This means red and blue are not swapped a second time.
        cv::cvtColor(picture, rgb, type == CV_8UC3 ? cv::COLOR_BGR2RGB : cv::COLOR_BGRA2RGBA);
        const auto tex = gl::Texture2d::create(std::make_shared<RgbOrderSource>(rgb));
        EXPECT_TRUE(sameMat(readTexture(tex, type), expectedTexels(picture)));
    }
}
