// Index keys: a tag's key expression, kept as its text, compiled into the pieces that build
// the key bytes from a record. The expressions the tables use are few: a field alone
// (its raw bytes, or an order-keeping number for an integer field) and STR(field[, width])
// concatenations with '+'. Keys compare as unsigned bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/XbFormat.h"

class TXbKeyExpr {
public:
    // False with the reason when the text names an unknown field or an unsupported form.
    bool Compile(std::string_view text, const std::vector<TXbFieldDesc>& fields, std::string& error);

    uint32_t Length() const { return FLength; }
    // A lone integer field: seeks take numbers.
    bool Numeric() const { return FNumeric; }
    bool NumericUnsigned() const { return FNumeric && FParts[0].Unsigned; }
    // The byte that pads a key in an index file: zero for a number, else the blank.
    uint8_t Pad() const { return FNumeric ? 0 : ' '; }
    // Whether the field (by index) takes part in the key.
    bool Uses(uint32_t field) const;

    // Writes Length() key bytes for the record.
    void Build(const uint8_t* record, uint8_t* key) const;
    // The key of a record as it lies in it, for a key that is one text field: null for the
    // others, which Build converts.
    const uint8_t* InPlace(const uint8_t* record) const
    {
        return FParts.size() == 1 && FParts[0].Kind == TKind::Raw ? record + FParts[0].Offset : nullptr;
    }

private:
    enum class TKind : uint8_t { Raw, Str, Number };
    struct TPart {
        TKind Kind;
        uint32_t Field;
        uint32_t Offset;
        uint32_t Length; // bytes read from the record
        uint32_t Width;  // bytes written to the key
        bool Unsigned;
    };
    std::vector<TPart> FParts;
    uint32_t FLength = 0;
    bool FNumeric = false;
};

// STR(value, width) of an integer: right-aligned in width characters, all '*' when it does
// not fit. The trade table builds its seek keys with it.
void XbStrKey(int64_t value, uint32_t width, char* out);

// Four key bytes that order 32-bit integers as numbers.
void XbNumberKey(uint32_t bits, bool isUnsigned, uint8_t* out);
