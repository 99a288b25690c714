// The filter of an in-memory table: a text the operator types (or a command builds) and the
// compiled test of a row. The language:
//   expr   := term {OR term}
//   term   := factor {AND factor}
//   factor := NOT factor | "(" expr ")" | field op literal | field [NOT] LIKE 'pattern'
//             | field IS [NOT] NULL
//   op     := = | <> | != | < | <= | > | >=
// Fields are names or [bracketed names], ignoring case; literals are 'quoted text' (a quote
// doubled inside), numbers, TRUE and FALSE. A literal is taken in its field's type (a date as
// text such as '15/03/2024 12:00:00'). Text compares without regard to letter case; in LIKE
// patterns '%' stands for any run of characters and '_' for one. A null value matches only
// IS NULL. Keywords ignore case.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/tools/KxMemField.h"

class EFilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFilterExpr {
public:
    // Compiles the text against the fields; EFilterError with the reason when it cannot.
    TFilterExpr(std::string_view text, const std::vector<TMemField>& fields);
    ~TFilterExpr();
    TFilterExpr(const TFilterExpr&) = delete;
    TFilterExpr& operator=(const TFilterExpr&) = delete;

    // The row's values, one per field in the fields' order.
    bool Matches(const TFieldValue* row) const;

    struct TNode;

private:
    std::unique_ptr<TNode> FRoot;
    std::vector<TMemField> FFields;
};

// The quoted literal of a text: in single quotes, each quote doubled.
std::string QuotedFilterText(std::string_view text);
// A LIKE match ignoring letter case: '%' any run, '_' one character.
bool MatchesLike(std::string_view text, std::string_view pattern);
