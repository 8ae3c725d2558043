#pragma once

#include <string>

namespace framesharing::detail {

// Hands one whole line to the log sink.
void logLine(const std::string& line);

} // namespace framesharing::detail
