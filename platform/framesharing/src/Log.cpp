#include "Log.h"

#include "framesharing/Log.h"

#include <cstdio>
#include <mutex>

namespace framesharing {

namespace {

std::mutex gSinkMutex;
std::function<void(const std::string&)> gSink;

// One fwrite takes stdout's lock for the whole line, so lines from other threads cannot cut into it.
void writeToStandardOutput(const std::string& line)
{
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void setLogSink(std::function<void(const std::string& line)> sink)
{
    std::lock_guard<std::mutex> guard(gSinkMutex);
    gSink = std::move(sink);
}

namespace detail {

void logLine(const std::string& line)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> guard(gSinkMutex);
        sink = gSink;
    }
    if (sink)
        sink(line);
    else
        writeToStandardOutput(line);
}

} // namespace detail
} // namespace framesharing
