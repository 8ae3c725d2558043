#pragma once

#include <ostream>

namespace cinder::app {

// The kit's console stream, one for each thread. Text collects until a newline (or a flush) and then
// goes to standard output through std::cout's buffer in one write, under a lock shared by every
// thread, so a line reaches the console whole even while other threads write theirs. Callers end
// each line with std::endl.
std::ostream& console();

} // namespace cinder::app
