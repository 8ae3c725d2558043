#include "livestream/Capture.h"

#include "livestream/Address.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>

namespace livestream {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, ObjectUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The pipeline has no address in its text: the address only ever goes into rtspsrc's location
// property, so no address can change the pipeline.
constexpr const char* kPipeline =
    "rtspsrc name=source protocols=tcp latency=100 "
    "! decodebin ! videoconvert ! video/x-raw,format=BGR "
    "! appsink name=sink drop=true max-buffers=1 sync=false";

bool gstreamerReady()
{
    static const bool ready = [] {
        // Cameras are reached directly. GIO's desktop proxy lookup would load the desktop settings,
        // whose session bus connection ends the program (SIGTERM) when that bus goes away.
        g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", FALSE);
        return gst_init_check(nullptr, nullptr, nullptr) != FALSE;
    }();
    return ready;
}

} // namespace

// One running pipeline. Stops it and frees it on destruction.
class Capture::Session {
public:
    // Null when the pipeline cannot be made (missing GStreamer elements).
    static std::unique_ptr<Session> start(const std::string& address)
    {
        GError* rawError = nullptr;
        ElementPtr pipeline(gst_parse_launch(kPipeline, &rawError));
        const ErrorPtr error(rawError);
        if (!pipeline || error)
            return nullptr;
        ElementPtr source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "source"));
        ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
        BusPtr bus(gst_element_get_bus(pipeline.get()));
        if (!source || !sink || !bus)
            return nullptr;
        g_object_set(source.get(), "location", address.c_str(), nullptr);
        auto session = std::make_unique<Session>(std::move(pipeline), std::move(sink), std::move(bus));
        if (gst_element_set_state(session->mPipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return nullptr;
        return session;
    }

    Session(ElementPtr pipeline, ElementPtr sink, BusPtr bus)
        : mPipeline(std::move(pipeline)), mSink(std::move(sink)), mBus(std::move(bus))
    {
    }
    ~Session() { gst_element_set_state(mPipeline.get(), GST_STATE_NULL); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The newest picture, waiting up to timeoutMs for one; null on a timeout or a broken session.
    SamplePtr pull(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // In steps, so an error on the bus ends the wait early.
        constexpr auto kStep = std::chrono::milliseconds(50);
        while (!checkBus()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            const auto wait = std::max(std::chrono::nanoseconds(0),
                std::min<std::chrono::nanoseconds>(left, kStep));
            SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(mSink.get()), GstClockTime(wait.count())));
            if (sample)
                return sample;
            if (left <= kStep)
                break;
        }
        return nullptr;
    }

    bool broken() const { return mBroken; }

    // The picture grab() took, for retrieve().
    SamplePtr pending;

private:
    // Takes what the pipeline reported (popping discards the messages of other kinds before it);
    // true once the session is broken.
    bool checkBus()
    {
        while (!mBroken) {
            const MessagePtr message(gst_bus_pop_filtered(mBus.get(), GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
            if (!message)
                break;
            mBroken = true;
        }
        return mBroken;
    }

    ElementPtr mPipeline;
    ElementPtr mSink;
    BusPtr mBus;
    bool mBroken = false;
};

Capture::Capture() = default;

Capture::~Capture() = default;

bool Capture::open(const cv::String& address, int apiPreference)
{
    return open(address, apiPreference, {});
}

bool Capture::open(const cv::String& address, int apiPreference, const std::vector<int>& params)
{
    release();
    cv::VideoCapture::release();
    if (apiPreference != cv::CAP_ANY && apiPreference != cv::CAP_GSTREAMER)
        return false;
    for (std::size_t i = 0; i + 1 < params.size(); i += 2) {
        if (params[i] == cv::CAP_PROP_OPEN_TIMEOUT_MSEC)
            mOpenTimeoutMs = std::max(0, params[i + 1]);
        else if (params[i] == cv::CAP_PROP_READ_TIMEOUT_MSEC)
            mReadTimeoutMs = std::max(0, params[i + 1]);
    }
    if (!isStreamAddress(address) || !gstreamerReady())
        return false;
    mSession = Session::start(address);
    if (!mSession)
        return false;
    // Open means a first picture came.
    mSession->pending = mSession->pull(mOpenTimeoutMs);
    if (!mSession->pending) {
        mSession.reset();
        return false;
    }
    throwOnFail = true;
    return true;
}

bool Capture::open(int index, int apiPreference)
{
    return open(index, apiPreference, {});
}

bool Capture::open(int, int, const std::vector<int>&)
{
    release();
    cv::VideoCapture::release();
    return false;
}

bool Capture::ownStream() const
{
    return mSession && throwOnFail;
}

bool Capture::isOpened() const
{
    return ownStream() || cv::VideoCapture::isOpened();
}

void Capture::release()
{
    if (ownStream())
        throwOnFail = false;
    else
        cv::VideoCapture::release();
    mSession.reset();
    mLastSize = {};
}

bool Capture::grab()
{
    if (!ownStream())
        return cv::VideoCapture::grab();
    if (mSession->broken())
        return false;
    mSession->pending = nullptr;
    mSession->pending = mSession->pull(mReadTimeoutMs);
    return mSession->pending != nullptr;
}

bool Capture::retrieve(cv::OutputArray image, int flag)
{
    if (!ownStream())
        return cv::VideoCapture::retrieve(image, flag);
    if (!mSession->pending)
        return false;
    GstSample* const sample = mSession->pending.get();
    GstVideoInfo info;
    GstCaps* const caps = gst_sample_get_caps(sample);
    GstBuffer* const buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR)
        return false;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const cv::Size size(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    const std::size_t stride = std::size_t(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    const bool whole = map.size >= stride * std::size_t(size.height - 1) + std::size_t(size.width) * 3;
    if (whole) {
        cv::Mat(size, CV_8UC3, map.data, stride).copyTo(image);
        mLastSize = size;
    }
    gst_buffer_unmap(buffer, &map);
    return whole;
}

bool Capture::read(cv::OutputArray image)
{
    if (!ownStream())
        return cv::VideoCapture::read(image);
    if (grab() && retrieve(image))
        return true;
    image.release();
    return false;
}

double Capture::get(int propId) const
{
    if (!ownStream())
        return cv::VideoCapture::get(propId);
    switch (propId) {
    case cv::CAP_PROP_FRAME_WIDTH:
        return mLastSize.width;
    case cv::CAP_PROP_FRAME_HEIGHT:
        return mLastSize.height;
    case cv::CAP_PROP_OPEN_TIMEOUT_MSEC:
        return mOpenTimeoutMs;
    case cv::CAP_PROP_READ_TIMEOUT_MSEC:
        return mReadTimeoutMs;
    case cv::CAP_PROP_BACKEND:
        return cv::CAP_GSTREAMER;
    default:
        return 0;
    }
}

bool Capture::set(int propId, double value)
{
    if (!ownStream())
        return cv::VideoCapture::set(propId, value);
    if (propId != cv::CAP_PROP_READ_TIMEOUT_MSEC || value < 0)
        return false;
    mReadTimeoutMs = int(value);
    return true;
}

bool Capture::broken() const
{
    return ownStream() && mSession->broken();
}

} // namespace livestream
