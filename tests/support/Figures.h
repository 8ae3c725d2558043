#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace orvane::test {

// The value a share p (0 to 1) of the samples lie below, from the sorted samples; 0 when there
// are none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// The sorted samples' middle one (the upper of the two middle ones for an even count).
inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

inline double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (const double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

// Minor page faults this process has taken so far.
inline long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace orvane::test
