/*
 * Passes the tests' result through once cinder's worker threads are joined, and returns 1
 * otherwise.
 */
#include "EndWorkerThreads.h"

#include "cinder/WorkerThreads.h"

#include <cstdio>

namespace orvane::test {

int endWorkerThreads(int testsResult)
{
    if (cinder::joinWorkerThreads())
        return testsResult;
    std::fprintf(stderr, "worker threads could not be ended before exit\n");
    return 1;
}

} // namespace orvane::test
