#pragma once

#include <string>

namespace orvane::test {

// A fresh directory under /tmp, removed with its contents.
class ScratchDir {
public:
    // Throws std::runtime_error when no directory can be made.
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

} // namespace orvane::test
