#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::test {

// Captures standard output's stream (the kit's console) for its lifetime.
class ConsoleCapture {
public:
    ConsoleCapture() : mPrevious(std::cout.rdbuf(mBuffer.rdbuf())) {}
    ~ConsoleCapture() { std::cout.rdbuf(mPrevious); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // What was written since the last takeLines, as it came.
    std::string text() const { return mBuffer.str(); }

    // The whole lines written since the last call.
    std::vector<std::string> takeLines()
    {
        std::vector<std::string> lines;
        std::istringstream in(mBuffer.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        mBuffer.str("");
        return lines;
    }

private:
    std::ostringstream mBuffer;
    std::streambuf* mPrevious;
};

} // namespace orvane::test
