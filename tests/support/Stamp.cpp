#include "Stamp.h"

#include <time.h>

namespace orvane::test {
namespace {

constexpr int kBlock = 16;
constexpr int kBits = 64;
constexpr std::uint64_t kMicrosMask = (std::uint64_t(1) << 48) - 1;

std::uint64_t nowMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (std::uint64_t(now.tv_sec) * 1000000 + std::uint64_t(now.tv_nsec) / 1000) & kMicrosMask;
}

} // namespace

double Stamp::ageMs() const
{
    return double((nowMicros() - sentMicros) & kMicrosMask) / 1000.0;
}

std::optional<Stamp> readStamp(const cv::Mat& picture)
{
    const int x0 = kBlock, y0 = picture.rows - 2 * kBlock;
    if (picture.type() != CV_8UC3 || y0 < 0 || x0 + kBits * kBlock > picture.cols)
        return std::nullopt;
    std::uint64_t value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The block's middle, away from edges the encoder smears.
        const cv::Rect middle(x0 + bit * kBlock + 4, y0 + 4, kBlock - 8, kBlock - 8);
        const cv::Scalar mean = cv::mean(picture(middle));
        const double level = (mean[0] + mean[1] + mean[2]) / 3.0;
        if (level > 64 && level < 192)
            return std::nullopt;
        value = value << 1 | (level >= 192 ? 1 : 0);
    }
    return Stamp{value >> 16, unsigned(value & 0xFFFF)};
}

unsigned numbersBetween(const Stamp& earlier, const Stamp& later)
{
    return (later.number - earlier.number) & 0xFFFF;
}

} // namespace orvane::test
