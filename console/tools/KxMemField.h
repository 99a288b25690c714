// The fields and values of the in-memory tables behind the operator's grids (TMemTable):
// a field has a name, a type, a title and display settings; a value is null or one of the
// types' own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

enum class TFieldType { String, Integer, Float, DateTime, Boolean };
enum class TAlignment { Left, Right, Center };

// Null, text (String), whole number (Integer), number (Float, and DateTime as days since
// 1899-12-30) or flag (Boolean).
using TFieldValue = std::variant<std::monostate, std::string, int64_t, double, bool>;

struct TMemField {
    std::string FieldName;
    TFieldType DataType = TFieldType::String;
    // Characters a String field holds; longer values are cut when stored.
    int32_t Size = 0;
    // The column title; empty: the field name.
    std::string DisplayLabel;
    bool Visible = true;
    // Characters the field shows (padded text exports, default column widths).
    int32_t DisplayWidth = 0;
    TAlignment Alignment = TAlignment::Left;
    // For Integer and Boolean fields, "shown when not 0;shown when 0" (for example "Yes;No");
    // empty: the value itself.
    std::string DisplayValues;

    const std::string& Title() const { return DisplayLabel.empty() ? FieldName : DisplayLabel; }
};

// A field with the type's display width and alignment.
TMemField MakeField(std::string name, TFieldType type, int32_t size = 0);

// The value in the field's type: text cut to a String field's size, numbers of the other
// types converted; anything else null.
TFieldValue FieldValueOf(const TMemField& field, TFieldValue value);

// How a grid shows the value: dates as "dd/mm/yyyy" (with " hh:nn:ss" when there is a time),
// numbers without thousand separators, flags as "True" and "False", null as "".
std::string FieldValueText(const TFieldValue& value, TFieldType type);

// How a grid shows the field's value: FieldValueText, or one of the field's DisplayValues.
std::string FieldDisplayText(const TMemField& field, const TFieldValue& value);

// The value as a number (null, text: 0); for sums and averages.
double FieldValueNumber(const TFieldValue& value);

// -1, 0 or 1: null first, then by number or by bytes of text.
int CompareFieldValues(const TFieldValue& a, const TFieldValue& b);
