// The entry point of the test programs: GoogleTest's, then the worker threads ended.
#include "EndWorkerThreads.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    return orvane::test::endWorkerThreads(result);
}
