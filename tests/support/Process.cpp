#include "Process.h"

#include "Patience.h"

#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace orvane::test {

std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error systemError(const std::string& what, int error)
{
    return std::runtime_error(what + ": " + std::strerror(error));
}

std::vector<std::string> childEnvironment(const Process::Options& options)
{
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool dropped = options.env.count(name) > 0;
        for (const auto& unset : options.unsetEnv)
            dropped = dropped || unset == name;
        if (!dropped)
            result.push_back(text);
    }
    for (const auto& [name, value] : options.env)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        if (pipe2(fd, O_CLOEXEC) != 0)
            throw systemError("pipe2", errno);
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i)
    {
        if (fd[i] >= 0)
            ::close(fd[i]);
        fd[i] = -1;
    }
    int take(int i) { return std::exchange(fd[i], -1); }
};

} // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args)
    : Process(program, args, Options{})
{
}

Process::Process(const std::string& program, const std::vector<std::string>& args, const Options& options)
{
    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = childEnvironment(options);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    const char* directory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    const bool inheritOutput = options.outputFile.empty() && options.inheritOutput;

    Pipe output;
    Pipe execStatus; // carries errno when exec fails; closed by a successful exec
    int outputFile = -1;
    if (!options.outputFile.empty()) {
        outputFile = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outputFile < 0)
            throw systemError("cannot open " + options.outputFile, errno);
    }

    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        if (outputFile >= 0)
            ::close(outputFile);
        throw systemError("fork", error);
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // nothing left behind by a test that crashes
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        int error = 0;
        const bool redirected = outputFile >= 0
            ? dup2(outputFile, STDOUT_FILENO) >= 0 && dup2(outputFile, STDERR_FILENO) >= 0
            : inheritOutput || dup2(output.fd[1], STDOUT_FILENO) >= 0;
        if (!redirected || (directory && chdir(directory) != 0))
            error = errno;
        else {
            execvpe(argv[0], argv.data(), envp.data());
            error = errno;
        }
        ssize_t ignored = ::write(execStatus.fd[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }

    setpgid(pid, pid); // also done by the child; whichever runs first wins the race
    mPid = pid;
    output.closeEnd(1);
    execStatus.closeEnd(1);
    if (outputFile >= 0 || inheritOutput) {
        if (outputFile >= 0)
            ::close(outputFile);
        mOutputEnded = true;
    } else {
        mStdout = output.take(0);
    }

    int error = 0;
    ssize_t n;
    do
        n = ::read(execStatus.fd[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        release();
        throw systemError("cannot run " + program, error);
    }
}

Process::~Process()
{
    release();
}

Process::Process(Process&& other) noexcept
    : mPid(std::exchange(other.mPid, -1))
    , mStdout(std::exchange(other.mStdout, -1))
    , mPending(std::move(other.mPending))
    , mOutputEnded(other.mOutputEnded)
    , mExitCode(std::exchange(other.mExitCode, std::nullopt))
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        release();
        mPid = std::exchange(other.mPid, -1);
        mStdout = std::exchange(other.mStdout, -1);
        mPending = std::move(other.mPending);
        mOutputEnded = other.mOutputEnded;
        mExitCode = std::exchange(other.mExitCode, std::nullopt);
    }
    return *this;
}

void Process::release() noexcept
{
    if (mPid > 0) {
        if (!mExitCode) {
            ::kill(-mPid, SIGTERM);
            ::kill(-mPid, SIGCONT);
            if (!wait(Duration(3000)))
                ::kill(-mPid, SIGKILL);
        }
        // The exited leader is still unreaped, so its group id cannot have been reused: whatever
        // is left in the group is ours to end.
        ::kill(-mPid, SIGKILL);
        while (waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        mPid = -1;
    }
    if (mStdout >= 0) {
        ::close(mStdout);
        mStdout = -1;
    }
}

bool Process::fillPending(Duration timeout)
{
    if (mOutputEnded || mStdout < 0)
        return false;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
        pollfd p{mStdout, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<Duration::rep>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(mStdout, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            mOutputEnded = true;
            return false;
        }
        mPending.append(chunk, static_cast<size_t>(n));
        return true;
    }
}

std::optional<std::string> Process::readLine(Duration timeout)
{
    const auto deadline = Clock::now() + patient(timeout);
    for (;;) {
        const auto newline = mPending.find('\n');
        if (newline != std::string::npos) {
            std::string line = mPending.substr(0, newline);
            mPending.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
        if (!fillPending(std::max(Duration(0), left))) {
            if (mOutputEnded && !mPending.empty())
                return std::exchange(mPending, std::string());
            if (mOutputEnded || Clock::now() >= deadline)
                return std::nullopt;
        }
    }
}

void Process::signal(int signum)
{
    if (mPid > 0)
        ::kill(-mPid, signum);
}

void Process::terminate()
{
    signal(SIGTERM);
}

void Process::kill()
{
    signal(SIGKILL);
}

bool Process::wait(Duration timeout)
{
    if (mExitCode)
        return true;
    if (mPid <= 0)
        return false;
    const auto deadline = Clock::now() + patient(timeout);
    for (;;) {
        // WNOWAIT leaves the child a zombie until release(): see there.
        siginfo_t info{};
        const int result = waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == mPid) {
            mExitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
            return true;
        }
        if (result < 0 && errno == ECHILD) { // reaped behind our back
            mExitCode = -1;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Duration(5));
    }
}

bool Process::running()
{
    return mPid > 0 && !wait(Duration(0));
}

int Process::stop(Duration grace)
{
    if (mPid <= 0)
        return mExitCode.value_or(-1);
    if (!mExitCode) {
        terminate();
        signal(SIGCONT); // a stopped group acts on SIGTERM only once continued
        if (!wait(grace)) {
            kill();
            wait(Duration(10000));
        }
    }
    return mExitCode.value_or(-1);
}

} // namespace orvane::test
