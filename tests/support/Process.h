#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::test {

// Runs a shell command and returns what it wrote on standard output.
std::string runCommand(const std::string& command);

// A child process whose standard output goes to a temporary file; killed if still running when
// the object goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return mPid; }
    void signal(int signum) const;
    // The raw wait status once the process has ended within the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::string output() const;

private:
    pid_t mPid = -1;
    bool mReaped = false;
    std::string mOutputPath;
};

} // namespace orvane::test
