#include "ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvane::test {

ScratchDir::ScratchDir()
{
    char pattern[] = "/tmp/orvane-scratch-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("no scratch directory");
    mPath = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

} // namespace orvane::test
