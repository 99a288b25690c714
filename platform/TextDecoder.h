// Decoding a document's bytes into UTF-8 text: in the character set its "Content-Type"
// names, else (HTML) the one its byte-order mark or meta tag names, else as UTF-8, so that
// what reads the text sees the characters a page shows, whatever its encoding. The
// application installs the implementation (platform/qt, over Qt's decoders, which know the
// character sets of ICU); without it the bytes are taken as UTF-8 as they are.
#pragma once

#include <functional>
#include <string>
#include <string_view>

using TextDecoder = std::function<std::string(std::string_view bytes, std::string_view contentType, bool html)>;

namespace detail {
inline TextDecoder& TextDecoderSlot()
{
    static TextDecoder decoder;
    return decoder;
}
} // namespace detail

inline void SetTextDecoder(TextDecoder decoder) { detail::TextDecoderSlot() = std::move(decoder); }

inline std::string DecodeText(std::string_view bytes, std::string_view contentType, bool html)
{
    auto& decoder = detail::TextDecoderSlot();
    return decoder ? decoder(bytes, contentType, html) : std::string(bytes);
}
