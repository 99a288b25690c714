#include "console/tools/KxMemTableFilter.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsString.h"

namespace {

// Deeper nesting or longer chains than any operator types are refused rather than
// recursed into.
constexpr int kMaxDepth = 64;
constexpr int kMaxNodes = 512;

enum class TOp { Eq, Ne, Lt, Le, Gt, Ge, Like, NotLike, IsNull, IsNotNull };

struct TToken {
    enum TKind { End, Name, Text, Number, Symbol } Kind = End;
    std::string Value;
};

class TLexer {
public:
    explicit TLexer(std::string_view text) : FText(text) {}

    TToken Next()
    {
        while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt])))
            ++FAt;
        TToken t;
        if (FAt >= FText.size())
            return t;
        const char c = FText[FAt];
        if (c == '\'') {
            t.Kind = TToken::Text;
            ++FAt;
            for (;;) {
                if (FAt >= FText.size())
                    throw EFilterError("Unterminated text in the filter");
                if (FText[FAt] == '\'') {
                    if (FAt + 1 < FText.size() && FText[FAt + 1] == '\'') {
                        t.Value += '\'';
                        FAt += 2;
                        continue;
                    }
                    ++FAt;
                    return t;
                }
                t.Value += FText[FAt++];
            }
        }
        if (c == '[') {
            const size_t close = FText.find(']', FAt);
            if (close == std::string_view::npos)
                throw EFilterError("Unterminated field name in the filter");
            t.Kind = TToken::Name;
            t.Value = FText.substr(FAt + 1, close - FAt - 1);
            FAt = close + 1;
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '.') && FAt + 1 < FText.size() &&
                                                            std::isdigit(static_cast<unsigned char>(FText[FAt + 1])))) {
            t.Kind = TToken::Number;
            const size_t start = FAt++;
            while (FAt < FText.size() && (std::isdigit(static_cast<unsigned char>(FText[FAt])) || FText[FAt] == '.'))
                ++FAt;
            t.Value = FText.substr(start, FAt - start);
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t.Kind = TToken::Name;
            const size_t start = FAt;
            while (FAt < FText.size() &&
                   (std::isalnum(static_cast<unsigned char>(FText[FAt])) || FText[FAt] == '_'))
                ++FAt;
            t.Value = FText.substr(start, FAt - start);
            return t;
        }
        t.Kind = TToken::Symbol;
        for (const char* two : {"<>", "!=", "<=", ">="})
            if (FText.substr(FAt, 2) == two) {
                t.Value = two;
                FAt += 2;
                return t;
            }
        if (std::string_view("=<>()").find(c) == std::string_view::npos)
            throw EFilterError(std::string("Unexpected '") + c + "' in the filter");
        t.Value = c;
        ++FAt;
        return t;
    }

private:
    std::string_view FText;
    size_t FAt = 0;
};

bool IsWord(const TToken& t, std::string_view word) { return t.Kind == TToken::Name && SameText(t.Value, word); }

double ParseNumber(const std::string& text)
{
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw EFilterError("'" + text + "' is not a number");
    return v;
}

} // namespace

struct TFilterExpr::TNode {
    enum TKind { And, Or, Not, Compare } Kind = Compare;
    std::unique_ptr<TNode> Left;
    std::unique_ptr<TNode> Right;
    int Field = -1;
    TOp Op = TOp::Eq;
    TFieldValue Literal;
};

namespace {

class TParser {
public:
    TParser(std::string_view text, const std::vector<TMemField>& fields) : FLexer(text), FFields(fields)
    {
        FToken = FLexer.Next();
    }

    std::unique_ptr<TFilterExpr::TNode> Parse()
    {
        auto root = Expr(0);
        if (FToken.Kind != TToken::End)
            throw EFilterError("Unexpected '" + FToken.Value + "' in the filter");
        return root;
    }

private:
    using TNode = TFilterExpr::TNode;

    void Advance() { FToken = FLexer.Next(); }

    std::unique_ptr<TNode> NewNode()
    {
        if (++FNodes > kMaxNodes)
            throw EFilterError("The filter is too long");
        return std::make_unique<TNode>();
    }

    std::unique_ptr<TNode> Join(TNode::TKind kind, std::unique_ptr<TNode> left, std::unique_ptr<TNode> right)
    {
        auto n = NewNode();
        n->Kind = kind;
        n->Left = std::move(left);
        n->Right = std::move(right);
        return n;
    }

    std::unique_ptr<TNode> Expr(int depth)
    {
        auto left = Term(depth);
        while (IsWord(FToken, "or")) {
            Advance();
            left = Join(TNode::Or, std::move(left), Term(depth));
        }
        return left;
    }

    std::unique_ptr<TNode> Term(int depth)
    {
        auto left = Factor(depth);
        while (IsWord(FToken, "and")) {
            Advance();
            left = Join(TNode::And, std::move(left), Factor(depth));
        }
        return left;
    }

    std::unique_ptr<TNode> Factor(int depth)
    {
        if (depth > kMaxDepth)
            throw EFilterError("The filter is nested too deeply");
        if (IsWord(FToken, "not")) {
            Advance();
            return Join(TNode::Not, Factor(depth + 1), nullptr);
        }
        if (FToken.Kind == TToken::Symbol && FToken.Value == "(") {
            Advance();
            auto inner = Expr(depth + 1);
            if (FToken.Kind != TToken::Symbol || FToken.Value != ")")
                throw EFilterError("Missing ')' in the filter");
            Advance();
            return inner;
        }
        return Comparison();
    }

