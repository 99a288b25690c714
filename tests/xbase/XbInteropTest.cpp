// Our files as independent readers from Debian see them: the tables through python3-dbf
// and python3-dbfread, the index files through perl's XBase::Index.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "foundation/KxUtilsFormat.h"
#include "tests/xbase/XbTestTables.h"

namespace {

// Runs the command through the shell and returns its standard output, or an empty string if popen
// fails.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    // This is the raw wait status from pclose, not the exit code. Appending it makes a reader
    // failure show up in the comparison.
    const int status = pclose(p);
    if (status != 0)
        out += "\nexit status " + std::to_string(status);
    return out;
}

} // namespace

TEST_F(XbaseTest, IndependentReadersSeeTheSameFieldsValuesAndMarks)
{
    {
        TXbTable t(Engine);
        ASSERT_TRUE(t.Create(File(), TradeRows()));
        ASSERT_TRUE(t.OpenIndex(kTradeTags, Index())) << "the structural index flag does not trouble them";
        AddTrade(t, 'N', -5, 4'000'000'000u, -12'345);
        // Four bytes go into a C(6) field and are padded with blanks (2020). dbfread drops those
        // trailing blanks.
        ASSERT_TRUE(t.Field("RAW").Assign(std::string("\0\x01\x81\xff", 4)));
        // INT64_MAX as currency reads back as 922337203685477.5807.
        AddTrade(t, 'B', 2'147'483'647, 0, INT64_MAX);
        ASSERT_TRUE(t.Field("RAW").Assign("abcdef"));
        // The delete mark is set on the second record; dbfread lists deleted records after the
        // live ones.
        ASSERT_TRUE(t.Delete());
        AddTrade(t, ' ', 0, 1, 0);
    }
    const std::string expected =
        "dbf fields exch C(1) | scrip I | qty I | rate Y | raw C(6) binary\n"
        "dbf update 2024-03-15\n"
        "dbf live N | -5 | -294967296 | -1.2345 | 000181ff2020\n"
        "dbf deleted B | 2147483647 | 0 | 922337203685477.5807 | 616263646566\n"
        "dbf live  | 0 | 1 | 0.0000 | 202020202020\n"
        "dbfread fields EXCH C(1,0) | SCRIP I(4,0) | QTY I(4,0) | RATE Y(8,4) | RAW C(6,0)\n"
        "dbfread count 3\n"
        "dbfread live N | -5 | -294967296 | -1.2345 | 000181ff\n"
        "dbfread live  | 0 | 1 | 0 | \n"
        "dbfread deleted B | 2147483647 | 0 | 922337203685477.5807 | 616263646566\n";
    EXPECT_EQ(RunCommand("/usr/bin/python3 " KX_SOURCE_DIR "/tests/xbase/read_dbf.py " + File() + " 2>&1"), expected);
}

TEST_F(XbaseTest, AnIndependentReaderListsEveryTagInOurOrder)
{
    // A text key, a number and raw bytes with zeros and blanks, over enough records for
    // interior levels; scrip numbers positive, as the reader takes numbers of four bytes.
    // The file is the timed write's, in steps with records appended between them, which
    // it leaves out.
    UseManualTimers();
    // Small steps make the timed write take many of them; more than 20 are expected below.
    Engine.Settings.IndexStepEntries = 250;
    // The type tells read_cdx.pl whether to print a tag's keys as hex bytes or as numbers.
    const std::vector<std::pair<TXbTagInfo, const char*>> tags = {
        {kTradeTags[0], "char"}, {{"BYSCRIP", "Scrip"}, "num"}, {{"BYRAW", "RAW"}, "char"}};
    std::vector<TXbTagInfo> rows;
    for (const auto& [tag, type] : tags)
        rows.push_back(tag);
    TXbTable t(Engine);
    ASSERT_TRUE(t.Create(File(), TradeRows()));
    ASSERT_TRUE(t.OpenIndex(rows, Index()));
    for (uint32_t i = 1; i <= 2000; ++i) {
        AddTrade(t, 'N', static_cast<int32_t>(i * 7919 % 500) + 1, i * 2'654'435'761u);
        const char raw[6] = {0, static_cast<char>(i % 3 ? ' ' : 0), static_cast<char>(i % 5), static_cast<char>(0xFF),
                             static_cast<char>(i % 2 ? 'T' : ' '), ' '};
        ASSERT_TRUE(t.Field("RAW").Assign(std::string_view(raw, 6)));
    }
    // Records appended during the timed write are left out of the file, so the expected listing
    // skips record numbers above this count.
    const uint32_t written = t.RecordCount();
    EXPECT_GT(RunTimedWrite([&] { AddTrade(t, 'N', static_cast<int32_t>(t.RecordCount() % 500) + 1, t.RecordCount()); }),
              20);

    // The reader lists tag names in sorted order.
    std::string expected = "tags BYRAW BYSCRIP MAIN\n";
    std::string command = "/usr/bin/perl " KX_SOURCE_DIR "/tests/xbase/read_cdx.pl " + Index();
    for (const auto& [tag, type] : tags) {
        command += " " + tag.Name + ":" + type;
        expected += "tag " + tag.Name + "\n";
        ASSERT_TRUE(t.SelectTag(tag.Name));
        const TXbTag& index = *t.SelectedTag();
        for (TXbTag::TPos p = index.First(); !index.AtEnd(p); p = index.Next(p)) {
            if (index.RecNoAt(p) > written)
                continue;
            std::string key(reinterpret_cast<const char*>(index.KeyAt(p)), index.KeyLength());
            // For the number tag, the expected text is the record's SCRIP, or −1 if Go fails.
            if (std::strcmp(type, "num") == 0) {
                expected += std::to_string(t.Go(index.RecNoAt(p)) ? t.Field("SCRIP").AsInt() : -1);
            } else {
                // Trailing blanks are dropped before hex encoding. An all-blank key gives npos + 1
                // = 0, which erases the whole key.
                key.erase(key.find_last_not_of(' ') + 1);
                for (unsigned char c : key)
                    expected += Format("%02x", c);
            }
            expected += " " + std::to_string(index.RecNoAt(p)) + "\n";
        }
    }
    EXPECT_EQ(RunCommand(command + " 2>&1"), expected);
}
