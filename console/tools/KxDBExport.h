// Exports of a grid as it shows its table: the visible columns in grid order and the rows of
// the table's view (its order and filter), each value as the grid shows it.
// - HTML: a table with the grid's colours, fonts and the columns' share of the width;
// - text: titles and values padded or cut to the fields' display widths;
// - CSV (RFC 4180): comma-separated titles, then values; text and date values in double
//   quotes, any other field quoted when it holds a quote, comma or line break, and quotes
//   doubled inside.
// Lines end in CR LF. Each writer creates or empties the file; false with the reason when
// it cannot be written.
#pragma once

#include <string>

#include "foundation/KxDataFile.h"

class TrDBGrid;

bool ExportGridToHtml(const TrDBGrid& grid, const std::string& fileName, const std::string& title, std::string& error);
bool ExportGridToText(const TrDBGrid& grid, const std::string& fileName, std::string& error);
bool ExportGridToCsv(const TrDBGrid& grid, const std::string& fileName, std::string& error);

// The text for HTML: '&', '<' and '>' as entities.
std::string HtmlEscape(const std::string& text);
// The escaped text wrapped in the font's markup (face, colour, bold, italic, underline,
// strike-out).
std::string HtmlFontText(const std::string& text, const TFontData& font);
