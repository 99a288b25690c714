#include "feeds/mcx/KxMCXInflate.h"

#include <zlib.h>

namespace {

constexpr int kZlibWindow = 15, kRawWindow = -15;

// The two bytes of a zlib header: deflate, a window of at most 32 KiB, the check bits.
bool ZlibHeader(const uint8_t* p, int32_t n)
{
    return n >= 2 && (p[0] & 0x0F) == Z_DEFLATED && (p[0] >> 4) <= 7 && ((p[0] << 8) | p[1]) % 31 == 0;
}

} // namespace

TBlockInflater::TBlockInflater() : FStream(std::make_unique<z_stream>())
{
    FReady = inflateInit2(FStream.get(), kZlibWindow) == Z_OK;
}

TBlockInflater::~TBlockInflater()
{
    if (FReady)
        inflateEnd(FStream.get());
}

int32_t TBlockInflater::Decompress(const uint8_t* source, int32_t n, uint8_t* destination, int32_t capacity,
                                   int32_t& written)
{
    written = 0;
    FDetail.clear();
    if (!FReady)
        return kNoStream;
    if (n <= 0 || capacity <= 0)
        return kIncomplete;
    if (!ZlibHeader(source, n))
        return Inflate(kRawWindow, source, n, destination, capacity, written);
    const int32_t code = Inflate(kZlibWindow, source, n, destination, capacity, written);
    if (code != Z_DATA_ERROR)
        return code;
    // A raw stream may begin with two bytes that pass for a zlib header.
    const std::string detail = FDetail;
    if (Inflate(kRawWindow, source, n, destination, capacity, written) == 0)
        return 0;
    FDetail = detail;
    return code;
}

int32_t TBlockInflater::Inflate(int windowBits, const uint8_t* source, int32_t n, uint8_t* destination,
                                int32_t capacity, int32_t& written)
{
    z_stream& s = *FStream;
    if (inflateReset2(&s, windowBits) != Z_OK)
        return kNoStream;
    s.next_in = const_cast<Bytef*>(source);
    s.avail_in = static_cast<uInt>(n);
    s.next_out = destination;
    s.avail_out = static_cast<uInt>(capacity);
    const int rc = inflate(&s, Z_FINISH);
    if (rc == Z_STREAM_END) {
        written = static_cast<int32_t>(s.total_out);
        return 0;
    }
    written = 0;
    if (s.msg)
        FDetail = s.msg;
    if (rc == Z_OK || rc == Z_BUF_ERROR)
        return s.avail_out == 0 ? kAreaFull : kIncomplete;
    return rc == Z_NEED_DICT ? Z_DATA_ERROR : rc;
}

std::string TBlockInflater::ErrorText(int32_t code) const
{
    std::string text;
    switch (code) {
    case kAreaFull:
        text = "block inflates past its area";
        break;
    case kIncomplete:
        text = "block ends inside its stream";
        break;
    case kNoStream:
        text = "inflate could not start";
        break;
    default:
        text = zError(code);
        break;
    }
    if (!FDetail.empty())
        text += ": " + FDetail;
    return text;
}
