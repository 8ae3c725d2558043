#include "livestream/Capture.h"

#include "livestream/Address.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>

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
// property, so no address can change the pipeline. rtspsrc sets up the video track alone (see
// selectStream), so decodebin's one input is the video whatever the order of the tracks.
constexpr const char* kPipeline =
    "rtspsrc name=source latency=100 "
    "! decodebin ! videoconvert ! video/x-raw,format=BGR "
    "! appsink name=sink drop=true max-buffers=1 sync=false";

bool gstreamerReady()
{
    static const bool ready = [] {
        // Cameras are reached directly. GIO's desktop proxy lookup would load the desktop settings,
        // whose session bus connection ends the program (SIGTERM) when that bus goes away.
        g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", FALSE);
        // GStreamer's streaming threads come from GLib's thread pool, which ends spare ones on its
        // own (beyond two, or after 15 s idle), at any moment, the process's exit among them. Kept
        // instead, waiting for the next session: a thread ends only with the process.
        g_thread_pool_set_max_unused_threads(-1);
        g_thread_pool_set_max_idle_time(0);
        return gst_init_check(nullptr, nullptr, nullptr) != FALSE;
    }();
    return ready;
}

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

} // namespace

// One running pipeline. Stops it and frees it on destruction.
class Capture::Session {
public:
    // Null when the pipeline cannot be made (missing GStreamer elements). protocols: rtspsrc's
    // lower transports, "tcp" or "udp". The login goes to rtspsrc's own properties, so its location
    // (which GStreamer logs) holds no secret. joinControls: each track's relative control URL is
    // joined to the location's path (".../pano" and "streamid=0" give ".../pano/streamid=0"), as
    // many clients send it, instead of being resolved against it as the RFC has it (".../streamid=0").
    static std::unique_ptr<Session> start(const std::string& address, const char* protocols, bool joinControls)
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
        const std::string location = locationOf(address);
        g_object_set(source.get(), "location", location.c_str(), nullptr);
        if (const std::optional<Login> login = loginOf(address))
            g_object_set(source.get(), "user-id", login->user.c_str(), "user-pw", login->password.c_str(), nullptr);
        gst_util_set_object_arg(G_OBJECT(source.get()), "protocols", protocols);
        auto session = std::make_unique<Session>(std::move(pipeline), std::move(source), std::move(sink), std::move(bus));
        session->mLocation = location;
        session->mJoinControls = joinControls;
        g_signal_connect(session->mSource.get(), "select-stream", G_CALLBACK(&Session::selectStream), session.get());
        g_signal_connect(session->mSource.get(), "on-sdp", G_CALLBACK(&Session::described), session.get());
        g_signal_connect(session->mPipeline.get(), "deep-element-added", G_CALLBACK(&Session::elementAdded), nullptr);
        if (gst_element_set_state(session->mPipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return nullptr;
        return session;
    }

    Session(ElementPtr pipeline, ElementPtr source, ElementPtr sink, BusPtr bus)
        : mPipeline(std::move(pipeline)), mSource(std::move(source)), mSink(std::move(sink)), mBus(std::move(bus))
    {
    }
    ~Session()
    {
        gst_element_set_state(mPipeline.get(), GST_STATE_NULL);
        g_signal_handlers_disconnect_by_data(mSource.get(), this);
        g_signal_handlers_disconnect_by_func(mPipeline.get(), reinterpret_cast<gpointer>(&Session::elementAdded), nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The newest picture, waiting up to timeoutMs for one; null on a timeout or a broken session,
    // or when setUpBy has passed while a track with a relative control URL is still being set up.
    SamplePtr pull(int timeoutMs, Clock::time_point setUpBy = Clock::time_point::max())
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
            if (left <= kStep || (mRelativeControl && !mSetUp && Clock::now() >= setUpBy))
                break;
        }
        return nullptr;
    }

    bool broken() const { return mBroken; }
    // Whether the session broke because rtspsrc could set up no track over the transports it was
    // given: that is how it reports a server refusing them (461 Unsupported Transport).
    bool transportRefused() const { return mTransportRefused; }
    // Whether the server described the stream and the set-up of its tracks then failed or has not
    // completed yet (a refusal of any kind, or no answer).
    bool setUpFailed() const { return mDescribed && (!mSetUp || mBroken); }
    // Whether a track the server described has a relative control URL.
    bool relativeControl() const { return mRelativeControl; }

    // The picture grab() took, for retrieve().
    SamplePtr pending;

private:
    // Takes what the pipeline reported (popping discards the messages of other kinds before it);
    // true once the session is broken.
    bool checkBus()
    {
        while (!mBroken) {
            const MessagePtr message(gst_bus_pop_filtered(mBus.get(),
                GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_PROGRESS)));
            if (!message)
                break;
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_PROGRESS) {
                // rtspsrc reports "open" complete once every track it chose is set up.
                GstProgressType type;
                gchar* code = nullptr;
                gst_message_parse_progress(message.get(), &type, &code, nullptr);
                mSetUp = mSetUp || (type == GST_PROGRESS_TYPE_COMPLETE && g_strcmp0(code, "open") == 0);
                g_free(code);
                continue;
            }
            mBroken = true;
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR &&
                GST_MESSAGE_SRC(message.get()) == GST_OBJECT(mSource.get())) {
                GError* rawError = nullptr;
                gst_message_parse_error(message.get(), &rawError, nullptr);
                const ErrorPtr error(rawError);
                mTransportRefused = error && g_error_matches(error.get(), GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND);
            }
        }
        return mBroken;
    }

    // A session that joins a stream between key frames, or loses part of one, gets pictures whose
    // references it never had. The depayloader holds them back until the next key frame, so the
    // decoder never makes up the missing references (blank pictures, shown grey or dark green) nor
    // decodes from them; a decoder told not to hand out pictures it knows are corrupt drops any left.
    static void elementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
    {
        const auto setIfAny = [element](const char* name, gboolean value) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), name))
                g_object_set(element, name, value, nullptr);
        };
        setIfAny("wait-for-keyframe", TRUE);
        setIfAny("output-corrupt", FALSE);
        setIfAny("discard-corrupted-frames", TRUE);
    }

    // rtspsrc asks about each track of the stream, in the order the stream lists them, before it
    // sets any up (and again should it set them up anew): yes for the first video track only.
    static gboolean selectStream(GstElement*, guint track, GstCaps* caps, gpointer self)
    {
        const GstStructure* const structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        const gchar* const media = structure ? gst_structure_get_string(structure, "media") : nullptr;
        if (g_strcmp0(media, "video") != 0)
            return FALSE;
        int none = -1;
        std::atomic<int>& video = static_cast<Session*>(self)->mVideoTrack;
        return video.compare_exchange_strong(none, int(track)) || video.load() == int(track);
    }

    // rtspsrc hands over the stream's description before it sets up any track: notes whether a
    // track's control URL is relative and, when asked to, makes each such URL absolute by joining.
    static void described(GstElement*, GstSDPMessage* sdp, gpointer data)
    {
        Session& self = *static_cast<Session*>(data);
        for (guint m = 0; m < gst_sdp_message_medias_len(sdp); ++m) {
            // The description is rtspsrc's to change here; its accessor only hands out a const view.
            GstSDPMedia* const media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, m));
            for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
                const GstSDPAttribute* const attribute = gst_sdp_media_get_attribute(media, a);
                const std::string control = attribute->value ? attribute->value : "";
                if (g_strcmp0(attribute->key, "control") != 0 || control.empty() || control == "*" ||
                    control.find("://") != std::string::npos)
                    continue;
                self.mRelativeControl = true;
                if (!self.mJoinControls)
                    continue;
                const std::string& base = self.mLocation;
                const std::string joined = base + (base.back() == '/' ? "" : "/") + control;
                GstSDPAttribute absolute;
                gst_sdp_attribute_set(&absolute, "control", joined.c_str());
                gst_sdp_media_replace_attribute(media, a, &absolute);
            }
        }
        self.mDescribed = true;
    }

    ElementPtr mPipeline;
    ElementPtr mSource;
    ElementPtr mSink;
    BusPtr mBus;
    bool mBroken = false;
    bool mTransportRefused = false;
    bool mSetUp = false;
    std::string mLocation;
    bool mJoinControls = false;
    // Set on rtspsrc's thread before it sets up any track.
    std::atomic<bool> mDescribed{false};
    std::atomic<bool> mRelativeControl{false};
    // The track selectStream chose; -1 before.
    std::atomic<int> mVideoTrack{-1};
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
    mOpenTimeoutMs = kDefaultTimeoutMs;
    mReadTimeoutMs = kDefaultTimeoutMs;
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
    // TCP loses nothing at any picture size. rtspsrc given both would try UDP first and turn to TCP
    // only after its UDP timeout, so UDP gets a session of its own, and only when the set-up over
    // TCP fails; all share the open timeout. Over each, a set-up that fails with a relative control
    // URL is tried again with that URL joined to the address's path, as some servers expect: those
    // may not answer the other form at all, so a set-up of that kind gets half the time left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(mOpenTimeoutMs);
    enum class Outcome { Opened, Refused, SetUpFailed, Failed, CannotStart };
    bool relativeControl = false;
    const auto startOver = [&](const char* protocols, bool joinControls) {
        mSession = Session::start(address, protocols, joinControls);
        if (!mSession)
            return Outcome::CannotStart;
        // Open means a first picture came.
        const auto setUpBy = Clock::now() + (deadline - Clock::now()) / 2;
        mSession->pending = mSession->pull(msLeft(deadline), joinControls ? Clock::time_point::max() : setUpBy);
        if (mSession->pending)
            return Outcome::Opened;
        relativeControl = mSession->relativeControl();
        const Outcome outcome = mSession->transportRefused() ? Outcome::Refused
                                : mSession->setUpFailed()    ? Outcome::SetUpFailed
                                                             : Outcome::Failed;
        mSession.reset();
        return outcome;
    };
    // Both forms of the control URL over one transport, the RFC's first.
    const auto startEither = [&](const char* protocols) {
        const Outcome outcome = startOver(protocols, false);
        if (outcome == Outcome::SetUpFailed && relativeControl && msLeft(deadline) > 0)
            return startOver(protocols, true);
        return outcome;
    };
    Outcome outcome = startEither("tcp");
    if ((outcome != Outcome::Refused && outcome != Outcome::SetUpFailed) || msLeft(deadline) == 0)
        return outcome == Outcome::Opened;
    // A server can be busy for a moment with the set-up it has just refused (503 Service
    // Unavailable): UDP is tried again until the deadline, unless it is refused as well.
    while ((outcome = startEither("udp")) == Outcome::Failed || outcome == Outcome::SetUpFailed) {
        const int left = msLeft(deadline);
        if (left == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 100)));
    }
    return outcome == Outcome::Opened;
}

