/*
 * Presents an OpenCV matrix as an image source. The element depth picks the data type, and the
 * channel count picks the colour model and channel order, using OpenCV's blue-first order for
 * three and four channels.
 */
#include "cinder/ImageSourceCvMat.h"

namespace cinder {

ImageSourceCvMat::ImageSourceCvMat(const cv::Mat& mat) : mMat(mat)
{
    switch (mat.depth()) {
    case CV_8U: mDataType = DataType::UINT8; break;
    case CV_16U: mDataType = DataType::UINT16; break;
    case CV_32F: mDataType = DataType::FLOAT32; break;
    // Any other depth, such as signed or double, is refused at construction.
    default: throw ImageIoExceptionIllegalDataType("Unsupported OpenCV matrix depth for an image source.");
    }
}

ImageSource::ColorModel ImageSourceCvMat::getColorModel() const
{
    switch (mMat.channels()) {
    case 1: return ColorModel::GRAY;
    case 3:
    case 4: return ColorModel::RGB;
    default: return ColorModel::UNKNOWN;
    }
}

ImageSource::ChannelOrder ImageSourceCvMat::getChannelOrder() const
{
    switch (mMat.channels()) {
    case 1: return ChannelOrder::Y;
    case 3: return ChannelOrder::BGR;
    case 4: return ChannelOrder::BGRA;
    default: return ChannelOrder::UNKNOWN;
    }
}

} // namespace cinder
