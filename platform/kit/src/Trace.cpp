/*
 * Calls an installed hook when each Span starts and ends, passing the step name with false, then
 * true.
 */
#include "cinder/Trace.h"

namespace cinder::trace {

namespace {
Hook& hook()
{
    static Hook installed;
    return installed;
}
} // namespace

void setHook(Hook newHook)
{
    hook() = std::move(newHook);
}

Span::Span(const char* step) : mStep(step)
{
    if (hook())
        hook()(mStep, false);
}

Span::~Span()
{
    if (hook())
        hook()(mStep, true);
}

} // namespace cinder::trace
