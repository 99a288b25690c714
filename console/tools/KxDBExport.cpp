#include "console/tools/KxDBExport.h"

#include <algorithm>
#include <cmath>

#include "console/tools/KxDBGrid.h"
#include "console/tools/KxMemTable.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"

namespace {

const char* AlignmentText(TAlignment a)
{
    switch (a) {
    case TAlignment::Right: return "RIGHT";
    case TAlignment::Center: return "CENTER";
    case TAlignment::Left: break;
    }
    return "LEFT";
}

// A value of a column padded or cut to its field's display width, and a blank.
void AppendPadded(std::string& line, const std::string& text, const TMemField& field)
{
    const size_t width = static_cast<size_t>(std::max(field.DisplayWidth, 0));
    std::string value = text;
    if (value.size() > width)
        value = value.substr(0, width >= 2 ? width - 2 : 0) + "..";
    const size_t pad = width > value.size() ? width - value.size() : 0;
    switch (field.Alignment) {
    case TAlignment::Right: line.append(pad, ' ').append(value); break;
    case TAlignment::Center: line.append(pad / 2, ' ').append(value).append(pad - pad / 2, ' '); break;
    case TAlignment::Left: line.append(value).append(pad, ' '); break;
    }
    line += ' ';
}

bool AlwaysQuoted(TFieldType type) { return type == TFieldType::String || type == TFieldType::DateTime; }

void AppendCsvField(std::string& line, const std::string& text, bool quote)
{
    quote = quote || text.find_first_of("\",\r\n") != std::string::npos;
    if (!quote) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        line += c;
        if (c == '"')
            line += '"';
    }
    line += '"';
}

} // namespace

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&AMP;"; break;
        case '<': out += "&LT;"; break;
        case '>': out += "&GT;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string HtmlFontText(const std::string& text, const TFontData& font)
{
    // The face is an attribute: a quote in it would end the attribute early.
    std::string face;
    for (const char c : font.Name)
        face += c == '"' ? std::string("&QUOT;") : HtmlEscape(std::string(1, c));
    std::string out = Format("<FONT FACE=\"%s\" COLOR=\"%s\">", face.c_str(), ColorToHtml(font.Color).c_str());
    static constexpr std::pair<uint8_t, const char*> kStyles[] = {
        {kFontBold, "B"}, {kFontItalic, "I"}, {kFontUnderline, "U"}, {kFontStrikeOut, "S"}};
    for (const auto& [bit, tag] : kStyles)
        if (font.Style & bit)
            out += Format("<%s>", tag);
    out += HtmlEscape(text);
    for (int i = 3; i >= 0; --i)
        if (font.Style & kStyles[i].first)
            out += Format("</%s>", kStyles[i].second);
    return out + "</FONT>";
}

bool ExportGridToHtml(const TrDBGrid& grid, const std::string& fileName, const std::string& title, std::string& error)
{
    std::string html;
    const TMemTable* table = grid.DataSet;
    const std::vector<TGridColumn> columns = table && table->Active() ? grid.Columns() : std::vector<TGridColumn>();
    if (!columns.empty()) {
        double sum = 0;
        for (const TGridColumn& c : columns)
            sum += c.Width;
        std::vector<int> percents;
        for (const TGridColumn& c : columns)
            percents.push_back(sum > 0 ? static_cast<int>(std::nearbyint(c.Width / sum * 100.0)) : 0);

        html += Format("<TABLE BGCOLOR=\"%s\" BORDER=1 WIDTH=\"100%%\">\r\n", ColorToHtml(grid.Color).c_str());
        if (!title.empty())
            html += Format("<CAPTION>%s</CAPTION>\r\n", HtmlEscape(title).c_str());
        auto row = [&](TColor color, const TFontData& font, auto textOf) {
            html += "<TR>\r\n";
            for (size_t i = 0; i < columns.size(); ++i) {
                const TMemField& f = table->Field(columns[i].Field);
                html += Format("  <TD BGCOLOR=\"%s\" ALIGN=%s WIDTH=\"%d%%\">%s</TD>\r\n", ColorToHtml(color).c_str(),
                               AlignmentText(f.Alignment), percents[i],
                               HtmlFontText(textOf(columns[i].Field), font).c_str());
            }
            html += "</TR>\r\n\r\n";
        };
        row(grid.FixedColor, grid.TitleFont, [&](int32_t field) { return table->Field(field).Title(); });
        for (int32_t pos = 0; pos < table->RecordCount(); ++pos) {
            const int32_t r = table->RowAt(pos);
            row(grid.Color, grid.Font, [&](int32_t field) { return table->DisplayText(r, field); });
        }
        html += "</TABLE>\r\n";
    }
    return WriteWholeFile(fileName, html, error);
}

namespace {

// A line of titles and a line per row of the view, CR LF after each; cell appends one
// column's text (a title or a value) to the line.
using TCellWriter = void (*)(std::string& line, const std::string& text, const TMemField& field, bool title, bool first);

std::string GridLines(const TrDBGrid& grid, TCellWriter cell)
{
    std::string out;
    const TMemTable* table = grid.DataSet;
    if (!table || !table->Active())
        return out;
    const std::vector<TGridColumn> columns = grid.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const TMemField& f = table->Field(columns[i].Field);
        cell(out, f.Title(), f, true, i == 0);
    }
    out += "\r\n";
    for (int32_t pos = 0; pos < table->RecordCount(); ++pos) {
        const int32_t r = table->RowAt(pos);
        for (size_t i = 0; i < columns.size(); ++i)
            cell(out, table->DisplayText(r, columns[i].Field), table->Field(columns[i].Field), false, i == 0);
        out += "\r\n";
    }
    return out;
}

} // namespace

bool ExportGridToText(const TrDBGrid& grid, const std::string& fileName, std::string& error)
{
    const TCellWriter padded = [](std::string& line, const std::string& text, const TMemField& f, bool, bool) {
        AppendPadded(line, text, f);
    };
    return WriteWholeFile(fileName, GridLines(grid, padded), error);
}

bool ExportGridToCsv(const TrDBGrid& grid, const std::string& fileName, std::string& error)
{
    const TCellWriter csv = [](std::string& line, const std::string& text, const TMemField& f, bool title, bool first) {
        if (!first)
            line += ',';
        AppendCsvField(line, text, !title && AlwaysQuoted(f.DataType));
    };
    return WriteWholeFile(fileName, GridLines(grid, csv), error);
}
