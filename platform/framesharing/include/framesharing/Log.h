#pragma once

#include <functional>
#include <string>

namespace framesharing {

// Where frame sharing's console lines go. The sink gets one whole line at a time, without its newline,
// on whichever thread found the fault: PipeWire's loop thread ("framesharing") for connection and
// stream faults, the publishing (GL) thread for faults found while sending a frame. The default
// writes the line and its newline to standard output in one call; an empty function restores it.
void setLogSink(std::function<void(const std::string& line)> sink);

} // namespace framesharing
