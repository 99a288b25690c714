// Damaged files: what the open cuts (only what a writer killed in an append leaves, kept in a
// file beside the table) and what it refuses, leaving every byte as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/xbase/XbTestTables.h"

namespace {

// The trade table: five descriptors at 32, 64, .. 160, their end mark at 192.
constexpr size_t kHeader = 32 + 5 * 32 + 1 + 263;
// Bytes per record in the trade table. With kHeader = 32 + 160 + 1 + 263 = 456, three trades and
// the end mark make kThreeTrades = 456 + 72 + 1 = 529 bytes.
constexpr size_t kRecord = 24;
constexpr size_t kThreeTrades = kHeader + 3 * kRecord + 1;

// Overwrites two bytes (Put32: four) at the offset with the value in host byte order. The tests
// aim these at the header's record count at 4, header length at 8 and record length at 10.
void Put16(std::string& f, size_t at, uint16_t v) { std::memcpy(f.data() + at, &v, 2); }
void Put32(std::string& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }

} // namespace

// Adds to the table fixture a three-trade file to damage and a count of the files that repairs
// keep beside the table.
class XbaseRepairTest : public XbaseTest {
protected:
    // A closed table of three trades, as bytes.
    std::string ThreeTrades()
    {
        // Close writes the count and the end mark, so the returned bytes are the whole 529-byte
        // file that every case starts from.
        TXbTable t(Engine);
        MakeTrades(t, {{1, 10}, {2, 20}, {3, 30}});
        t.Close();
        return Dir.Read("t.dbf");
    }

