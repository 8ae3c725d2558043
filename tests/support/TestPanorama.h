#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace orvane::test {

// What the RTSP test stream shows, for checking decoded or rendered pictures of it.
// Equirectangular: x is longitude (-180 at the left edge), y is latitude (+90 at the top edge).
// A black grid line every 30 degrees both ways (the 0-degree ones split the quadrants), solid
// quadrants, and a white band over the top rows. Colours are BGR, as cv::VideoCapture delivers them.
namespace panorama {

const cv::Vec3b kRed{0, 0, 255};       // top left
const cv::Vec3b kGreen{0, 255, 0};     // top right
const cv::Vec3b kBlue{255, 0, 0};      // bottom left
const cv::Vec3b kYellow{0, 255, 255};  // bottom right
const cv::Vec3b kWhite{255, 255, 255}; // top band
const cv::Vec3b kBlack{0, 0, 0};       // grid lines

// Rows of the white band along the top edge, for a picture width.
int topBandRows(int width);
// Width of a grid line in pixels, for a picture width.
int gridLineWidth(int width);

struct Sample {
    std::string what;
    cv::Point at;
    cv::Vec3b colour;
};

// Points well inside solid areas (every grid cell of each quadrant, the top band, and grid
// line crossings), with the colour each must show.
std::vector<Sample> samples(cv::Size size);

// True when every channel is within tolerance of the expected colour (H.264 at 4:2:0 and the
// YUV-to-BGR conversion shift solid colours by a few tens at most).
bool near(const cv::Vec3b& actual, const cv::Vec3b& expected, int tolerance = 48);

// Every sample point of a BGR picture that does not show its colour, a line each; empty when all match.
std::string mismatches(const cv::Mat& picture);

} // namespace panorama
} // namespace orvane::test
