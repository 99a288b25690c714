#include "console/tools/KxMemField.h"

#include <cmath>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"

TMemField MakeField(std::string name, TFieldType type, int32_t size)
{
    TMemField f;
    f.FieldName = std::move(name);
    f.DataType = type;
    f.Size = size;
    switch (type) {
    case TFieldType::String: f.DisplayWidth = size > 0 ? size : 20; break;
    case TFieldType::Integer: f.DisplayWidth = 10; break;
    case TFieldType::Float: f.DisplayWidth = 10; break;
    // "dd/mm/yyyy hh:nn:ss": a time keeps its seconds.
    case TFieldType::DateTime: f.DisplayWidth = 19; break;
    case TFieldType::Boolean: f.DisplayWidth = 5; break;
    }
    f.Alignment = type == TFieldType::Integer || type == TFieldType::Float ? TAlignment::Right : TAlignment::Left;
    return f;
}

namespace {

// A number held by the value, when it holds one.
bool NumberOf(const TFieldValue& v, double& out)
{
    if (const auto* i = std::get_if<int64_t>(&v))
        out = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&v))
        out = *d;
    else if (const auto* b = std::get_if<bool>(&v))
        out = *b ? 1 : 0;
    else
        return false;
    return true;
}

} // namespace

TFieldValue FieldValueOf(const TMemField& field, TFieldValue value)
{
    if (std::holds_alternative<std::monostate>(value))
        return value;
    double number = 0;
    const bool isNumber = NumberOf(value, number);
    switch (field.DataType) {
    case TFieldType::String: {
        std::string text = std::holds_alternative<std::string>(value) ? std::get<std::string>(std::move(value))
                                                                       : FieldValueText(value, TFieldType::Float);
        if (field.Size > 0 && text.size() > static_cast<size_t>(field.Size))
            text.resize(static_cast<size_t>(field.Size));
        return text;
    }
    case TFieldType::Integer:
        if (isNumber && std::isfinite(number) && std::fabs(number) < 9.2e18)
            return static_cast<int64_t>(number);
        return {};
    case TFieldType::Float:
    case TFieldType::DateTime:
        if (isNumber)
            return number;
        return {};
    case TFieldType::Boolean:
        if (isNumber)
            return number != 0;
        return {};
    }
    return {};
}

std::string FieldValueText(const TFieldValue& value, TFieldType type)
{
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? "True" : "False";
    if (const auto* i = std::get_if<int64_t>(&value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        if (type != TFieldType::DateTime)
            return FloatToStr(*d);
        if (!std::isfinite(*d) || std::fabs(*d) > 3e6)
            return {};
        return FormatDateTime(*d == std::floor(*d) ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss", *d);
    }
    return {};
}

std::string FieldDisplayText(const TMemField& field, const TFieldValue& value)
{
    const bool flagLike = field.DataType == TFieldType::Integer || field.DataType == TFieldType::Boolean;
    if (!flagLike || field.DisplayValues.empty() || std::holds_alternative<std::monostate>(value))
        return FieldValueText(value, field.DataType);
    const size_t split = field.DisplayValues.find(';');
    if (FieldValueNumber(value) != 0)
        return field.DisplayValues.substr(0, split);
    return split == std::string::npos ? std::string() : field.DisplayValues.substr(split + 1);
}

double FieldValueNumber(const TFieldValue& value)
{
    double n = 0;
    return NumberOf(value, n) ? n : 0;
}

int CompareFieldValues(const TFieldValue& a, const TFieldValue& b)
{
    const bool aNull = std::holds_alternative<std::monostate>(a);
    const bool bNull = std::holds_alternative<std::monostate>(b);
    if (aNull || bNull)
        return aNull == bNull ? 0 : aNull ? -1 : 1;
    const auto* as = std::get_if<std::string>(&a);
    const auto* bs = std::get_if<std::string>(&b);
    if (as && bs) {
        const int c = as->compare(*bs);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (as || bs)
        return as ? 1 : -1;
    double x = 0, y = 0;
    NumberOf(a, x);
    NumberOf(b, y);
    return x < y ? -1 : x > y ? 1 : 0;
}
