#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::test {

// A child process started from an argument list (PATH searched); killed and reaped when destroyed.
// Its output goes where the test's goes unless redirected (standard output and error) to a file.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running();                 // false once it has exited (reaps it)
    int wait();                     // exit status (128 + signal when killed)
    void terminate();               // SIGTERM, then wait
    pid_t pid() const { return mPid; }

private:
    pid_t mPid = -1;
    int mStatus = -1;
};

// Runs a command to its end and returns what it wrote on standard output.
std::string runAndCapture(const std::vector<std::string>& arguments);

} // namespace orvane::test
