#pragma once

#include <string>

namespace orvane::test {

// The address the application opens in test and benchmark processes: ORVANE_TEST_STREAM_ADDRESS
// when set, else the local test stream on 127.0.0.1 at a port picked as the process starts.
const std::string& testStreamAddress();
// Its port, where the test starts the stream (0 for an address set from outside without one).
int testStreamPort();

} // namespace orvane::test