bool Capture::open(int index, int apiPreference)
{
    return open(index, apiPreference, {});
}

bool Capture::open(int, int, const std::vector<int>&)
{
    release();
    return false;
}

void Capture::setStandIn(cv::VideoCapture standIn)
{
    mStandIn = std::move(standIn);
}

void Capture::clearStandIn()
{
    mStandIn.reset();
}

bool Capture::isOpened() const
{
    return mStandIn ? mStandIn->isOpened() : mSession != nullptr;
}

void Capture::release()
{
    mStandIn.reset();
    mSession.reset();
    mLastSize = {};
}

bool Capture::grab()
{
    if (mStandIn)
        return mStandIn->grab();
    if (!mSession || mSession->broken())
        return false;
    mSession->pending = nullptr;
    mSession->pending = mSession->pull(mReadTimeoutMs);
    return mSession->pending != nullptr;
}

bool Capture::retrieve(cv::OutputArray image, int flag)
{
    if (mStandIn)
        return mStandIn->retrieve(image, flag);
    if (!mSession || !mSession->pending)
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
    if (mStandIn)
        return mStandIn->read(image);
    if (grab() && retrieve(image))
        return true;
    image.release();
    return false;
}

double Capture::get(int propId) const
{
    if (mStandIn)
        return mStandIn->get(propId);
    if (!mSession)
        return 0;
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
    if (mStandIn)
        return mStandIn->set(propId, value);
    if (!mSession)
        return false;
    // Whole milliseconds an int holds; a negative, infinite or NaN value is none.
    if (propId != cv::CAP_PROP_READ_TIMEOUT_MSEC || !(value >= 0 && value <= std::numeric_limits<int>::max()))
        return false;
    mReadTimeoutMs = int(value);
    return true;
}

bool Capture::broken() const
{
    return mSession && mSession->broken();
}

} // namespace livestream
