#pragma once

// An OpenCV matrix presented as an image source, read in place (the matrix's data is shared,
// not copied). Channels: 1 grey, 3 blue-green-red, 4 blue-green-red-alpha; other counts report
// an unknown colour model. Depths: 8-bit unsigned, 16-bit unsigned, 32-bit float; any other
// depth raises ImageIoExceptionIllegalDataType.

#include "cinder/ImageIo.h"

#include <opencv2/core.hpp>

namespace cinder {

class ImageSourceCvMat : public ImageSource {
public:
    explicit ImageSourceCvMat(const cv::Mat& mat);

    int32_t getWidth() const override { return mMat.cols; }
    int32_t getHeight() const override { return mMat.rows; }
    ColorModel getColorModel() const override;
    DataType getDataType() const override { return mDataType; }
    ChannelOrder getChannelOrder() const override;
    int getChannelCount() const override { return mMat.channels(); }
    bool hasAlpha() const override { return mMat.channels() == 4; }
    size_t getRowBytes() const override { return mMat.rows > 0 ? mMat.step[0] : 0; }
    const uint8_t* getData() const override { return mMat.data; }

private:
    cv::Mat mMat;
    DataType mDataType = DataType::UINT8;
};

inline ImageSourceRef fromOcv(const cv::Mat& mat)
{
    return std::make_shared<ImageSourceCvMat>(mat);
}

} // namespace cinder
