/*
 * Keeps the application name behind a mutex so any thread may set or read it.
 */
#include "framesharing/ApplicationName.h"

#include <cerrno>
#include <mutex>

namespace framesharing {

namespace {
std::mutex gNameMutex;
std::string gName;
} // namespace

void setApplicationName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(gNameMutex);
    gName = name;
}

std::string getApplicationName()
{
    std::lock_guard<std::mutex> guard(gNameMutex);
    // An empty name falls back to the program's short invocation name.
    return gName.empty() ? std::string(program_invocation_short_name) : gName;
}

} // namespace framesharing