    // The files beside the table that keep cut bytes.
    std::vector<std::string> CutFiles() const
    {
        // Matches each entry of the test folder whose name holds ".cut-". Directory order is
        // unspecified, so callers use only the count or the single entry.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
            if (e.path().filename().string().find(".cut-") != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(XbaseRepairTest, AnAppendThatDidNotFinishIsCutAndItsBytesKept)
{
    // Each tail replaces the end mark after record 3. Every cut tail holds a space, '*' or the end
    // mark at each 24-byte boundary from offset 528.
    struct Case {
        const char* what;
        std::string tail; // in place of the end mark after record 3
    };
    const std::string record(kRecord, ' ');
    const Case cases[] = {
        {"the first byte of an append", " "},
        {"record 4 torn", " " + std::string(11, 'x')},
        {"record 4 whole, the count not raised", record + "\x1A"},
        {"a batch of two whole records and a torn marked third", record + record + "*abc"},
        {"an append that failed put the end mark back, the next one torn",
         "\x1A" + std::string(kRecord - 1, 'y') + " zzzzzz"},
    };
    const std::string good = ThreeTrades();
    int repairs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good file minus its end mark, then the tail. For the torn record 4 that is 528 + 12
        // = 540 bytes, and the expected message counts the 12.
        const std::string f = good.substr(0, kThreeTrades - 1) + c.tail;
        Dir.Write("t.dbf", f);
        const std::string what = std::to_string(c.tail.size()) + " bytes after record 3, an append that did not finish";

        // Read only: the table shows the counted records and the file stays as it is.
        Engine.Settings.ReadOnly = true;
        // With ReadOnly set, the open reports the unfinished append and shows three records but
        // writes nothing.
        TXbTable ro(Engine);
        ASSERT_TRUE(ro.Open(File())) << ro.Error();
        EXPECT_EQ(ro.RecordCount(), 3u);
        EXPECT_EQ(ro.Repairs(), "not repaired (read only): " + what);
        ro.Close();
        EXPECT_EQ(Dir.Read("t.dbf"), f);
        // Kept files stay for the rest of the loop, so the expected count is the number of cuts
        // done by earlier cases, not zero.
        EXPECT_EQ(CutFiles().size(), static_cast<size_t>(repairs)) << "no file kept";
        Engine.Settings.ReadOnly = false;

        // Cut within the same second as the repairs before: each keeps a file of its own.
        const std::string kept =
            "t.dbf.cut-240315_120000" + (repairs ? "-" + std::to_string(repairs + 1) : std::string());
        // The name is built before the increment: the first cut gets the bare name, the second
        // "-2", the fifth "-5", since every cut falls in the same second.
        ++repairs;
        TXbTable t(Engine);
        // A writable open cuts the tail into its own file and reports where, and record 3 still
        // reads back as scrip 3.
        ASSERT_TRUE(OpenTrades(t)) << t.Error();
        EXPECT_EQ(t.Repairs(), what + ", cut and kept in " + File(kept));
        EXPECT_EQ(t.RecordCount(), 3u);
        ASSERT_TRUE(t.Go(3));
        EXPECT_EQ(t.Field("SCRIP").AsInt(), 3);
        t.Close();
        // After Close the file is byte for byte the 529-byte original: only the tail was removed
        // and the end mark written back, and the kept file holds exactly that tail.
        EXPECT_EQ(Dir.Read("t.dbf"), good) << "the counted records untouched, then the end mark";
        EXPECT_EQ(Dir.Read(kept), c.tail);
        EXPECT_EQ(CutFiles().size(), static_cast<size_t>(repairs));

        // Reopening finds nothing past the end mark, so Repairs comes back empty.
        ASSERT_TRUE(t.Open(File()));
        EXPECT_EQ(t.Repairs(), "") << "nothing left to mend";
    }
}

TEST_F(XbaseRepairTest, ADamagedTableIsRefusedWithTheCheckThatFailedAndLeftAlone)
{
    // Each case damages one copy of the good file and names part of the error the open must give.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* error;
    };
    // Descriptor offsets used below: +0 name, +11 type, +12 the field's place in the record, +16
    // width. The first descriptor starts at 32.
    const size_t d2 = 32 + 32; // the second field descriptor, SCRIP
    const size_t d3 = d2 + 32; // QTY
    // Worked sizes: QTY is expected at 6 = deletion byte 1 + EXCH 1 + SCRIP 4. A count of 4 needs
    // 456 + 4 × 24 + 1 = 553 bytes against 529. UINT32_MAX needs 456 + 4294967295 × 24 + 1 =
    // 103079215537, past 32 bits. In the last case the 25-byte tail starts at 528, and the 'x' at
    // 552 = 528 + 24 sits where a second record or the end mark would start.
    const Case cases[] = {
        {"empty", [](std::string& f) { f.clear(); }, "too short for a table header"},
        {"cut in the descriptors", [](std::string& f) { f.resize(40); }, "field descriptors run past the end of the file"},
        {"dBase III", [](std::string& f) { f[0] = 0x03; }, "not a Visual FoxPro table (version byte 0x03)"},
        {"header length + 1", [](std::string& f) { Put16(f, 8, kHeader + 1); },
         "header length 457 is not 456 (5 field descriptors, their end mark and the 263-byte backlink)"},
        {"header length - 1", [](std::string& f) { Put16(f, 8, kHeader - 1); }, "header length 455 is not 456"},
        {"header length one record on, inside the file", [](std::string& f) { Put16(f, 8, kHeader + kRecord); },
         "header length 480 is not 456"},
        {"header length far off", [](std::string& f) { Put16(f, 8, kHeader + 353); }, "header length 809 is not 456"},
        {"record length + 1", [](std::string& f) { Put16(f, 10, kRecord + 1); },
         "record length 25 is not 24 (the deletion byte and the fields)"},
        {"record length - 1", [](std::string& f) { Put16(f, 10, kRecord - 1); }, "record length 23 is not 24"},
        {"record length 0", [](std::string& f) { Put16(f, 10, 0); }, "record length 0 is not 24"},
        {"a field less: end mark one descriptor early", [](std::string& f) { f[32 + 4 * 32] = 0x0D; },
         "header length 456 is not 424 (4 field descriptors"},
        {"a field more: end mark lost", [](std::string& f) { f[32 + 5 * 32] = 0; }, "field 6 has no valid name"},
        {"fields overlap", [&](std::string& f) { f[d3 + 12] = 4; }, "field QTY lies at 4, expected 6"},
        {"a field grown over the next", [](std::string& f) { f[32 + 16] = 2; }, "field SCRIP lies at 2, expected 3"},
        {"numeric field", [&](std::string& f) { f[d2 + 11] = 'N'; }, "field SCRIP has type 'N'"},
        {"integer of 2", [&](std::string& f) { f[d2 + 16] = 2; }, "field SCRIP of type 'I' has width 2"},
        {"nameless", [&](std::string& f) { f[d2] = 0; }, "field 2 has no valid name"},
        {"twice", [&](std::string& f) { std::memcpy(f.data() + d2, "EXCH\0", 5); }, "field EXCH appears twice"},
        {"no fields", [](std::string& f) { f[32] = 0x0D; }, "table has no fields"},
        {"count one above the records", [](std::string& f) { Put32(f, 4, 4); },
         "record count 4 needs 553 bytes, the file has 529"},
        {"count far above the records", [](std::string& f) { Put32(f, 4, UINT32_MAX); },
         "record count 4294967295 needs 103079215537 bytes"},
        {"end mark missing", [](std::string& f) { f.pop_back(); }, "record count 3 needs 529 bytes, the file has 528"},
        {"bytes after the records that no append wrote",
         [](std::string& f) { f.back() = ' '; f += std::string(kRecord, 'x'); },
         "the 25 bytes after record 3 are not an unfinished append (byte 0x78 at offset 552)"},
    };
    const std::string good = ThreeTrades();
    // The offsets in the cases assume this 529-byte layout.
    ASSERT_EQ(good.size(), kThreeTrades);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = good;
        c.damage(f);
        Dir.Write("t.dbf", f);
        // Both modes must refuse, so a read-only open gives no way past these checks.
        for (const bool readOnly : {true, false}) {
            Engine.Settings.ReadOnly = readOnly;
            TXbTable t(Engine);
            EXPECT_FALSE(t.Open(File()));
            EXPECT_FALSE(t.IsOpen());
            // rfind at position 0 tests that the error begins with the path and ": ". The case
            // text is matched as a substring, so it may be only the start of a longer message.
            EXPECT_EQ(t.Error().rfind(File() + ": ", 0), 0u) << t.Error();
            EXPECT_NE(t.Error().find(c.error), std::string::npos) << t.Error();
        }
        Engine.Settings.ReadOnly = false;
        // Neither open changed the damaged bytes or kept a cut file.
        EXPECT_EQ(Dir.Read("t.dbf"), f) << "a refused file is left alone";
        EXPECT_TRUE(CutFiles().empty());
    }
}

