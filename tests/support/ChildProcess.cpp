/*
 * Starts child processes with fork and execvp, optionally with standard output and error sent to a
 * file, and follows each one to its exit. ChildProcess keeps the decoded exit status in mStatus,
 * which stays -1 until running or wait reaps the child. terminate and the destructor check it, so
 * a pid that was already reaped is not signalled again. runAndCapture uses the same spawn over a
 * pipe: it reads until the child closes its end, then reaps it.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

namespace {

// argv is built before fork and points into the caller's strings, so the child only redirects and
// execs. A negative outputFd leaves the child's output where the parent's goes.
pid_t spawn(const std::vector<std::string>& arguments, int outputFd, bool mergeErrors)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // no daemons left behind by a test that crashes
        if (outputFd >= 0)
            dup2(outputFd, STDOUT_FILENO);
        if (outputFd >= 0 && mergeErrors)
            dup2(outputFd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // 127 is the status the parent sees when execvp fails, for example when the program is not
        // on PATH. _exit skips the atexit handlers and stream buffers the child copied from the
        // parent.
        _exit(127);
    }
    return pid;
}

// A normal exit gives its own code; a death by signal gives 128 plus the signal, so SIGTERM (15)
// gives 143.
int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile)
{
    int fd = -1;
    // O_CLOEXEC closes only this descriptor at exec; the dup2 copies made in the child do not
    // carry the flag, so the program still writes to the file. When open fails, fd stays -1 and
    // the child keeps the test's output.
    if (!outputFile.empty())
        fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    mPid = spawn(arguments, fd, true);
    // The parent's copy is no longer needed after fork; the child holds the file through its own
    // descriptors.
    if (fd >= 0)
        close(fd);
}

ChildProcess::~ChildProcess()
{
    if (mPid > 0 && running())
        terminate();
}

bool ChildProcess::running()
{
    if (mStatus >= 0)
        return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. Only a return of mPid means it was
    // reaped, and the status is kept because the pid cannot be waited on a second time.
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
        mStatus = decode(status);
        return false;
    }
    return true;
}

int ChildProcess::wait()
{
    if (mStatus < 0) {
        int status = 0;
        if (waitpid(mPid, &status, 0) == mPid)
            mStatus = decode(status);
    }
    return mStatus;
}

void ChildProcess::terminate()
{
    if (mStatus >= 0)
        return;
    kill(mPid, SIGTERM);
    wait();
}

std::string runAndCapture(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = spawn(arguments, fds[1], false);
    // The parent must close its write end, or read would never see end of file after the child
    // closes its standard output.
    close(fds[1]);
    std::string output;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof(chunk))) > 0)
        output.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

} // namespace orvane::test
