#include "cinder/app/Console.h"

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

namespace cinder::app {

namespace {

std::mutex& outputMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keeps one thread's text and hands it on a line at a time.
class LineBuffer : public std::streambuf {
public:
    LineBuffer() = default;
    ~LineBuffer() override { emit(mText.size()); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        mText.push_back(traits_type::to_char_type(ch));
        if (mText.back() == '\n')
            emit(mText.size());
        return ch;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        mText.append(text, static_cast<size_t>(count));
        const size_t lastNewline = mText.rfind('\n');
        if (lastNewline != std::string::npos)
            emit(lastNewline + 1);
        return count;
    }

    // A flush sends what there is, a line or not.
    int sync() override
    {
        emit(mText.size());
        return 0;
    }

private:
    // The first count characters go to std::cout's buffer as it is now (tests swap it) in one write.
    void emit(size_t count)
    {
        if (count == 0)
            return;
        {
            std::lock_guard<std::mutex> guard(outputMutex());
            if (std::streambuf* out = std::cout.rdbuf()) {
                out->sputn(mText.data(), static_cast<std::streamsize>(count));
                out->pubsync();
            }
        }
        mText.erase(0, count);
    }

    std::string mText;
};

} // namespace

std::ostream& console()
{
    thread_local LineBuffer buffer;
    thread_local std::ostream stream(&buffer);
    return stream;
}

} // namespace cinder::app
