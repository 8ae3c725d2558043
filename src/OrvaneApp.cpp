#include "OrvaneApp.h"

#include "address/StreamAddress.h"
#include "geom/Sphere.h"

#include "cinder/ImageSourceCvMat.h"
#include "cinder/app/RendererGl.h"
#include "cinder/gl/gl.h"

#include "framesharing/ApplicationName.h"
#include "framesharing/Log.h"

#include "livestream/Address.h"

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <memory>
#include <string>

using namespace ci;
using namespace ci::app;

namespace {
const std::string VideoStreamAddress = orvane::streamAddress();
// The address as the title shows it: the stream opens with the whole address, the screen gets no password.
const std::string ShownStreamAddress = livestream::maskedAddress(VideoStreamAddress);
}

void OrvaneApp::prepareSettings(Settings* settings)
{
    settings->setResizable(false);
    settings->setWindowSize(960, 540);
    settings->setFrameRate(60.0f);
}

void OrvaneApp::setup()
{
    gl::enableVerticalSync(true);

    try {
        // Bounded waits: a camera that never answers or goes silent must not stall the frame loop.
        if (!mStream.open(VideoStreamAddress, cv::CAP_GSTREAMER,
                          {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 5000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 250}))
            console() << "couldn't open stream" << std::endl;
    } catch (...) {
        console() << "Failed to initialize capture" << std::endl;
    }

    const float aspect = getWindowAspectRatio();
    // 2 atan(a / 2) in degrees (114.59156 is 360 / pi): the view is a high and a^2 wide at unit distance.
    const float fov = std::atan2(2.0f * aspect, 4.0f) * 114.59156f;
    mCamera.setPerspective(fov, aspect, 1.0f, 1000.0f);
    mCamera.lookAt(vec3(0.0f));

    mCameraUi = CameraUi(&mCamera, WindowRef(), 0);
    mCameraUi.connect(getWindow(), 0);

    getWindow()->setTitle("Orvane: " + ShownStreamAddress + " Tamsell");

    geom::Sphere sphere;
    sphere.setSphereRadius(32.0f).setRequestedSegments(64);
    const gl::GlslProgRef shader = gl::getStockShader(gl::ShaderDef().texture());
    mSphereBatch = gl::Batch::create(sphere, shader);

    gl::Fbo::Format format;
    format.depthBuffer(false);
    format.colorTexture(gl::Fbo::Format::getDefaultColorTextureFormat(true));
    mFbo = gl::Fbo::create(1920, 1080, format);

    // Other applications see the servers under the launch name; frame sharing reports on our console.
    framesharing::setApplicationName(getAppName());
    framesharing::setLogSink([](const std::string& line) { console() << line << std::endl; });
    mViewServer.setName("360");
    mRawServer.setName("RAW");
}

void OrvaneApp::update()
{
    if (!mStream.read(mFrame))
        console() << "couldn't read current frame from video" << std::endl;

    try {
        mFrameTexture = gl::Texture2d::create(std::make_shared<ImageSourceCvMat>(mFrame), gl::Texture2d::Format());
    } catch (const ImageIoException&) {
        // A picture of a channel count or depth no texture takes: the tick goes on as after a
        // failed read, with a texture of no rows.
        console() << "couldn't make a texture of the current frame" << std::endl;
        mFrameTexture = gl::Texture2d::create(std::make_shared<ImageSourceCvMat>(cv::Mat()), gl::Texture2d::Format());
    }

    renderToFbo();

    getWindow()->setTitle("Orvane: " + ShownStreamAddress + " Tamsell: " +
                          boost::lexical_cast<std::string>(getFrameRate()) + " fps");
}

void OrvaneApp::renderToFbo()
{
    const gl::ScopedFramebuffer framebuffer(mFbo, GL_FRAMEBUFFER);
    gl::clear(ColorA(0, 0, 0, 1), true);
    const gl::ScopedViewport viewport(ivec2(mFbo->getWidth(), mFbo->getHeight()));
    gl::pushMatrices();
    gl::enableDepthRead(true);
    gl::clear(ColorA(0, 0, 0, 1), true);
    gl::setMatrices(mCamera);
    const gl::ScopedColor color(ColorA(1, 1, 1, 1));
    const gl::ScopedTextureBind textureBind(mFrameTexture);
    mSphereBatch->draw(0, -1);
    gl::disableDepthRead();
    gl::popMatrices();
}

void OrvaneApp::draw()
{
    gl::clear(ColorA(0, 0, 0, 1), true);

    const vec2 size = vec2(getWindow()->getSize()) * getWindow()->getContentScale();
    const gl::ScopedMatrices matrices;
    gl::setMatricesWindow(int(size.x), int(size.y), true);
    gl::draw(mFbo->getColorTexture(), Rectf(getWindowBounds()));

    // Both textures hold the picture's bottom row in row 0, so both go out with the flag clear
    // and reach other applications upright.
    mRawServer.publish(mFrameTexture, false);
    mViewServer.publish(mFbo->getColorTexture(), false);
}

void OrvaneApp::resize()
{
    mCamera.setAspectRatio(getWindowAspectRatio());
}

RendererRef orvane::makeRenderer()
{
    return std::make_shared<RendererGl>(
        RendererGl::Options().coreProfile(true).version(3, 2).msaa(16).stencil(false).depthBufferDepth(24));
}
