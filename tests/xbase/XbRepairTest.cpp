// Damaged and foreign files: what the open mends and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/xbase/XbTestTables.h"

namespace {

constexpr size_t kHeader = 32 + 5 * 32 + 1 + 263;
constexpr size_t kRecord = 24;

void Put32(std::string& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }

} // namespace

class XbaseRepairTest : public XbaseTest {
protected:
    // A closed table of three trades, as bytes.
    std::string ThreeTrades()
    {
        TXbTable t(Engine);
        MakeTrades(t, {{1, 10}, {2, 20}, {3, 30}});
        t.Close();
        return Dir.Read("t.dbf");
    }
};

TEST_F(XbaseRepairTest, OpenKeepsEveryWholeCountedRecordAndTrimsTheRest)
{
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        uint32_t count;
        const char* repair;
    };
    const std::string torn4(kRecord / 2, 'x');
    const Case cases[] = {
        {"file cut inside record 3", [](std::string& f) { f.resize(kHeader + 2 * kRecord + 5); }, 2,
         "record count 3 repaired to 2; 5 bytes after the last counted record replaced by the end mark"},
        {"torn append of record 4", [&](std::string& f) { f.pop_back(); f += torn4; }, 3,
         "12 bytes after the last counted record replaced by the end mark"},
        {"record 4 written, count not raised", [](std::string& f) { f.pop_back(); f += std::string(kRecord, ' ') + "\x1A"; }, 3,
         "25 bytes after the last counted record replaced by the end mark"},
        {"end mark missing", [](std::string& f) { f.pop_back(); }, 3, "end mark restored"},
        {"count above the records", [](std::string& f) { Put32(f, 4, 9); }, 3, "record count 9 repaired to 3"},
    };
    const std::string good = ThreeTrades();
    for (const Case& c : cases) {
        std::string f = good;
        c.damage(f);
        Dir.Write("t.dbf", f);

        // Read only: the table shows what it holds and the file stays as it is.
        Engine.Settings.ReadOnly = true;
        TXbTable ro(Engine);
        ASSERT_TRUE(ro.Open(File())) << c.what << ": " << ro.Error();
        EXPECT_EQ(ro.RecordCount(), c.count) << c.what;
        EXPECT_EQ(ro.Repairs(), std::string("not repaired (read only): ") + c.repair) << c.what;
        ro.Close();
        EXPECT_EQ(Dir.Read("t.dbf"), f) << c.what;
        Engine.Settings.ReadOnly = false;

        TXbTable t(Engine);
        ASSERT_TRUE(t.Open(File())) << c.what << ": " << t.Error();
        EXPECT_EQ(t.Repairs(), c.repair) << c.what;
        EXPECT_EQ(t.RecordCount(), c.count) << c.what;
        ASSERT_TRUE(t.Go(c.count));
        EXPECT_EQ(t.Field("SCRIP").AsInt(), static_cast<int32_t>(c.count)) << c.what;
        t.Close();
        const std::string mended = Dir.Read("t.dbf");
        EXPECT_EQ(mended.size(), kHeader + c.count * kRecord + 1) << c.what;
        EXPECT_EQ(mended.back(), 0x1A) << c.what;
        EXPECT_EQ(mended.substr(0, kHeader + c.count * kRecord),
                  (good.substr(0, 4) + std::string(reinterpret_cast<const char*>(&c.count), 4) +
                   good.substr(8, kHeader - 8 + c.count * kRecord)))
            << c.what << ": counted records are untouched";

        ASSERT_TRUE(t.Open(File()));
        EXPECT_EQ(t.Repairs(), "") << c.what << ": nothing left to mend";
    }
}

TEST_F(XbaseRepairTest, BrokenHeadersGiveAClearError)
{
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* error;
    };
    const size_t d2 = 32 + 32; // second field descriptor
    const Case cases[] = {
        {"empty", [](std::string& f) { f.clear(); }, "too short for a table header"},
        {"cut header", [](std::string& f) { f.resize(40); }, "header length 456 does not fit"},
        {"dBase III", [](std::string& f) { f[0] = 0x03; }, "not a Visual FoxPro table (version byte 0x03)"},
        {"record length 0", [](std::string& f) { f[10] = 0; f[11] = 0; }, "record length 0 is out of range"},
        {"record length off", [](std::string& f) { f[10] = 30; }, "fields take 24 bytes of a 30-byte record"},
        {"numeric field", [&](std::string& f) { f[d2 + 11] = 'N'; }, "field SCRIP has type 'N'"},
        {"integer of 2", [&](std::string& f) { f[d2 + 16] = 2; }, "field SCRIP of type 'I' has width 2"},
        {"nameless", [&](std::string& f) { f[d2] = 0; }, "field 2 has no valid name"},
        {"twice", [&](std::string& f) { std::memcpy(f.data() + d2, "EXCH\0", 5); }, "field EXCH appears twice"},
        {"displaced", [&](std::string& f) { f[d2 + 12] = 9; }, "field SCRIP lies at 9, expected 2"},
        {"no end mark", [](std::string& f) { f[32 + 5 * 32] = 'A'; f[8] = char(32 + 5 * 32 + 1); f[9] = 0; },
         "field descriptors run past the header"},
        {"no fields", [](std::string& f) { f[32] = 0x0D; }, "table has no fields"},
    };
    const std::string good = ThreeTrades();
    for (const Case& c : cases) {
        std::string f = good;
        c.damage(f);
        Dir.Write("t.dbf", f);
        TXbTable t(Engine);
        EXPECT_FALSE(t.Open(File())) << c.what;
        EXPECT_NE(t.Error().find(c.error), std::string::npos) << c.what << ": " << t.Error();
        EXPECT_FALSE(t.IsOpen());
        EXPECT_EQ(Dir.Read("t.dbf"), f) << c.what << ": a refused file is left alone";
    }
}
