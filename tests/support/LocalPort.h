#pragma once

namespace orvane::test {

// A TCP port on 127.0.0.1 that was free a moment ago (the kernel's pick for an ephemeral bind).
// Another process may take it before the caller binds it: callers retry on a failed bind.
int freeLocalPort();

} // namespace orvane::test
