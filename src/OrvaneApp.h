#pragma once

#include "cinder/Camera.h"
#include "cinder/app/AppMac.h"
#include "cinder/app/Renderer.h"
#include "cinder/gl/Batch.h"
#include "cinder/gl/Fbo.h"
#include "cinder/gl/Texture.h"

#include "camera/CameraUi.h"

#include "framesharing/ServerHolder.h"

#include "livestream/Capture.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// The viewer and relay: one stream wrapped around a sphere, the camera's view in the window, the
// picture and the view published to other applications.
class OrvaneApp : public ci::app::AppMac {
public:
    static void prepareSettings(Settings* settings);

    void setup() override;
    void update() override;
    void draw() override;
    void resize() override;

    void renderToFbo();

protected:
    // Declaration order is construction order: the servers go first at destruction, before any
    // texture they publish, and the controller before the camera it moves. Protected so that tests
    // can look at them from a derived class.
    ci::gl::Texture2dRef mFrameTexture;
    ci::gl::BatchRef mSphereBatch;
    livestream::Capture mStream;
    cv::Mat mFrame;
    ci::CameraPersp mCamera;
    ci::CameraUi mCameraUi;
    ci::gl::FboRef mFbo;
    framesharing::ServerHolder mViewServer;
    framesharing::ServerHolder mRawServer;
};

namespace orvane {

// The renderer the entry point hands to the launcher: OpenGL 3.2 core, 16 samples, 24-bit depth,
// no stencil.
ci::app::RendererRef makeRenderer();

} // namespace orvane
