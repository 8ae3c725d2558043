#pragma once

#include "framesharing/Server.h"

#include <memory>
#include <string>

namespace framesharing {

// Holds at most one server: empty until first named; destroying it stops and releases its server.
class ServerHolder {
public:
    ServerHolder() = default;
    ServerHolder(const ServerHolder&) = delete;
    ServerHolder& operator=(const ServerHolder&) = delete;

    // Creates the server under this name on the current GL context, or renames the one held.
    void setName(const std::string& name)
    {
        if (mServer)
            mServer->setName(name);
        else
            mServer = std::make_unique<Server>(name);
    }

    std::string getName() const { return mServer ? mServer->getName() : std::string(); }
    bool hasServer() const { return mServer != nullptr; }

    // Publishes the whole texture (anything with getId, getWidth and getHeight behind ->).
    // A null texture or an empty holder publishes nothing.
    template <class TextureRef>
    void publish(const TextureRef& texture, bool flipped)
    {
        if (!mServer || !texture)
            return;
        const double width = texture->getWidth();
        const double height = texture->getHeight();
        mServer->publishFrame(texture->getId(), GL_TEXTURE_2D, 0, 0, width, height, width, height, flipped);
    }

private:
    std::unique_ptr<Server> mServer;
};

} // namespace framesharing
