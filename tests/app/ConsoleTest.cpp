#include "ConsoleCapture.h"

#include "cinder/app/Console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

using cinder::app::console;

namespace {

// Captures what reaches std::cout's buffer, as the application's tests do.
class ConsoleTest : public ::testing::Test {
protected:
    std::string captured() const { return mCapture.text(); }

private:
    orvane::test::ConsoleCapture mCapture;
};

std::string expectedLine(int thread, int line)
{
    return "thread " + std::to_string(thread) + " line " + std::to_string(line) + " " +
           std::string(40, static_cast<char>('a' + thread));
}

// Lines written piece by piece from two threads at once each arrive whole, in each thread's order.
TEST_F(ConsoleTest, LinesFromTwoThreadsArriveWhole)
{
    constexpr int kLines = 2000;
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 2; ++thread)
        writers.emplace_back([thread] {
            for (int line = 0; line < kLines; ++line)
                console() << "thread " << thread << " line " << line << " "
                          << std::string(40, static_cast<char>('a' + thread)) << std::endl;
        });
    for (std::thread& writer : writers)
        writer.join();

    std::istringstream lines(captured());
    int next[2] = {0, 0};
    for (std::string line; std::getline(lines, line);) {
        const int thread = line.rfind("thread 1 ", 0) == 0 ? 1 : 0;
        ASSERT_LT(next[thread], kLines) << line;
        ASSERT_EQ(line, expectedLine(thread, next[thread]));
        ++next[thread];
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

// Text goes out at each newline, the rest of a piece waits for the next; a flush sends what there
// is; a thread's unfinished text goes out when the thread ends.
TEST_F(ConsoleTest, TextGoesOutAtNewlineFlushOrThreadEnd)
{
    console() << "first\nsec";
    EXPECT_EQ(captured(), "first\n");
    console() << "ond" << std::flush;
    EXPECT_EQ(captured(), "first\nsecond");
    console() << std::endl;
    std::thread([] { console() << "unfinished"; }).join();
    EXPECT_EQ(captured(), "first\nsecond\nunfinished");
}

} // namespace
