/*
 * Keeps one PipeWire connection for the whole process and shares it among all streams. acquire
 * hands out a shared Runtime, making one only when none is alive. The constructor starts a thread
 * loop and connects. A lost daemon is noticed in onCoreError, which arms a timer, and onRetry then
 * tears down and reconnects. connect and teardown open and close every attached Stream, so streams
 * follow the connection without their servers acting. mInOutage limits each outage to one log
 * line, and it is cleared only when the daemon answers the sync sent after connecting.
 */
#include "Runtime.h"

#include "Log.h"
#include "Stream.h"
#include "framesharing/ApplicationName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace framesharing::detail {

namespace {
// The retry timer's repeat interval, and the delay before the first attempt when the constructor's
// connect fails.
constexpr long kRetryMilliseconds = 2000;
// The delay after a lost connection, so that the first reconnect comes sooner than the later ones.
constexpr long kFirstRetryMilliseconds = 200;

std::mutex& runtimeMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

std::shared_ptr<Runtime> Runtime::acquire()
{
    // A weak reference, so the Runtime dies with its last holder and the next acquire builds a
    // fresh one.
    static std::weak_ptr<Runtime> current;
    std::lock_guard<std::mutex> guard(runtimeMutex());
    std::shared_ptr<Runtime> runtime = current.lock();
    if (!runtime) {
        // The last release tears down under the same lock, so no new runtime starts while one stops.
        runtime.reset(new Runtime(), [](Runtime* stopping) {
            std::lock_guard<std::mutex> teardownGuard(runtimeMutex());
            delete stopping;
        });
        current = runtime;
    }
    return runtime;
}

Runtime::Runtime()
{
    // Library init comes first; the destructor's pw_deinit balances it on every path, including
    // the early returns below.
    pw_init(nullptr, nullptr);
    mCoreEvents.version = PW_VERSION_CORE_EVENTS;
    mCoreEvents.error = &Runtime::onCoreError;
    mCoreEvents.done = &Runtime::onCoreDone;

    // When this fails, mLoop stays null, so Lock does nothing, connect is never tried and
    // connected() stays false.
    mLoop = pw_thread_loop_new("framesharing", nullptr);
    if (!mLoop) {
        reportOutage("cannot make the PipeWire loop", errno);
        return;
    }
    // Without the timer, armRetry does nothing, so only the connect attempt below can succeed.
    mRetryTimer = pw_loop_add_timer(pw_thread_loop_get_loop(mLoop), &Runtime::onRetry, this);
    if (!mRetryTimer)
        logLine(std::string("frame sharing: cannot make the reconnect timer (") + std::strerror(errno) +
            "); a lost PipeWire connection stays lost");
    if (const int res = pw_thread_loop_start(mLoop); res < 0) {
        reportOutage("cannot start the PipeWire loop", -res);
        // The loop never ran, so everything made on it is destroyed here, and the destructor sees
        // a null mLoop and skips its teardown.
        if (mRetryTimer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(mLoop), mRetryTimer);
        pw_thread_loop_destroy(mLoop);
        mLoop = nullptr;
        mRetryTimer = nullptr;
        return;
    }

    // The loop thread is already running, so connect and armRetry need its lock. A failed first
    // attempt retries after 2 s and then every 2 s.
    Lock lock(*this);
    if (!connect())
        armRetry(kRetryMilliseconds);
}

Runtime::~Runtime()
{
    if (mLoop) {
        // Stopping the loop first means no callback runs while the core, streams and timer are
        // destroyed below.
        pw_thread_loop_stop(mLoop);
        // Closes the streams before the core they were made on, then disconnects the core.
        teardown();
        if (mRetryTimer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(mLoop), mRetryTimer);
        if (mContext)
            pw_context_destroy(mContext);
        pw_thread_loop_destroy(mLoop);
    }
    pw_deinit();
}

// Loop locked. The context is made on the first attempt that can make it.
bool Runtime::connect()
{
    // The context survives reconnects and is made once; if that fails, false makes the timer try
    // again on its next expiry.
    if (!mContext) {
        pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, getApplicationName().c_str(), nullptr);
        mContext = pw_context_new(pw_thread_loop_get_loop(mLoop), props, 0);
        if (!mContext) {
            reportOutage("cannot make a PipeWire context", errno);
            return false;
        }
    }
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, getApplicationName().c_str(), nullptr);
    mCore = pw_context_connect(mContext, props, 0);
    if (!mCore) {
        const int error = errno;
        // No socket to connect to, or nobody listening on it.
        if (error == EHOSTDOWN || error == ECONNREFUSED || error == ENOENT)
            reportOutage("no PipeWire daemon answers", 0);
        else
            reportOutage("cannot connect to PipeWire", error);
        return false;
    }
    // The hook is zeroed before each listener is added, because teardown removed the previous
    // connection's hook.
    spa_zero(mCoreListener);
    pw_core_add_listener(mCore, &mCoreListener, &mCoreEvents, this);
    // Each link event is passed to every attached stream. A failure to watch links is only logged,
    // and the connection still counts as made.
    mLinks = Links::watch(
        mCore,
        [this](uint32_t link, uint32_t node) {
            for (Stream* stream : mStreams)
                stream->linkAdded(link, node);
        },
        [this](uint32_t link) {
            for (Stream* stream : mStreams)
                stream->linkRemoved(link);
        });
    if (!mLinks)
        logLine(std::string("frame sharing: cannot watch PipeWire's links (") + std::strerror(errno) +
                "); buffers that clients die holding stay held");
    // The core is usable from here on, and each distinct error message may be logged once again
    // for this connection.
    mCoreUsable = true;
    mReportedCoreErrors.clear();
    // The outage ends once the daemon answers; one that accepts and then goes down is the same outage.
    mSyncSeq = pw_core_sync(mCore, PW_ID_CORE, 0);
    // Release order pairs with connected()'s acquire load, which lets send on the GL thread begin
    // publishing.
    mConnected.store(true, std::memory_order_release);
    for (Stream* stream : mStreams)
        stream->open(mCore);
    return true;
}

