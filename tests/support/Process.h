#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// Runs a shell command and returns what it wrote on standard output.
std::string runCommand(const std::string& command);

// A child process in a process group of its own, with its standard output on a pipe (or both
// output streams in a file, or inherited). Standard error is otherwise inherited (it shows in the test log).
// The destructor ends the whole group: SIGTERM, then SIGKILL if it has not exited within a short
// grace period; a child also dies when the test process does.
class Process {
public:
    using Duration = std::chrono::milliseconds;

    struct Options {
        // Added to (or replacing in) the parent's environment.
        std::map<std::string, std::string> env;
        // Names removed from the child's environment.
        std::vector<std::string> unsetEnv;
        // Working directory; empty keeps the parent's.
        std::string workingDirectory;
        // When set, standard output and error go to this file instead (nothing to read).
        std::string outputFile;
        // When true (and no file is given), standard output is inherited too (nothing to read).
        bool inheritOutput = false;
    };

    static Options toFile(const std::string& path)
    {
        Options options;
        options.outputFile = path;
        return options;
    }

    // Starts program (looked up on PATH when it has no slash) with args. Throws std::runtime_error
    // when the process cannot be created or the program cannot be executed.
    Process(const std::string& program, const std::vector<std::string>& args, const Options& options);
    Process(const std::string& program, const std::vector<std::string>& args = {});
    ~Process();

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;

    pid_t pid() const { return mPid; }

    // The next line of standard output without its newline, or nothing when no complete line
    // came within timeout (scaled by patience(), as wait's) or the output has ended (the last unterminated piece is returned
    // as a line once the output ends).
    std::optional<std::string> readLine(Duration timeout);
    // True once the child has closed its standard output and every line has been read.
    bool outputEnded() const { return mOutputEnded && mPending.empty(); }

    // Sends a signal to the child's whole process group; no effect once the child was reaped.
    void signal(int signum);
    void terminate();
    void kill();

    // Reaps the child if it exits within timeout (scaled by patience()); returns whether it has exited.
    bool wait(Duration timeout);
    bool running();
    // Once exited: the exit status, or 128 + the signal number when a signal ended it.
    std::optional<int> exitCode() const { return mExitCode; }

    // SIGTERM, wait up to grace, then SIGKILL and wait; returns the exit code.
    int stop(Duration grace = Duration(3000));

private:
    void release() noexcept;
    bool fillPending(Duration timeout);

    pid_t mPid = -1;
    int mStdout = -1;
    std::string mPending;
    bool mOutputEnded = false;
    std::optional<int> mExitCode;
};

} // namespace orvane::test