    std::unique_ptr<TNode> Comparison()
    {
        if (FToken.Kind != TToken::Name)
            throw EFilterError(FToken.Kind == TToken::End ? "The filter ends too early"
                                                          : "A field name is expected before '" + FToken.Value + "'");
        auto n = NewNode();
        for (size_t i = 0; i < FFields.size(); ++i)
            if (SameText(FFields[i].FieldName, FToken.Value))
                n->Field = static_cast<int>(i);
        if (n->Field < 0)
            throw EFilterError("Field '" + FToken.Value + "' not found");
        Advance();
        if (IsWord(FToken, "is")) {
            Advance();
            n->Op = TOp::IsNull;
            if (IsWord(FToken, "not")) {
                n->Op = TOp::IsNotNull;
                Advance();
            }
            if (!IsWord(FToken, "null"))
                throw EFilterError("NULL is expected after IS");
            Advance();
            return n;
        }
        bool negated = false;
        if (IsWord(FToken, "not")) {
            negated = true;
            Advance();
        }
        if (IsWord(FToken, "like")) {
            Advance();
            if (FToken.Kind != TToken::Text && FToken.Kind != TToken::Number)
                throw EFilterError("A pattern is expected after LIKE");
            n->Op = negated ? TOp::NotLike : TOp::Like;
            n->Literal = FToken.Value;
            Advance();
            return n;
        }
        if (negated)
            throw EFilterError("LIKE is expected after NOT");
        static const std::pair<const char*, TOp> kOps[] = {{"=", TOp::Eq},  {"<>", TOp::Ne}, {"!=", TOp::Ne},
                                                           {"<", TOp::Lt},  {"<=", TOp::Le}, {">", TOp::Gt},
                                                           {">=", TOp::Ge}};
        bool found = false;
        if (FToken.Kind == TToken::Symbol)
            for (const auto& [text, op] : kOps)
                if (FToken.Value == text) {
                    n->Op = op;
                    found = true;
                }
        if (!found)
            throw EFilterError("A comparison is expected after the field name");
        Advance();
        n->Literal = Literal(FFields[static_cast<size_t>(n->Field)]);
        Advance();
        return n;
    }

    // The literal in the field's type.
    TFieldValue Literal(const TMemField& field)
    {
        const TToken& t = FToken;
        const bool flag = IsWord(t, "true") || IsWord(t, "false");
        if (t.Kind != TToken::Text && t.Kind != TToken::Number && !flag)
            throw EFilterError("A value is expected after the comparison");
        switch (field.DataType) {
        case TFieldType::String: return t.Value;
        case TFieldType::Boolean:
            if (flag || t.Kind == TToken::Text)
                return SameText(Trim(t.Value), "true") || Trim(t.Value) == "1";
            return ParseNumber(t.Value) != 0;
        case TFieldType::DateTime:
            if (t.Kind == TToken::Text) {
                const TDateTime d = ParseDateMultiFormat(t.Value);
                if (d == 0)
                    throw EFilterError("'" + t.Value + "' is not a date");
                return d;
            }
            [[fallthrough]];
        case TFieldType::Integer:
        case TFieldType::Float:
            if (flag)
                throw EFilterError("'" + t.Value + "' is not a number");
            return FieldValueOf(field, ParseNumber(Trim(t.Value)));
        }
        return {};
    }

    TLexer FLexer;
    const std::vector<TMemField>& FFields;
    TToken FToken;
    int FNodes = 0;
};

bool Evaluate(const TFilterExpr::TNode& n, const TFieldValue* row, const std::vector<TMemField>& fields)
{
    switch (n.Kind) {
    case TFilterExpr::TNode::And: return Evaluate(*n.Left, row, fields) && Evaluate(*n.Right, row, fields);
    case TFilterExpr::TNode::Or: return Evaluate(*n.Left, row, fields) || Evaluate(*n.Right, row, fields);
    case TFilterExpr::TNode::Not: return !Evaluate(*n.Left, row, fields);
    case TFilterExpr::TNode::Compare: break;
    }
    const TFieldValue& v = row[n.Field];
    const bool isNull = std::holds_alternative<std::monostate>(v);
    if (n.Op == TOp::IsNull || n.Op == TOp::IsNotNull)
        return isNull == (n.Op == TOp::IsNull);
    if (isNull)
        return false;
    const TFieldType type = fields[static_cast<size_t>(n.Field)].DataType;
    if (n.Op == TOp::Like || n.Op == TOp::NotLike)
        return MatchesLike(FieldValueText(v, type), std::get<std::string>(n.Literal)) == (n.Op == TOp::Like);
    int c;
    if (const auto* s = std::get_if<std::string>(&v))
        c = std::string_view(UpperCase(*s)).compare(UpperCase(std::get<std::string>(n.Literal)));
    else
        c = CompareFieldValues(v, n.Literal);
    switch (n.Op) {
    case TOp::Eq: return c == 0;
    case TOp::Ne: return c != 0;
    case TOp::Lt: return c < 0;
    case TOp::Le: return c <= 0;
    case TOp::Gt: return c > 0;
    case TOp::Ge: return c >= 0;
    default: return false;
    }
}

} // namespace

TFilterExpr::TFilterExpr(std::string_view text, const std::vector<TMemField>& fields)
    : FRoot(TParser(text, fields).Parse()), FFields(fields)
{
}

TFilterExpr::~TFilterExpr() = default;

bool TFilterExpr::Matches(const TFieldValue* row) const { return Evaluate(*FRoot, row, FFields); }

std::string QuotedFilterText(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

bool MatchesLike(std::string_view text, std::string_view pattern)
{
    // Greedy matching with one back-track point for the last '%'.
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '_' || (pattern[p] != '%' && same(pattern[p], text[t])))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}
