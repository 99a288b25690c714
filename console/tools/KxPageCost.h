// The work Qt's rich text does to lay out a page, estimated in one pass before it is laid
// out, so that a page whose layout would hold the program's loop is refused or shown in
// part. A unit is some 2 to 20 microseconds of parsing and layout on a current machine.
//
// HTML is read as Qt's own parser reads it, not as a browser would: a '<' always opens a
// tag, whose name may follow spaces and be quoted; an attribute's quoted value may hold '>'
// and '/'; script and style text is markup like any other; an end tag closes the nearest
// open element of its name and those within it, or nothing. Elements are kept open as Qt
// keeps them (a cell opens the table and row it lacks, a paragraph or list item closes the
// one before it), so each element counts 1, grown with the number of elements around it:
// for every new element Qt walks all of them. Text counts 1 for every 64 characters (for
// every 8 beyond ASCII, which Qt shapes more slowly) and every line end, and more for
// long words and paragraphs: Qt breaks a paragraph into lines in time growing with the
// square of its longest unbreakable run (a word of 200,000 characters took seconds) and,
// more slowly, of its own length; inside <nobr> no space breaks a word. Runs of combining
// marks stacked on one character, and images in one paragraph, grow with the square of
// their number. A table's cells are its rows times its
// widest row's columns, spans included. Everything laid out inside a table counts double
// for each table around it: a nested table is laid out again for each table around it, so
// a page of a few hundred bytes can take hours. What Qt does not lay out (comments, the
// contents of head, script, style and title) counts only as read. Lengths in pixels
// (paddings, spacings, borders, widths and heights) count by their size: past some thirty
// million pixels, or over a length that is no finite number, Qt's layout never ends.
//
// Style sheets are not applied at all: matching a page's rules against each element and
// its ancestors takes the rules times the elements times their depth, and their lengths
// and white-space rules would escape the count. So the page shown has its style elements
// renamed title and its style attributes renamed out of use, in place. A character
// reference where Qt could read a name or a length from it puts a page past any budget;
// after an end tag whose name Qt may read otherwise than here (beyond ASCII, or with a
// reference), what was taken as hidden counts as shown.
//
// What Qt lays out more cheaply than counted (runs of spaces it collapses, a character
// reference read as its characters) costs more here, never less. Any bytes are read safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest line a text page is shown with.
constexpr size_t kMaxTextLine = 1000;

// An HTML page (UTF-8) as it is shown: its style sheets put out of use, and its cost,
// counted until it passes the budget (then some value above it).
struct THtmlPage {
    std::string Text;
    int64_t Cost = 0;
};
THtmlPage HtmlPageForm(std::string html, int64_t budget);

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
