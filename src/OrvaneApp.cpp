#include <string>

namespace {
const std::string VideoStreamAddress = ORVANE_STREAM_ADDRESS;
}

int main()
{
    return VideoStreamAddress.empty() ? 1 : 0;
}
