// Our files as two independent readers from Debian see them (python3-dbf, python3-dbfread).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/xbase/XbTestTables.h"

namespace {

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
        AddTrade(t, 'N', -5, 4'000'000'000u, -12'345);
        ASSERT_TRUE(t.Field("RAW").Assign(std::string("\0\x01\x81\xff", 4)));
        AddTrade(t, 'B', 2'147'483'647, 0, INT64_MAX);
        ASSERT_TRUE(t.Field("RAW").Assign("abcdef"));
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
