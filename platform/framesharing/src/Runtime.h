#pragma once

#include "Links.h"

#include <pipewire/pipewire.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace framesharing::detail {

class Stream;

// The process's one connection to PipeWire: library init, a thread loop, a context and a core,
// shared by every server. Loses and regains the daemon by itself, retrying on a timer on its loop.
// Without a loop (it could not be made) it stays unconnected and publishing does nothing.
class Runtime {
public:
    static std::shared_ptr<Runtime> acquire();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Holds the loop's lock for a scope; every PipeWire call outside the loop's callbacks needs it.
    class Lock {
    public:
        explicit Lock(Runtime& runtime) : mLoop(runtime.mLoop)
        {
            if (mLoop)
                pw_thread_loop_lock(mLoop);
        }
        ~Lock()
        {
            if (mLoop)
                pw_thread_loop_unlock(mLoop);
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* mLoop;
    };

    // Loop lock held: streams are opened on the core while it is connected, and closed when it goes.
    void attach(Stream& stream);
    void detach(Stream& stream);
    pw_core* core() const { return mCoreUsable ? mCore : nullptr; }

    // Without the lock: whether publishing can get anywhere now.
    bool connected() const { return mConnected.load(std::memory_order_acquire); }

private:
    Runtime();
    bool connect();
    void teardown();
    void reportOutage(const char* what, int error); // error 0: no reason in parentheses
    void armRetry(long milliseconds);

    // PipeWire's callbacks, each on the loop thread with the loop locked.
    static void onCoreError(void* data, uint32_t id, int seq, int res, const char* message);
    static void onCoreDone(void* data, uint32_t id, int seq);
    static void onRetry(void* data, uint64_t expirations);

    pw_thread_loop* mLoop = nullptr;
    pw_context* mContext = nullptr;
    pw_core* mCore = nullptr;
    spa_hook mCoreListener{};
    pw_core_events mCoreEvents{};
    std::unique_ptr<Links> mLinks; // this connection's; the streams are told of each
    spa_source* mRetryTimer = nullptr;
    bool mCoreUsable = false;
    bool mInOutage = false;
    int mSyncSeq = 0;
    std::atomic<bool> mConnected{false};
    std::vector<Stream*> mStreams;
    std::set<std::string> mReportedCoreErrors; // this connection's, so each is told once
};

} // namespace framesharing::detail
