// Runs a command inside a private PipeWire session (own runtime directory, session bus, pipewire
// and wireplumber) and ends the session afterwards; exits with the command's exit status.
//   with-pipewire COMMAND [ARGS...]
#include "PipeWireSession.h"
#include "Process.h"

#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gSignal = 0;

void remember(int signum)
{
    gSignal = signum;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: with-pipewire COMMAND [ARGS...]" << std::endl;
        return 2;
    }
    // The command runs in a process group of its own: a signal for this process is passed on to
    // it, and the session is ended once it has exited.
    for (const int signum : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signum, remember);
    try {
        const orvane::test::PipeWireSession session;
        orvane::test::Process::Options options;
        options.inheritOutput = true;
        orvane::test::Process command(argv[1], std::vector<std::string>(argv + 2, argv + argc), options);
        while (!command.wait(std::chrono::milliseconds(100))) {
            if (const int signum = gSignal) {
                gSignal = 0;
                command.signal(signum);
            }
        }
        return command.exitCode().value_or(1);
    } catch (const std::exception& error) {
        std::cerr << "with-pipewire: " << error.what() << std::endl;
        return 1;
    }
}
