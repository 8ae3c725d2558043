#include "Stream.h"

#include "Log.h"
#include "Runtime.h"
#include "framesharing/ApplicationName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace framesharing::detail {

namespace {
constexpr uint32_t kBytesPerPixel = 4;
// A buffer's size and stride go to PipeWire as 32-bit signed numbers.
constexpr uint64_t kLargestBuffer = std::numeric_limits<int32_t>::max();

// The pixel formats offered, the first the one a client without a preference gets. PipeWire's V4L2
// layer gives V4L2 programs that first one and takes no RGB order, so BGRx leads though the GL reads
// RGBA back cheaper here (framesharing_bench prints each): of the two BGR orders it costs no more from
// the stream picture's texture, and is opaque, as a camera's pictures are. The others follow cheapest
// first.
constexpr uint32_t kFormats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_RGBx,
                                 SPA_VIDEO_FORMAT_BGRA};

// How a negotiated format lays out a pixel's bytes.
PixelLayout pixelLayoutOf(uint32_t format)
{
    return PixelLayout{format == SPA_VIDEO_FORMAT_BGRA || format == SPA_VIDEO_FORMAT_BGRx,
                       format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_BGRx};
}

// A frame's size in pixels and bytes, each within a PipeWire buffer's sizes.
struct Layout {
    uint32_t width, height, stride, size;
};

// Nothing when a PipeWire buffer cannot hold the frame.
std::optional<Layout> layoutOf(uint64_t width, uint64_t height)
{
    if (width > kLargestBuffer / kBytesPerPixel)
        return std::nullopt;
    const uint64_t stride = width * kBytesPerPixel;
    if (stride != 0 && height > kLargestBuffer / stride)
        return std::nullopt;
    return Layout{static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(stride),
                  static_cast<uint32_t>(stride * height)};
}
} // namespace

Stream::Stream(Runtime& runtime, std::string name) : mRuntime(runtime), mName(std::move(name))
{
    mEvents.version = PW_VERSION_STREAM_EVENTS;
    mEvents.state_changed = &Stream::onStateChanged;
    mEvents.param_changed = &Stream::onParamChanged;
    mEvents.add_buffer = &Stream::onAddBuffer;
    mEvents.remove_buffer = &Stream::onRemoveBuffer;
}

Stream::~Stream() = default;

const spa_pod* Stream::buildFormat(spa_pod_builder& builder) const
{
    const spa_rectangle size = SPA_RECTANGLE(mWantWidth.load(), mWantHeight.load());
    const spa_fraction rate = SPA_FRACTION(0, 1);
    const spa_fraction maxRate = SPA_FRACTION(mRenewTurn ? 61u : 60u, 1u);
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, kFormats[0], kFormats[0], kFormats[1], kFormats[2], kFormats[3]),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_Fraction(&maxRate)));
}

void Stream::open(pw_core* core)
{
    if (mStream || !core)
        return;
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_CLASS, "Video/Source",
        PW_KEY_NODE_NAME, mName.c_str(), PW_KEY_NODE_DESCRIPTION, mName.c_str(),
        PW_KEY_APP_NAME, getApplicationName().c_str(), nullptr);
    mStream = pw_stream_new(core, mName.c_str(), props);
    if (!mStream) {
        report(std::string("cannot make its PipeWire stream (") + std::strerror(errno) + ")");
        return;
    }
    spa_zero(mListener);
    pw_stream_add_listener(mStream, &mListener, &mEvents, this);

    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[] = {buildFormat(builder)};
    const int res = pw_stream_connect(mStream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
                                      params, 1);
    if (res < 0) {
        report(std::string("cannot connect its PipeWire stream (") + std::strerror(-res) + ")");
        close();
    }
}

void Stream::report(const std::string& what) const { logLine("frame sharing: server \"" + mName + "\" " + what); }

void Stream::close()
{
    if (!mStream)
        return;
    std::lock_guard<std::recursive_mutex> guard(mBufferMutex);
    ++mGeneration;
    mStreaming = false;
    mWidth = 0;
    mHeight = 0;
    spa_hook_remove(&mListener);
    pw_stream_destroy(mStream);
    mStream = nullptr;
    mHeld.clear();
}

// node.name is fixed once the node exists, so a rename makes a new node under the new name.
void Stream::rename(const std::string& name, pw_core* core)
{
    mName = name;
    if (mStream) {
        close();
        open(core);
    }
}

// The buffers asked for with the format they are for: asked for later, they come too late for the
// pool PipeWire makes when the format changes, which then holds frames of the size before.
void Stream::updateFormat()
{
    uint8_t storage[2048];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[2] = {buildFormat(builder)};
    uint32_t count = 1;
    if (const std::optional<Layout> layout = layoutOf(mWantWidth.load(), mWantHeight.load()))
        params[count++] = buildBuffers(builder, layout->size, layout->stride);
    pw_stream_update_params(mStream, params, count);
}

const spa_pod* Stream::buildBuffers(spa_pod_builder& builder, uint32_t size, uint32_t stride)
{
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int32_t>(size)),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(static_cast<int32_t>(stride)),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
}

