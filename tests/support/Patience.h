#pragma once

#include <chrono>
#include <cstdlib>

namespace orvane::test {

// How many times longer than on an idle machine a test waits for what it waits on: the number in
// ORVANE_TEST_PATIENCE (scripts/test-sanitize sets it to the sanitizers' slowdown), 1 when it is
// unset or less. It scales deadlines only: what a test waits for stays the same.
inline double patience()
{
    static const double factor = [] {
        const char* const text = std::getenv("ORVANE_TEST_PATIENCE");
        const double value = text ? std::strtod(text, nullptr) : 1.0;
        return value > 1.0 ? value : 1.0;
    }();
    return factor;
}

// A deadline written for an idle machine, scaled by patience().
template <class Rep, class Period>
std::chrono::milliseconds patient(std::chrono::duration<Rep, Period> limit)
{
    const auto ms = std::chrono::duration<double, std::milli>(limit).count() * patience();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms + 0.5));
}

// The same for a deadline in milliseconds as an int (capture timeouts).
inline int patientMs(int limitMs)
{
    return static_cast<int>(patient(std::chrono::milliseconds(limitMs)).count());
}

} // namespace orvane::test
