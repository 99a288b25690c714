#include "platform/xbase/XbKey.h"

#include <cctype>
#include <cstring>

#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr uint32_t kStrDefaultWidth = 10;
constexpr uint32_t kStrMaxWidth = 20;
constexpr uint32_t kMaxKeyLength = 240;

int FindField(const std::vector<TXbFieldDesc>& fields, std::string_view name)
{
    const std::string upper = UpperCase(Trim(name));
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].Name == upper)
            return static_cast<int>(i);
    }
    return -1;
}

// Decimal width argument of STR(): digits only, 1 to kStrMaxWidth.
bool ParseWidth(std::string_view text, uint32_t& width)
{
    int32_t n = 0;
    if (!TryStrToInt(Trim(text), n) || n < 1 || n > static_cast<int32_t>(kStrMaxWidth))
        return false;
    width = static_cast<uint32_t>(n);
    return true;
}

int64_t ReadInt(const uint8_t* p, bool isUnsigned)
{
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    return isUnsigned ? static_cast<int64_t>(bits) : static_cast<int64_t>(static_cast<int32_t>(bits));
}

} // namespace

void XbStrKey(int64_t value, uint32_t width, char* out)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        digits[n++] = '-';
    if (static_cast<uint32_t>(n) > width) {
        std::memset(out, '*', width);
        return;
    }
    const uint32_t pad = width - static_cast<uint32_t>(n);
    std::memset(out, ' ', pad);
    for (int i = 0; i < n; ++i)
        out[pad + static_cast<uint32_t>(i)] = digits[n - 1 - i];
}

void XbNumberKey(uint32_t bits, bool isUnsigned, uint8_t* out)
{
    // Flipping the sign bit puts negative numbers below positive ones in byte order.
    XbPut32BigEndian(out, isUnsigned ? bits : bits ^ 0x80000000u);
}

bool TXbKeyExpr::Compile(std::string_view text, const std::vector<TXbFieldDesc>& fields,
                         std::string& error)
{
    FParts.clear();
    FLength = 0;
    FNumeric = false;
    const std::string whole(text);
    std::string_view rest = text;
    while (true) {
        const size_t plus = rest.find('+');
        const std::string trimmed = Trim(rest.substr(0, plus));
        const std::string_view term = trimmed;
        TPart part{};
        if (StartsWithText(term, "STR(") && term.back() == ')') {
            std::string_view args = term.substr(4, term.size() - 5);
            const size_t comma = args.find(',');
            part.Kind = TKind::Str;
            part.Width = kStrDefaultWidth;
            if (comma != std::string_view::npos && !ParseWidth(args.substr(comma + 1), part.Width)) {
                error = Format("key \"%s\": bad width in STR()", whole.c_str());
                return false;
            }
            const int f = FindField(fields, args.substr(0, comma));
            if (f < 0 || fields[static_cast<size_t>(f)].Type != 'I') {
                error = Format("key \"%s\": STR() needs an integer field", whole.c_str());
                return false;
            }
            part.Field = static_cast<uint32_t>(f);
        } else {
            const int f = FindField(fields, term);
            if (f < 0) {
                error = Format("key \"%s\": no field \"%.*s\"", whole.c_str(),
                               static_cast<int>(term.size()), term.data());
                return false;
            }
            part.Field = static_cast<uint32_t>(f);
            const char type = fields[part.Field].Type;
            if (type == 'I') {
                part.Kind = TKind::Number;
                part.Width = 4;
            } else if (type == 'C' || type == 'Z') {
                part.Kind = TKind::Raw;
                part.Width = fields[part.Field].Length;
            } else {
                error = Format("key \"%s\": a currency field cannot be a key", whole.c_str());
                return false;
            }
        }
        const TXbFieldDesc& fd = fields[part.Field];
        part.Offset = fd.Offset;
        part.Length = fd.Length;
        part.Unsigned = fd.Unsigned;
        FLength += part.Width;
        FParts.push_back(part);
        if (plus == std::string_view::npos)
            break;
        rest = rest.substr(plus + 1);
    }
    // A number is a key on its own; text and numbers do not concatenate.
    for (const TPart& p : FParts) {
        if (p.Kind == TKind::Number && FParts.size() > 1) {
            error = Format("key \"%s\": wrap integer fields in STR() to join them", whole.c_str());
            return false;
        }
    }
    if (FLength > kMaxKeyLength) {
        error = Format("key \"%s\" is longer than %u bytes", whole.c_str(), kMaxKeyLength);
        return false;
    }
    FNumeric = FParts.size() == 1 && FParts[0].Kind == TKind::Number;
    return true;
}

bool TXbKeyExpr::Uses(uint32_t field) const
{
    for (const TPart& p : FParts) {
        if (p.Field == field)
            return true;
    }
    return false;
}

void TXbKeyExpr::Build(const uint8_t* record, uint8_t* key) const
{
    for (const TPart& p : FParts) {
        const uint8_t* src = record + p.Offset;
        switch (p.Kind) {
        case TKind::Raw:
            std::memcpy(key, src, p.Width);
            break;
        case TKind::Str:
            XbStrKey(ReadInt(src, p.Unsigned), p.Width, reinterpret_cast<char*>(key));
            break;
        case TKind::Number: {
            uint32_t bits;
            std::memcpy(&bits, src, 4);
            XbNumberKey(bits, p.Unsigned, key);
            break;
        }
        }
        key += p.Width;
    }
}
