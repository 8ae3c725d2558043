#include "XServer.h"

#include "Patience.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::test {

// Xvfb writes the display number it chose on standard output once it accepts connections. It keeps
// running between clients (no reset), so a client connecting as the last one leaves is not refused.
// Servers starting together now and then fail to set up their keyboard ("XKB: Failed to compile
// keymap"); another start goes through.
XServer::XServer()
{
    constexpr int kStarts = 3;
    for (int start = 0; start < kStarts && mDisplay.empty(); ++start) {
        auto process = std::make_unique<Process>(
            "Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
        const auto number = process->readLine(Process::Duration(20000));
        if (!number || number->empty() || number->find_first_not_of("0123456789") != std::string::npos)
            continue;
        mProcess = std::move(process);
        mDisplay = ":" + *number;
    }
    if (mDisplay.empty())
        throw std::runtime_error("Xvfb did not start");
}

void XServer::makeDefault() const
{
    setenv("DISPLAY", mDisplay.c_str(), 1);
}

std::string windowOf(pid_t pid, std::chrono::seconds limit)
{
    const std::string found = runCommand("timeout " + std::to_string(patient(limit).count() / 1000.0) +
                                         " xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                                         " 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

} // namespace orvane::test