void Stream::send(uint64_t width, uint64_t height, const Prepare& prepare, const Write& write)
{
    const std::optional<Layout> layout = layoutOf(width, height);
    if (!layout) {
        if (mRefusedSizes.insert({width, height}).second)
            report("cannot publish a " + std::to_string(width) + "x" + std::to_string(height) +
                   " region: its frames are larger than a PipeWire buffer holds (" + std::to_string(kLargestBuffer) +
                   " bytes)");
        return;
    }
    if (!mRuntime.connected())
        return;
    if (layout->width != mWantWidth.load() || layout->height != mWantHeight.load()) {
        Runtime::Lock lock(mRuntime);
        mWantWidth = layout->width;
        mWantHeight = layout->height;
        if (mStream)
            updateFormat();
        return;
    }
    if (!mStreaming.load() || layout->width != mWidth.load() || layout->height != mHeight.load() || !prepare())
        return;

    pw_buffer* buffer = nullptr;
    uint64_t generation = 0;
    std::unique_lock<std::recursive_mutex> bufferGuard(mBufferMutex, std::defer_lock);
    {
        Runtime::Lock lock(mRuntime);
        if (!mStream)
            return;
        const auto now = std::chrono::steady_clock::now();
        mHeld.reclaim(now);
        if (mHeld.renewalDue(now)) {
            renewPool();
            return;
        }
        if (!(buffer = dequeueFree()))
            return;
        bufferGuard.lock();
        generation = mGeneration;
    }
    spa_data& data = buffer->buffer->datas[0];
    if (data.data && data.maxsize >= layout->size) {
        write(static_cast<uint8_t*>(data.data), layout->stride, pixelLayoutOf(mFormat.load()));
        data.chunk->offset = 0;
        data.chunk->stride = static_cast<int32_t>(layout->stride);
        data.chunk->size = layout->size;
    } else {
        data.chunk->size = 0;
        if (!mToldSmallBuffer.exchange(true))
            report("sends empty frames: its buffers hold " + std::to_string(data.data ? data.maxsize : 0) +
                   " bytes, a " + std::to_string(width) + "x" + std::to_string(height) + " frame needs " +
                   std::to_string(layout->size));
    }
    bufferGuard.unlock();

    Runtime::Lock lock(mRuntime);
    if (mStream && generation == mGeneration) {
        mHeld.handedOut(buffer);
        pw_stream_queue_buffer(mStream, buffer);
        pw_stream_trigger_process(mStream);
    }
}

// A buffer that a client still reads is busy: the stream puts it back last and hands out nothing, so
// the next one is tried, once round the pool.
pw_buffer* Stream::dequeueFree()
{
    const size_t tries = std::max<size_t>(1, mHeld.size());
    for (size_t i = 0; i < tries; ++i) {
        errno = 0;
        if (pw_buffer* buffer = pw_stream_dequeue_buffer(mStream))
            return buffer;
        if (errno != EBUSY)
            break;
    }
    return nullptr;
}

// Only a new format offer makes PipeWire hand out a new pool (a new Buffers param does not), so the
// offered maximum rate alternates between two values no client tells apart.
void Stream::renewPool()
{
    mRenewTurn = !mRenewTurn;
    updateFormat();
}

void Stream::linkAdded(uint32_t link, uint32_t outputNode)
{
    if (mStream && outputNode == pw_stream_get_node_id(mStream))
        mHeld.linkAdded(link, std::chrono::steady_clock::now());
}

void Stream::linkRemoved(uint32_t link) { mHeld.linkRemoved(link, std::chrono::steady_clock::now()); }

void Stream::requestBuffers(uint32_t width, uint32_t height)
{
    // The negotiated size is the one offered, which fits; one that does not gets no buffers.
    const std::optional<Layout> layout = layoutOf(width, height);
    if (!layout)
        return;
    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[] = {buildBuffers(builder, layout->size, layout->stride)};
    pw_stream_update_params(mStream, params, 1);
}

void Stream::onStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* error)
{
    auto* self = static_cast<Stream*>(data);
    self->mStreaming = state == PW_STREAM_STATE_STREAMING;
    if (state == PW_STREAM_STATE_ERROR)
        self->report(std::string("failed: ") + (error && *error ? error : "no reason given"));
}

void Stream::onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<Stream*>(data);
    if (id != SPA_PARAM_Format)
        return;
    if (!param) {
        self->mWidth = 0;
        self->mHeight = 0;
        return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    self->mFormat = info.format;
    self->requestBuffers(info.size.width, info.size.height);
    self->mWidth = info.size.width;
    self->mHeight = info.size.height;
}

void Stream::onAddBuffer(void* data, pw_buffer* buffer)
{
    auto* self = static_cast<Stream*>(data);
    auto* busy = static_cast<spa_meta_busy*>(spa_buffer_find_meta_data(buffer->buffer, SPA_META_Busy, sizeof(spa_meta_busy)));
    self->mHeld.add(buffer, busy ? &busy->count : nullptr);
    self->mToldSmallBuffer = false;
}

void Stream::onRemoveBuffer(void* data, pw_buffer* buffer)
{
    auto* self = static_cast<Stream*>(data);
    std::lock_guard<std::recursive_mutex> guard(self->mBufferMutex);
    ++self->mGeneration;
    self->mHeld.remove(buffer);
}

} // namespace framesharing::detail
