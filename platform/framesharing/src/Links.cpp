/*
 * Mirrors the daemon's link globals from a core's registry and reports each as it appears and
 * goes. watch obtains the registry and the constructor attaches the listener; onGlobal keeps link
 * ids with a numeric output node and calls Added, and onGlobalRemove calls Removed only for ids
 * kept.
 */
#include "Links.h"

#include <cstring>
#include <utility>

namespace framesharing::detail {

std::unique_ptr<Links> Links::watch(pw_core* core, Added added, Removed removed)
{
    pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    if (!registry)
        return nullptr;
    return std::unique_ptr<Links>(new Links(registry, std::move(added), std::move(removed)));
}

Links::Links(pw_registry* registry, Added added, Removed removed)
    : mRegistry(registry), mAdded(std::move(added)), mRemoved(std::move(removed))
{
    mEvents.version = PW_VERSION_REGISTRY_EVENTS;
    mEvents.global = &Links::onGlobal;
    mEvents.global_remove = &Links::onGlobalRemove;
    pw_registry_add_listener(mRegistry, &mListener, &mEvents, this);
}

Links::~Links()
{
    spa_hook_remove(&mListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(mRegistry));
}

// A link's output node comes as the daemon's text; one that is no node id is ignored.
void Links::onGlobal(void* data, uint32_t id, uint32_t /*permissions*/, const char* type, uint32_t /*version*/,
                     const spa_dict* props)
{
    auto* self = static_cast<Links*>(data);
    // A known id is skipped, so a repeated global is reported once.
    if (!type || std::strcmp(type, PW_TYPE_INTERFACE_Link) != 0 || !props || self->mLinks.count(id))
        return;
    const char* output = spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE);
    uint32_t node = 0;
    if (!output || !spa_atou32(output, &node, 10))
        return;
    self->mLinks.insert(id);
    self->mAdded(id, node);
}

void Links::onGlobalRemove(void* data, uint32_t id)
{
    auto* self = static_cast<Links*>(data);
    // Only ids kept are reported, so the removal of any other global stays silent.
    if (self->mLinks.erase(id) != 0)
        self->mRemoved(id);
}

} // namespace framesharing::detail
