/*
 * Publishes one named server's frames as a PipeWire video source. It also reports its creation,
 * renames, frames and stop as events through notify. Each Server holds the process's shared
 * Runtime and owns one Stream, which is attached under the loop lock. publishFrame always
 * notifies, then sends only when the region rounds to whole pixels. Its Readback checks and copies
 * the texture inside the stream's prepare and write callbacks. stop detaches and frees the stream
 * before dropping the runtime, and the destructor calls it.
 */
#include "framesharing/Server.h"

#include "Log.h"
#include "Notify.h"
#include "Readback.h"
#include "Runtime.h"
#include "Stream.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace framesharing {

namespace {
// A region's extent in whole pixels: none when it rounds to nothing (or is no number), and at most
// the largest 64-bit count.
uint64_t pixelsOf(double extent)
{
    // The negated test also catches NaN and negatives. For example, 0.4 gives 0 and 1919.6 gives
    // 1920.
    if (!(extent >= 0.5))
        return 0;
    // Values at or above 2^64 fall outside uint64_t, so 1e30 becomes the largest count.
    if (extent >= 18446744073709551616.0) // 2^64
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(std::round(extent));
}
} // namespace

struct Server::Impl {
    std::string name;
    // Shared, so the one Runtime lives while any server is still running.
    std::shared_ptr<detail::Runtime> runtime;
    // Null once stopped, which is how isStopped and stop tell.
    std::unique_ptr<detail::Stream> stream;
    detail::Readback readback;
    bool toldUnreadable = false; // since the last frame that could be read
};

Server::Server(const std::string& name) : mImpl(std::make_unique<Impl>())
{
    mImpl->name = name;
    mImpl->runtime = detail::Runtime::acquire();
    // The stream holds a reference to the runtime, which this Impl keeps alive longer than the
    // stream.
    mImpl->stream = std::make_unique<detail::Stream>(*mImpl->runtime, name);
    {
        detail::Runtime::Lock lock(*mImpl->runtime);
        mImpl->runtime->attach(*mImpl->stream);
    }
    Event event;
    event.kind = Event::Kind::Created;
    event.name = name;
    detail::notify(event);
}

Server::~Server() { stop(); }

void Server::setName(const std::string& name)
{
    Event event;
    event.kind = Event::Kind::Renamed;
    // The old name is captured before it is overwritten, so the event carries both names.
    event.previousName = mImpl->name;
    event.name = name;
    mImpl->name = name;
    if (mImpl->stream) {
        detail::Runtime::Lock lock(*mImpl->runtime);
        // With no usable core, rename closes the node and leaves it closed until the runtime's
        // next connection opens it again.
        mImpl->stream->rename(name, mImpl->runtime->core());
    }
    detail::notify(event);
}

const std::string& Server::getName() const { return mImpl->name; }

void Server::publishFrame(GLuint textureName, GLenum target, double x, double y, double width, double height,
                          double textureWidth, double textureHeight, bool flipped)
{
    Event event;
    event.kind = Event::Kind::Published;
    event.name = mImpl->name;
    event.frame = Frame{textureName, target, x, y, width, height, textureWidth, textureHeight, flipped};
    // The event is sent even when nothing reaches PipeWire below, for example with a zero-size
    // region or a stopped server.
    detail::notify(event);

    const uint64_t pixelsWide = pixelsOf(width), pixelsHigh = pixelsOf(height);
    // For example, a width of 0.3 rounds to 0 pixels, so nothing is sent.
    if (!mImpl->stream || pixelsWide == 0 || pixelsHigh == 0)
        return;
    const Frame& frame = event.frame;
    detail::Readback& readback = mImpl->readback;
    // The stream writes only frames its buffers hold, whose sizes fit in 32 bits.
    mImpl->stream->send(
        pixelsWide, pixelsHigh,
        [&] {
            if (readback.canRead(frame, static_cast<uint32_t>(pixelsWide), static_cast<uint32_t>(pixelsHigh))) {
                // Clearing the flag here means the next unreadable frame after a readable one is
                // logged again.
                mImpl->toldUnreadable = false;
                return true;
            }
            // An empty problem means there is nothing to log, and the flag stays as it was.
            if (!readback.problem().empty() && !mImpl->toldUnreadable) {
                mImpl->toldUnreadable = true;
                detail::logLine("frame sharing: server \"" + mImpl->name + "\" cannot read texture " +
                                std::to_string(frame.textureName) + " back: " + readback.problem() +
                                "; nothing is sent");
            }
            return false;
        },
        [&](uint8_t* pixels, uint32_t stride, detail::PixelLayout layout) {
            readback.read(frame, static_cast<uint32_t>(pixelsWide), static_cast<uint32_t>(pixelsHigh), pixels, stride,
                          layout);
        });
}

void Server::stop()
{
    // A second call, such as the destructor's after an explicit stop, does nothing.
    if (!mImpl->stream)
        return;
    {
        detail::Runtime::Lock lock(*mImpl->runtime);
        mImpl->runtime->detach(*mImpl->stream);
    }
    // The stream is freed only after detach, so the runtime's connect and teardown never reach it
    // again.
    mImpl->stream.reset();
    mImpl->readback.release();
    // Dropped last: when this is the final holder, the runtime's teardown runs after this server's
    // stream is already gone.
    mImpl->runtime.reset();
    Event event;
    event.kind = Event::Kind::Stopped;
    event.name = mImpl->name;
    detail::notify(event);
}

bool Server::isStopped() const { return !mImpl->stream; }

} // namespace framesharing