void Runtime::teardown()
{
    // Cleared first, so send on other threads stops early while the streams and core go away.
    mConnected.store(false, std::memory_order_release);
    mCoreUsable = false;
    for (Stream* stream : mStreams)
        stream->close();
    // The links watcher is dropped before the core it watches is disconnected.
    mLinks.reset();
    // Safe to call with no core, as onRetry does after a failed connect.
    if (mCore) {
        spa_hook_remove(&mCoreListener);
        pw_core_disconnect(mCore);
        mCore = nullptr;
    }
}

void Runtime::reportOutage(const char* what, int error)
{
    // Only the first failure of an outage is logged. For example, connect failing every 2 s yields
    // one line until onCoreDone clears mInOutage.
    if (mInOutage)
        return;
    mInOutage = true;
    std::string line = std::string("frame sharing unavailable: ") + what;
    if (error != 0)
        line += std::string(" (") + std::strerror(error) + ")";
    logLine(line);
}

void Runtime::armRetry(long milliseconds)
{
    if (!mRetryTimer)
        return;
    // Splits milliseconds into a timespec; for example, 200 gives {0, 200000000} and 2000 gives
    // {2, 0}.
    timespec value{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    timespec interval{kRetryMilliseconds / 1000, (kRetryMilliseconds % 1000) * 1000000L};
    // The first expiry comes after the given delay, then every 2 s, until onRetry disarms the
    // timer after a successful connect.
    pw_loop_update_timer(pw_thread_loop_get_loop(mLoop), mRetryTimer, &value, &interval, false);
}

void Runtime::attach(Stream& stream)
{
    mStreams.push_back(&stream);
    // Opens at once only on a usable core; otherwise the next successful connect opens it.
    if (core())
        stream.open(mCore);
}

void Runtime::detach(Stream& stream)
{
    // Closed before removal, so no pw_stream outlives its place in mStreams. remove drops every
    // entry for this stream.
    stream.close();
    mStreams.erase(std::remove(mStreams.begin(), mStreams.end(), &stream), mStreams.end());
}

// Loop thread. The core cannot be torn down inside its own callback, so the retry timer does it.
// Errors on a stream's node reach that stream as its error state; the core's own are reported here,
// each message once per connection.
void Runtime::onCoreError(void* data, uint32_t id, int /*seq*/, int res, const char* message)
{
    auto* self = static_cast<Runtime*>(data);
    // Ignores errors that are not the core's, and those arriving after the core was already marked
    // lost.
    if (id != PW_ID_CORE || !self->mCoreUsable)
        return;
    if (res != -EPIPE) {
        const std::string text = message ? message : "";
        // insert reports whether the text is new, so a repeated message is not logged again on
        // this connection.
        if (self->mReportedCoreErrors.insert(text).second)
            logLine("frame sharing: PipeWire reported an error: " + (text.empty() ? std::string("no message") : text) +
                " (" + std::strerror(-res) + ")");
        return;
    }
    // After this, core() returns null, so new streams are not opened on the dying core.
    self->mCoreUsable = false;
    self->mConnected.store(false, std::memory_order_release);
    self->reportOutage("lost the connection to PipeWire", -res);
    self->armRetry(kFirstRetryMilliseconds);
}

// Loop thread.
void Runtime::onCoreDone(void* data, uint32_t id, int seq)
{
    auto* self = static_cast<Runtime*>(data);
    // Only the reply to the sync sent in connect ends the outage; other done events are ignored.
    if (id == PW_ID_CORE && seq == self->mSyncSeq)
        self->mInOutage = false;
}

// Loop thread, loop locked.
void Runtime::onRetry(void* data, uint64_t /*expirations*/)
{
    auto* self = static_cast<Runtime*>(data);
    // The core is usable again, so an expiry that arrives after a reconnect has nothing to do.
    if (self->mCoreUsable)
        return;
    self->teardown();
    // Success disarms the timer; failure leaves the 2-s interval running for another try.
    if (self->connect())
        pw_loop_update_timer(pw_thread_loop_get_loop(self->mLoop), self->mRetryTimer, nullptr, nullptr, false);
}

} // namespace framesharing::detail
