#include "foundation/KxUtilsFormat.h"

#include <charconv>
#include <cstdio>

namespace {

void AppendV(std::string& out, const char* fmt, va_list args)
{
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, fmt, args);
    out.resize(start + static_cast<size_t>(n));
}

} // namespace

std::string FormatV(const char* fmt, va_list args)
{
    std::string out;
    AppendV(out, fmt, args);
    return out;
}

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    return out;
}

void AppendFormat(std::string& out, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    AppendV(out, fmt, args);
    va_end(args);
}

int FormatFloatGeneral(double value, char* out)
{
    char text[40];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    const int n = static_cast<int>(r.ptr - text);
    // The exponent in capitals, without '+' and leading zeros: "1e+20" -> "1E20", "1e-05" -> "1E-5".
    int len = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] != 'e') {
            out[len++] = static_cast<char>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]);
            continue;
        }
        out[len++] = 'E';
        ++i;
        if (text[i] == '-')
            out[len++] = text[i++];
        else if (text[i] == '+')
            ++i;
        while (i < n - 1 && text[i] == '0')
            ++i;
        for (; i < n; ++i)
            out[len++] = text[i];
    }
    out[len] = '\0';
    return len;
}

std::string FloatToStr(double value)
{
    char text[40];
    return std::string(text, static_cast<size_t>(FormatFloatGeneral(value, text)));
}
