#pragma once

namespace orvane::test {

// What a test process's main returns once its tests have run: their result, after the worker
// threads that libraries started for them are ended and gone, so that none is still ending while
// the process exits (and a leak check at exit walks its threads). 1, with a line, when they could
// not be ended.
int endWorkerThreads(int testsResult);

} // namespace orvane::test
