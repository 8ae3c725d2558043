#pragma once

#include <string>

namespace orvane::test {

// The address the application opens in test and benchmark processes: the local test stream on
// 127.0.0.1 at a port picked as the process starts.
const std::string& testStreamAddress();
// Its port, where the test starts the stream.
int testStreamPort();

} // namespace orvane::test
