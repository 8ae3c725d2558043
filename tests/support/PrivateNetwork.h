#pragma once

#include <string>

namespace orvane::test {

// Moves the calling process into a network namespace of its own whose loopback (127.0.0.1) is up
// and shared with no other process, so a fixed port cannot collide with parallel tests. Children
// started afterwards (an RTSP server, the program under test) share it. Call it first, before the
// process starts threads: other threads stay where they were. Needs CAP_SYS_ADMIN (root);
// returns false with the reason in why otherwise. An X, D-Bus or PipeWire connection over a
// filesystem socket keeps working; one already open is not affected.
bool enterPrivateNetwork(std::string* why = nullptr);

} // namespace orvane::test
