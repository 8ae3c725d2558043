// OpenCV's parallel loops start worker threads; the kit ends them and waits until they are gone.
#include "cinder/WorkerThreads.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace {

long threadCount()
{
    using std::filesystem::directory_iterator;
    return long(std::distance(directory_iterator("/proc/self/task"), directory_iterator{}));
}

// A loop long enough in each band that the workers take part.
void runParallelLoop()
{
    cv::parallel_for_(cv::Range(0, 64), [](const cv::Range&) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
}

} // namespace

TEST(WorkerThreads, EndedAndGoneThenStartedAgainByTheNextLoop)
{
    if (cv::getNumThreads() < 2)
        GTEST_SKIP() << "OpenCV runs its loops on one thread here";
    const int threads = cv::getNumThreads();
    const long before = threadCount();
    runParallelLoop();
    ASSERT_GT(threadCount(), before) << "the loop started no worker";

    ASSERT_TRUE(cinder::joinWorkerThreads());
    // Joined, not only told to end: they are gone as the call returns.
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(cv::getNumThreads(), threads);

    runParallelLoop();
    EXPECT_GT(threadCount(), before) << "no worker after the join";
    EXPECT_TRUE(cinder::joinWorkerThreads());
    EXPECT_EQ(threadCount(), before);
}
