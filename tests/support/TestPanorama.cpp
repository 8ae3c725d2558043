#include "TestPanorama.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace orvane::test::panorama {
namespace {

int scale(int width)
{
    return std::max(1, width / 1920);
}

} // namespace

int topBandRows(int width)
{
    return 24 * scale(width);
}

int gridLineWidth(int width)
{
    return 4 * scale(width);
}

std::vector<Sample> samples(cv::Size size)
{
    std::vector<Sample> result;
    const int cellW = size.width / 12;
    const int cellH = size.height / 6;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 12; ++column) {
            const bool top = row < 3;
            const bool left = column < 6;
            const cv::Vec3b colour = top ? (left ? kRed : kGreen) : (left ? kBlue : kYellow);
            const char* name = top ? (left ? "top-left" : "top-right") : (left ? "bottom-left" : "bottom-right");
            // The cell's centre, except in the top row, whose upper part is the band.
            const int y = row == 0 ? (topBandRows(size.width) + cellH) / 2 : row * cellH + cellH / 2;
            result.push_back({name, {column * cellW + cellW / 2, y}, colour});
        }
    }
    const int bandY = topBandRows(size.width) / 2;
    for (int column = 0; column < 12; ++column)
        result.push_back({"top band", {column * cellW + cellW / 2, bandY}, kWhite});
    // Line crossings inside the picture, where both line directions are black (a line sits at
    // each twelfth of the width and sixth of the height, rounded down).
    for (int row = 1; row < 6; ++row)
        for (int column = 1; column < 12; column += 2)
            result.push_back({"grid crossing", {size.width * column / 12, size.height * row / 6}, kBlack});
    return result;
}

bool near(const cv::Vec3b& actual, const cv::Vec3b& expected, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(actual[c]) - int(expected[c])) > tolerance)
            return false;
    return true;
}

std::string mismatches(const cv::Mat& picture)
{
    std::ostringstream out;
    for (const auto& sample : samples(picture.size())) {
        const cv::Vec3b actual = picture.at<cv::Vec3b>(sample.at);
        if (!near(actual, sample.colour))
            out << sample.what << " at " << sample.at << ": BGR " << actual << " expected " << sample.colour << "\n";
    }
    return out.str();
}

} // namespace orvane::test::panorama
