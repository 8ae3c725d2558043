#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <string>

namespace framesharing {

// A named source of frames for other applications: one PipeWire video source node whose node.name
// is the server's name. Created on the GL context current at that moment; publishing, renaming and
// stopping must happen on that context's thread. Without a PipeWire daemon it does nothing and
// comes back by itself once the daemon is there.
class Server {
public:
    explicit Server(const std::string& name);
    ~Server(); // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // PipeWire fixes node.name when the node is made, so a rename replaces the node by one under the
    // new name; clients then take frames by the new name (a client of the old node is unlinked).
    void setName(const std::string& name);
    const std::string& getName() const;

    // Reads the region back from the texture and sends it to the connected clients as RGBA, upright
    // (top row first); a one-channel texture goes out grey. Does nothing while no client takes frames,
    // or for a region of zero width or height; a region too large for a PipeWire buffer is refused,
    // with one line the first time its size comes, and a texture or region that cannot be read back
    // as colours (an integer or depth format, a wrong target, a region past the texture's edge, a
    // format no framebuffer can be made of) sends nothing, with one line until a frame can be read
    // again.
    // A new region size renegotiates the stream and that frame is skipped. The caller's GL state is
    // left as it was.
    void publishFrame(GLuint textureName, GLenum target, double x, double y, double width, double height,
                      double textureWidth, double textureHeight, bool flipped);

    // Removes the node and releases the server's GL and PipeWire resources; later calls do nothing.
    void stop();
    bool isStopped() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace framesharing
