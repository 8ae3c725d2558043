/*
 * Holds the launch's window and a flag raised by SIGTERM or SIGINT. Installing saves the previous
 * handlers and restoring puts them back; the installed flag makes a repeated call of either do
 * nothing.
 */
#include "LaunchState.h"

#include <signal.h>

namespace cinder::app::launch_state {

WindowRef window;
volatile std::sig_atomic_t terminateSignal = 0;

namespace {

struct sigaction previousTerm;
struct sigaction previousInt;
bool installed = false;

void onTerminationSignal(int)
{
    // Only writes the volatile sig_atomic_t flag, a write permitted inside a signal handler; the
    // loop acts on it.
    terminateSignal = 1;
}

} // namespace

void installTerminationHandlers()
{
    if (installed)
        return;
    terminateSignal = 0;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
    installed = true;
}

void restoreTerminationHandlers()
{
    if (!installed)
        return;
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    installed = false;
    terminateSignal = 0;
}

} // namespace cinder::app::launch_state
