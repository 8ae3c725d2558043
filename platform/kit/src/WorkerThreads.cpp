#include "cinder/WorkerThreads.h"

#include <oneapi/tbb/global_control.h>
#include <opencv2/core/utility.hpp>

#include <new>

namespace cinder {

bool joinWorkerThreads()
{
    const int threads = cv::getNumThreads();
    // Held first, so the scheduler outlives OpenCV's arena and finalize has workers to wait for.
    oneapi::tbb::task_scheduler_handle handle{oneapi::tbb::attach{}};
    cv::setNumThreads(0); // OpenCV lets go of its arena
    const bool joined = oneapi::tbb::finalize(handle, std::nothrow);
    cv::setNumThreads(threads);
    return joined;
}

} // namespace cinder
