// Fixed fields of NSE-family message bodies as the decoders read them.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsString.h"

// A record read at a fixed size from a body that may be shorter: the missing bytes read 0.
template <size_t N>
struct TFixedRead {
    TFixedRead(const uint8_t* body, int32_t bodyLength)
    {
        std::memcpy(Bytes.data(), body, std::min<size_t>(N, static_cast<size_t>(std::max(bodyLength, 0))));
    }
    std::string_view Text(size_t offset, size_t width) const { return FixedText(Bytes.data() + offset, width); }
    int16_t SmallInt(size_t offset) const { return LoadBESmallInt(Bytes.data() + offset); }
    std::array<uint8_t, N> Bytes{};
};

// The field up to its first zero byte, upper-cased into out and trimmed.
template <size_t N>
std::string_view UpperTrimmed(const uint8_t* p, std::array<char, N>& out)
{
    const std::string_view raw = FixedText(p, N);
    for (size_t i = 0; i < raw.size(); ++i)
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[i])));
    return TrimView(std::string_view(out.data(), raw.size()));
}
