/*
 * These tests export a grid's data set to CSV, HTML and fixed-width text. The fixture fills a
 * memory table, labels the first column with a comma and quotes, and sets column widths of 100,
 * 100 and 200; the HTML export turns these into percentage shares. CSV and HTML output is read
 * back through python3's csv module and HTML parser, so quoting and escaping are judged by an
 * independent reader, then a few raw byte patterns are checked. A path into a missing folder
 * checks that errors are reported.
 */
#include "console/tools/KxDBExport.h"

#include <gtest/gtest.h>

#include "console/tools/KxDBGrid.h"
#include "foundation/KxUtilsDate.h"
#include "tests/console/tools/KxToolsFixtures.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

struct Export : testing::Test {
    TTestFolder Dir;
    TMemTable Table;
    TrDBGrid Grid;
    std::string Error;

    Export()
    {
        FillPeople(Table);
        // The label holds a comma and quotes, so the header must be quoted for CSV and escaped for
        // HTML.
        Table.SetDisplayLabel(0, "Who, \"really\"");
        Grid.DataSet = &Table;
        // The widths sum to 400, so the shares are 100/400 = 25%, 25% and 200/400 = 50%, as the
        // HTML reader prints them.
        Grid.SetColumnWidth(0, 100);
        Grid.SetColumnWidth(1, 100);
        Grid.SetColumnWidth(2, 200);
    }

    // Python's own reader of the file, as one line per record with the fields joined by '|'.
    std::string ReadWithPython(const std::string& script, const std::string& file)
    {
        // The script goes inside single quotes and uses only double quotes itself, so the shell
        // passes it whole; 2>&1 puts any Python error into the compared text.
        return RunCommand("/usr/bin/python3 -c '" + script + "' " + file + " 2>&1");
    }
};

// The CSV module reads fields across quotes, commas and line breaks.
const char* kCsvReader = R"(
import csv, sys
with open(sys.argv[1], newline="") as f:
    for row in csv.reader(f):
        print("|".join(row).replace("\r\n", "<NL>"))
)";

// The HTML parser gives the cells' texts with entities resolved, a row per line.
const char* kHtmlReader = R"(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True); self.row = None; self.cell = None; self.widths = []
    def handle_starttag(self, tag, attrs):
        if tag == "tr": self.row = []
        if tag == "td": self.cell = ""; self.widths.append(dict(attrs)["width"])
    def handle_endtag(self, tag):
        if tag == "td": self.row.append(self.cell); self.cell = None
        if tag == "tr": print("|".join(self.row).replace("\r\n", "<NL>"))
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = P(); p.feed(open(sys.argv[1]).read()); print(" ".join(p.widths[:3]))
)";

} // namespace

TEST_F(Export, CsvReadsBackValueForValueInAnIndependentReader)
{
    ASSERT_TRUE(ExportGridToCsv(Grid, Dir / "x.csv", Error)) << Error;
    // The reader turns CRLF into <NL>, so carol's note shows a line break kept inside one quoted
    // field, and her empty Qty reads back as an empty field.
    EXPECT_EQ(ReadWithPython(kCsvReader, Dir / "x.csv"), "Who, \"really\"|Qty|Note\n"
                                                         "alice|7|first\n"
                                                         "bob|9|a, \"quoted\" one\n"
                                                         "carol||two<NL>lines\n"
                                                         "dave|7|o'k & <b>\n");
    const std::string raw = Dir.Read("x.csv");
    // Quotes inside a text are doubled, and the whole label is quoted.
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "\"Who, \"\"really\"\"\",Qty,Note") << "no comma after the last field";
    EXPECT_NE(raw.find("\"alice\",7,\"first\"\r\n"), std::string::npos) << "texts quoted, numbers bare";
}

TEST_F(Export, HtmlHoldsTheEscapedValuesAndEachColumnsShareOfTheWidth)
{
    // The filter drops carol, so three records are exported; the bold font wraps each value in
    // <B>.
    Table.SetFiltered(true);
    Table.SetFilter("Name <> 'carol'");
    Grid.Font.Style = kFontBold;
    ASSERT_TRUE(ExportGridToHtml(Grid, Dir / "x.htm", "Exported <now>", Error)) << Error;
    EXPECT_EQ(ReadWithPython(kHtmlReader, Dir / "x.htm"), "Who, \"really\"|Qty|Note\n"
                                                          "alice|7|first\n"
                                                          "bob|9|a, \"quoted\" one\n"
                                                          "dave|7|o'k & <b>\n"
                                                          "25% 25% 50%\n");
    const std::string html = Dir.Read("x.htm");
    // Entities are written in upper case; the Python parser resolves them back to the plain
    // values.
    EXPECT_NE(html.find("<CAPTION>Exported &LT;now&GT;</CAPTION>\r\n"), std::string::npos);
    EXPECT_NE(html.find("<FONT FACE=\"Verdana\" COLOR=\"#000000\"><B>o'k &AMP; &LT;b&GT;</B></FONT>"), std::string::npos);
    EXPECT_NE(html.find("</TR>\r\n\r\n<TR>"), std::string::npos) << "an empty line after each row";

    // Two columns of 100 and 200: a third and two thirds.
    Table.SetFieldVisible(2, false);
    // With Note hidden, the widths are 100 and 200 of 300, so 33.3% and 66.7% come out as 33% and
    // 67%.
    Grid.SetColumnWidth(1, 200);
    ASSERT_TRUE(ExportGridToHtml(Grid, Dir / "y.htm", "", Error));
    const std::string two = Dir.Read("y.htm");
    EXPECT_NE(two.find("WIDTH=\"33%\""), std::string::npos);
    EXPECT_NE(two.find("WIDTH=\"67%\""), std::string::npos);
    // An empty title writes no CAPTION element.
    EXPECT_EQ(two.find("<CAPTION>"), std::string::npos);
}

TEST_F(Export, TextPadsOrCutsEachValueToItsDisplayWidth)
{
    TMemTable t;
    // Name is six wide and Qty four, and the date-time column is as wide as "15/03/2024 09:05:07".
    // Each value is followed by one space, the last one too, and lines end in CRLF.
    TMemField name = MakeField("Name", TFieldType::String, 6);
    TMemField qty = MakeField("Qty", TFieldType::Integer);
    qty.DisplayWidth = 4;
    t.DefineFields({name, qty, MakeField("At", TFieldType::DateTime)});
    t.AppendRecord({std::string("abcdef"), int64_t{12}, EncodeDate(2024, 3, 15) + EncodeTime(9, 5, 7, 0)});
    // 12345 is too wide for four places and comes out as "12.."; "ab" is padded to six; 12 is
    // right-aligned as "  12".
    t.AppendRecord({std::string("ab"), int64_t{12345}, EncodeDate(2024, 3, 15)});
    Grid.DataSet = &t;
    ASSERT_TRUE(ExportGridToText(Grid, Dir / "x.txt", Error));
    // A date-time keeps its seconds; a date alone is padded to the same width.
    EXPECT_EQ(Dir.Read("x.txt"), "Name    Qty At                  \r\n"
                                 "abcdef   12 15/03/2024 09:05:07 \r\n"
                                 "ab     12.. 15/03/2024          \r\n");
}

TEST_F(Export, AFileThatCannotBeWrittenIsReported)
{
    // The folder "missing" does not exist, so the file cannot be opened and the error names the
    // path.
    EXPECT_FALSE(ExportGridToCsv(Grid, Dir / "missing/x.csv", Error));
    EXPECT_NE(Error.find("missing/x.csv"), std::string::npos);
}
