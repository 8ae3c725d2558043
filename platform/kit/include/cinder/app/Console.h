#pragma once

#include <ostream>

namespace cinder::app {

// The kit's console stream: the process's standard output. Callers end each line with std::endl,
// so every line is flushed as it is written.
std::ostream& console();

} // namespace cinder::app
