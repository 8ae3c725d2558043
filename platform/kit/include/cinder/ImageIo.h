#pragma once

// Images as sources of pixels, and the errors raised while reading them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace cinder {

class ImageIoException : public std::runtime_error {
public:
    explicit ImageIoException(const std::string& message = "Image I/O error") : std::runtime_error(message) {}
};

class ImageIoExceptionIllegalColorModel : public ImageIoException {
public:
    explicit ImageIoExceptionIllegalColorModel(const std::string& message = "Illegal color model")
        : ImageIoException(message)
    {
    }
};

class ImageIoExceptionIllegalDataType : public ImageIoException {
public:
    explicit ImageIoExceptionIllegalDataType(const std::string& message = "Illegal data type")
        : ImageIoException(message)
    {
    }
};

// Pixels held in memory, read in place: row r starts at getData() + r * getRowBytes().
class ImageSource {
public:
    enum class ColorModel { GRAY, RGB, UNKNOWN };
    enum class DataType { UINT8, UINT16, FLOAT32 };
    // Order of the channels within one pixel.
    enum class ChannelOrder { Y, RGB, BGR, RGBA, BGRA, UNKNOWN };

    virtual ~ImageSource() = default;

    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual ColorModel getColorModel() const = 0;
    virtual DataType getDataType() const = 0;
    virtual ChannelOrder getChannelOrder() const = 0;
    virtual int getChannelCount() const = 0;
    virtual bool hasAlpha() const = 0;
    virtual size_t getRowBytes() const = 0;
    virtual const uint8_t* getData() const = 0;
};

using ImageSourceRef = std::shared_ptr<ImageSource>;

} // namespace cinder
