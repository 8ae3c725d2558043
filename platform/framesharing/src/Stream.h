#pragma once

#include "HeldBuffers.h"
#include "PixelLayout.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace framesharing::detail {

class Runtime;

// One server's PipeWire video source. Lives as long as its server; its pw_stream comes and goes with
// the daemon connection. open/close/rename run with the loop locked; send runs on the GL thread.
class Stream {
public:
    Stream(Runtime& runtime, std::string name);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void open(pw_core* core);
    void close();
    void rename(const std::string& name, pw_core* core);

    // A link was made from the node given, or one went away; loop lock held.
    void linkAdded(uint32_t link, uint32_t outputNode);
    void linkRemoved(uint32_t link);

    // Writes one frame of width x height four-byte pixels, top row first, into a free buffer and queues
    // it. prepare runs before a buffer is taken (false: nothing to send); write fills rows of the given
    // stride, pixels laid out as the client chose.
    // Returns at once when no client takes frames. A size whose frames no PipeWire buffer can hold is
    // refused, with one line the first time that size comes.
    using Prepare = std::function<bool()>;
    using Write = std::function<void(uint8_t* pixels, uint32_t stride, PixelLayout layout)>;
    void send(uint64_t width, uint64_t height, const Prepare& prepare, const Write& write);

private:
    void updateFormat();
    const spa_pod* buildFormat(spa_pod_builder& builder) const;
    static const spa_pod* buildBuffers(spa_pod_builder& builder, uint32_t size, uint32_t stride);
    void requestBuffers(uint32_t width, uint32_t height);
    void renewPool();
    pw_buffer* dequeueFree();
    void report(const std::string& what) const;

    // PipeWire's stream callbacks, each on the loop thread with the loop locked.
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onParamChanged(void* data, uint32_t id, const spa_pod* param);
    static void onAddBuffer(void* data, pw_buffer* buffer);
    static void onRemoveBuffer(void* data, pw_buffer* buffer);

    Runtime& mRuntime;
    std::string mName;
    pw_stream* mStream = nullptr;
    spa_hook mListener{};
    pw_stream_events mEvents{};
    HeldBuffers mHeld; // the pool's buffers and the links to the node, under the loop lock
    bool mRenewTurn = false; // which of two offers, alike to clients, makes PipeWire renew the pool

    // Written with the loop lock held; the size is read without it to skip the lock on every frame.
    std::atomic<uint32_t> mWantWidth{1920}, mWantHeight{1080};
    uint64_t mGeneration = 0; // bumped when buffers go away; also under mBufferMutex

    std::atomic<bool> mStreaming{false};
    std::atomic<uint32_t> mWidth{0}, mHeight{0}; // negotiated size
    std::atomic<uint32_t> mFormat{SPA_VIDEO_FORMAT_UNKNOWN}; // negotiated pixel format
    std::atomic<bool> mToldSmallBuffer{false};   // once per pool
    std::set<std::pair<uint64_t, uint64_t>> mRefusedSizes; // told of; on the publishing thread

    // Held while a dequeued buffer is written outside the loop lock, so that the loop cannot unmap it.
    // Recursive: close() holds it around pw_stream_destroy, which may call onRemoveBuffer on that thread.
    std::recursive_mutex mBufferMutex;
};

} // namespace framesharing::detail
