#pragma once

#include "cinder/app/Window.h"

#include <csignal>

namespace cinder::app::launch_state {

// The window of the current launch, destroyed by cleanupLaunch after the application is gone.
extern WindowRef window;

// Set by the SIGTERM and SIGINT handlers; the loop looks at it on every wake-up.
extern volatile std::sig_atomic_t terminateSignal;

void installTerminationHandlers();
void restoreTerminationHandlers();

} // namespace cinder::app::launch_state
