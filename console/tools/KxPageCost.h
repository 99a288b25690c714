// The work Qt's rich text does to lay out a page, estimated in one pass before it is laid
// out, so that a page whose layout would hold the program's loop is refused or shown in
// part. A unit is some 10 to 80 microseconds of parsing and layout on a current machine.
//
// HTML: each element counts 1, grown with its nesting depth (parsing walks the elements
// around each one). Text counts 1 for every 64 characters and every line end, and more for
// long words and long paragraphs: Qt breaks a paragraph into lines in time growing with the
// square of its longest unbreakable run (a word of 200,000 characters took seconds, one of
// 1,000,000 a minute and a half) and, more slowly, of its own length. Everything inside a
// table counts double for each table around it: a nested table is laid out again for each
// table around it, so a page of a few hundred bytes can take hours. Comments, and the text
// of scripts and style sheets, hold none. What Qt lays out more cheaply than counted (runs
// of spaces it collapses, a character reference read as its characters) costs more here,
// never less. Any bytes are read safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest line a text page is shown with.
constexpr size_t kMaxTextLine = 1000;

// The page's cost in units, counted until it passes budget (then some value above it).
int64_t HtmlLayoutCost(std::string_view html, int64_t budget);

// A text page (UTF-8) as it is shown: every line longer than kMaxTextLine characters broken
// (after its last space within that length, else at it), as far as whole lines lay out
// within the budget.
struct TTextPage {
    std::string Text;
    bool Broken = false; // a line shown was broken
    bool Cut = false;    // the rest is not shown
    int64_t Lines = 0;   // the lines shown, when cut
    int64_t Cost = 0;    // of what is shown
};
TTextPage TextPageForm(std::string_view text, int64_t budget);
