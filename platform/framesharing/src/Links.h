#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace framesharing::detail {

// The daemon's links as its registry reports them, each with its output node. Lives on one core
// connection; every callback runs with the loop locked.
class Links {
public:
    using Added = std::function<void(uint32_t link, uint32_t outputNode)>;
    using Removed = std::function<void(uint32_t link)>;

    // Null when the registry cannot be had.
    static std::unique_ptr<Links> watch(pw_core* core, Added added, Removed removed);
    ~Links();
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;

private:
    Links(pw_registry* registry, Added added, Removed removed);
    static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
                         const spa_dict* props);
    static void onGlobalRemove(void* data, uint32_t id);

    pw_registry* mRegistry;
    spa_hook mListener{};
    pw_registry_events mEvents{};
    Added mAdded;
    Removed mRemoved;
    std::set<uint32_t> mLinks;
};

} // namespace framesharing::detail