// A kill leaves at most one append's records uncounted: a count lowered further (to 0 over a
// day of trades, say) is damage, refused with every byte kept, not a tail to cut.
TEST_F(XbaseRepairTest, MoreUncountedRecordsThanOneAppendWritesAreRefused)
{
    // Builds kMax + 3 records, so lowering the count leaves one append's worth uncounted, or more.
    // The expected message gives that limit as 256 records.
    constexpr uint32_t kMax = TXbTable::kMaxAppendRecords;
    constexpr uint32_t kRecords = kMax + 3;
    std::vector<std::pair<int32_t, uint32_t>> rows;
    for (uint32_t i = 1; i <= kRecords; ++i)
        rows.emplace_back(static_cast<int32_t>(i), i);
    {
        TXbTable t(Engine);
        MakeTrades(t, rows);
    }
    const std::string good = Dir.Read("t.dbf");
    struct Case {
        uint32_t count;
        bool cut;
    };
    // At count 3 the tail is kMax records and the end mark, 256 × 24 + 1 = 6145 bytes, and is cut.
    // At 2 it is one record more, and at 0 every record; both are refused.
    for (const Case c : {Case{kRecords - kMax, true}, Case{kRecords - kMax - 1, false}, Case{0, false}}) {
        SCOPED_TRACE(c.count);
        std::string f = good;
        Put32(f, 4, c.count);
        Dir.Write("t.dbf", f);
        // The tail runs from the first uncounted record to the end of the file, end mark included,
        // which is what a cut keeps.
        const std::string tail = f.substr(kHeader + c.count * kRecord);
        TXbTable t(Engine);
        if (c.cut) {
            ASSERT_TRUE(OpenTrades(t)) << t.Error();
            EXPECT_EQ(t.RecordCount(), c.count);
            t.Close();
            ASSERT_EQ(CutFiles().size(), 1u);
            EXPECT_EQ(Dir.Read(CutFiles()[0]), tail);
            // Removing the kept file lets the refused cases check that no cut file exists.
            std::filesystem::remove(File(CutFiles()[0]));
            continue;
        }
        // The same table object must be refused in both modes with the exact message.
        for (const bool readOnly : {true, false}) {
            Engine.Settings.ReadOnly = readOnly;
            EXPECT_FALSE(OpenTrades(t));
            EXPECT_EQ(t.Error(), File() + ": the " + std::to_string(tail.size()) + " bytes after record " +
                                     std::to_string(c.count) + " are more than an append writes (256 records of "
                                     "24 bytes and the end mark)");
        }
        Engine.Settings.ReadOnly = false;
        EXPECT_EQ(Dir.Read("t.dbf"), f) << "a refused file is left alone";
        EXPECT_TRUE(CutFiles().empty());
    }
}
