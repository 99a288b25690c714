/*
 * Exercises TXbTable against files on disk: trade tables are built through the fixture helpers,
 * then the raw bytes read back from the folder are checked against what the table reports. The
 * tests cover header and descriptor layout, field conversion, the append buffer, seeks and skips
 * in tag order, batched appends and their stepwise flush, and deletion marks. They also cover
 * behaviour once closed, the lock against a second opener, checks on create, open and tag
 * expressions, and refusal of non-regular files at the table's names. Many cases lean on the
 * fixture's Engine settings, its clock and the MAIN tag from kTradeTags.
 */
#include "platform/xbase/XbTable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbase/XbTestTables.h"

namespace {

// Builds a MAIN-tag key: scrip in 7 characters, then qty in 10, the default width of STR(QTY) in
// "STR(Scrip,7) + STR(QTY)", 17 characters in all.
std::string Key(int32_t scrip, uint32_t qty)
{
    std::string k(17, ' ');
    XbStrKey(scrip, 7, k.data());
    XbStrKey(qty, 10, k.data() + 7);
    return k;
}

// Only the 7-character scrip part, used as a prefix to seek the first record with that scrip.
std::string Key(int32_t scrip) { return Key(scrip, 0).substr(0, 7); }

// Reads a 32-bit header field from the raw bytes in host byte order.
uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// (scrip, qty) of every record in the current order from the top.
std::vector<std::pair<int32_t, uint32_t>> Walk(TXbTable& t)
{
    std::vector<std::pair<int32_t, uint32_t>> out;
    // Starts at Top and skips until Eof, so the order is that of the selected tag, or record order
    // when none is selected.
    for (t.Top(); !t.Eof(); t.Skip())
        out.emplace_back(t.Field("SCRIP").AsInt(), t.Field("QTY").AsUInt());
    return out;
}

} // namespace

TEST_F(XbaseTest, CreatesAVisualFoxProFileAndKeepsItsHeaderTrue)
{
    TXbTable t(Engine);
    ASSERT_TRUE(t.Create(File(), TradeRows())) << t.Error();
    // 456 bytes: the 32-byte header, five 32-byte descriptors, the 0x0D end mark and 263 bytes
    // after it. A new file holds just this and the record end mark.
    const size_t headerLength = 32 + 5 * 32 + 1 + 263;
    std::string f = Dir.Read("t.dbf");
    ASSERT_EQ(f.size(), headerLength + 1);
    EXPECT_EQ(uint8_t(f[0]), 0x30);
    EXPECT_EQ(f.substr(1, 3), std::string("\x18\x03\x0F", 3)); // 2024-03-15
    EXPECT_EQ(Le32(f, 4), 0u);
    EXPECT_EQ(uint8_t(f[8]) | uint8_t(f[9]) << 8, int(headerLength));
    // Record length 24: the deletion byte, then EXCH 1, SCRIP 4, QTY 4, RATE 8 and RAW 6.
    EXPECT_EQ(uint8_t(f[10]) | uint8_t(f[11]) << 8, 1 + 1 + 4 + 4 + 8 + 6);
    // f was read before OpenIndex, so this is the flag before the .cdx exists; the next check
    // reads the file afresh.
    EXPECT_EQ(f[28], 0) << "no structural index flag without a .cdx";
    ASSERT_TRUE(t.OpenIndex(kTradeTags, Index()));
    EXPECT_EQ(Dir.Read("t.dbf")[28], 1) << "set once the .cdx is written";
    EXPECT_EQ(f[29], 3);
    // The raw-byte field is a character field flagged binary; names are upper case.
    EXPECT_EQ(f.substr(32 + 4 * 32, 11), std::string("RAW\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(f[32 + 4 * 32 + 11], 'C');
    EXPECT_EQ(f[32 + 4 * 32 + 18], 4);
    EXPECT_EQ(f[32 + 3 * 32 + 11], 'Y');
    EXPECT_EQ(f[32 + 3 * 32 + 17], 4);
    // RATE starts at 10 = 1 + 1 + 4 + 4, after the deletion byte and the first three fields.
    EXPECT_EQ(Le32(f, 32 + 3 * 32 + 12), 10u) << "field displacement";
    EXPECT_EQ(f[32 + 5 * 32], 0x0D);

    // Each append is on disk with the count and the end mark before it returns.
    Clock.Set(EncodeDate(2024, 3, 16));
    // Each append is checked through the raw bytes: size 456 + 48 + 1, count 2 and the end mark
    // last.
    AddTrade(t, 'N', 7, 1);
    AddTrade(t, 'B', 8, 2);
    f = Dir.Read("t.dbf");
    EXPECT_EQ(f.size(), headerLength + 2 * 24 + 1);
    EXPECT_EQ(Le32(f, 4), 2u);
    EXPECT_EQ(f.back(), 0x1A);
    EXPECT_EQ(f[3], 16) << "date of the last change";
    // The first record starts with its deletion byte, blank for a live record, then the one-byte
    // EXCH.
    EXPECT_EQ(f.substr(headerLength, 2), " N");
}

TEST_F(XbaseTest, FieldValuesSurviveReopen)
{
    {
        TXbTable t(Engine);
        ASSERT_TRUE(t.Create(File(), TradeRows()));
        // Field names are found regardless of case: "exch" and "Scrip" reach EXCH and SCRIP.
        ASSERT_TRUE(t.AppendStart());
        ASSERT_TRUE(t.Field("exch").Assign("XYZ")); // cut to the width
        ASSERT_TRUE(t.Field("Scrip").AssignInt(-123456));
        ASSERT_TRUE(t.Field("QTY").AssignUInt(4'000'000'000u));
        ASSERT_TRUE(t.Field("RATE").AssignCurrency(-922'337'203'685'477'5807LL));
        ASSERT_TRUE(t.Field("RAW").Assign(std::string("\0\x01\xFF", 3))); // padded with blanks
        // The inner scope's destructor closes the table, so the reopen below reads what was
        // written.
        ASSERT_TRUE(t.Append());
        // AssignInt on the currency field fails, and an unknown name gives a field that is not
        // Valid.
        EXPECT_FALSE(t.Field("RATE").AssignInt(1)) << "type is checked";
        EXPECT_FALSE(t.Field("NOPE").Valid());
    }
    TXbTable t(Engine);
    // nullptr skips the check against an expected field list that Open can take.
    ASSERT_TRUE(t.Open(File(), nullptr)) << t.Error();
    EXPECT_EQ(t.RecordCount(), 1u);
    EXPECT_EQ(t.Field("EXCH").Bytes(), "X");
    EXPECT_EQ(t.Field("SCRIP").AsInt(), -123456);
    EXPECT_EQ(t.Field("QTY").AsUInt(), 4'000'000'000u);
    EXPECT_EQ(t.Field("RATE").AsCurrency(), -922'337'203'685'477'5807LL);
    // RAW keeps its zero and 0xFF bytes and is padded with blanks to its width of 6.
    EXPECT_EQ(t.Field("RAW").Bytes(), std::string("\0\x01\xFF   ", 6));
    EXPECT_FALSE(t.Deleted());
}

TEST_F(XbaseTest, AppendBufferKeepsTheCurrentRecordUnlessBlanked)
{
    TXbTable t(Engine);
    MakeTrades(t, {{5, 10}});
    // Marks record 1. AppendStart then starts from its values, the mark excepted.
    ASSERT_TRUE(t.Delete());
    ASSERT_TRUE(t.AppendStart());
    ASSERT_TRUE(t.Field("QTY").AssignUInt(11));
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(t.Field("SCRIP").AsInt(), 5) << "kept from the record the table stood on";
    EXPECT_FALSE(t.Deleted()) << "a new record is never marked";
    ASSERT_TRUE(t.AppendStart());
    // Blank clears the buffer, so the new record gets 0 and a blank instead of the kept values.
    ASSERT_TRUE(t.Blank());
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(t.Field("SCRIP").AsInt(), 0);
    EXPECT_EQ(t.Field("EXCH").Bytes(), " ");
    // Three records: the marked one and two appends.
    EXPECT_EQ(t.RecordCount(), 3u);
}

TEST_F(XbaseTest, SeekStandsOnTheFirstMatchOrTheNextGreaterKey)
{
    TXbTable t(Engine);
    // Record numbers 1..6; two records share (20, 5).
    MakeTrades(t, {{20, 7}, {20, 5}, {3, 1}, {20, 5}, {100, 2}, {20, 40}});
    ASSERT_TRUE(t.Go(4));
    ASSERT_TRUE(t.Delete()); // marked records are still found
    struct Case {
        std::string key;
        bool found;
        uint32_t recNo; // 0: at the end
    };
    // Tag order is (3,1) r3, (20,5) r2, (20,5) r4, (20,7) r1, (20,40) r6, (100,2) r5, with equal
    // keys in record order. A miss stands on the next greater key: (20,6) on r1, 19 on r2, 21 on
    // r5. Past (100,2) the table is at the end with RecNo 0.
    const Case cases[] = {
        {Key(20), true, 2},        {Key(20, 5), true, 2},  {Key(20, 6), false, 1},
        {Key(19), false, 2},       {Key(21), false, 5},    {Key(3, 1), true, 3},
        {Key(100, 3), false, 0},   {Key(101), false, 0},   {Key(20, 40), true, 6},
        {Key(20).substr(0, 5), true, 3}, // "     " leads every key below 100
    };
    for (const Case& c : cases) {
        // SeekN takes a length, so a shorter key acts as a prefix.
        EXPECT_EQ(t.SeekN(c.key.data(), static_cast<uint32_t>(c.key.size())), c.found) << "[" << c.key << "]";
        EXPECT_EQ(t.RecNo(), c.recNo) << "[" << c.key << "]";
        EXPECT_EQ(t.Eof(), c.recNo == 0);
    }
    // From a seek, skipping walks on in key order: (20,5) rec 2, (20,5) rec 4, (20,7), (20,40).
    ASSERT_TRUE(t.SeekN(Key(20).data(), 7));
    std::vector<uint32_t> order;
    for (; !t.Eof() && t.Field("SCRIP").AsInt() == 20; t.Skip())
        order.push_back(t.RecNo());
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 1, 6}));
    ASSERT_TRUE(t.Go(4));
    EXPECT_TRUE(t.Deleted());
    t.Skip();
    EXPECT_EQ(t.RecNo(), 1u) << "Go keeps the tag's order";
}

TEST_F(XbaseTest, UnsignedQuantitiesAboveTwoToThe31KeepTheirOrder)
{
    TXbTable t(Engine);
    MakeTrades(t, {{9, 4'294'967'295u}, {9, 2'147'483'648u}, {9, 2'147'483'647u}, {9, 1}});
    // QTY sorts as unsigned: 2147483648 and 4294967295 come after 2147483647 rather than before 1.
    EXPECT_EQ(Walk(t), (std::vector<std::pair<int32_t, uint32_t>>{
                           {9, 1}, {9, 2'147'483'647u}, {9, 2'147'483'648u}, {9, 4'294'967'295u}}));
    const std::string k = Key(9, 3'000'000'000u);
    // 3000000000 falls between the last two keys, so the miss stands on 4294967295, record 1.
    EXPECT_FALSE(t.SeekN(k.data(), 17));
    EXPECT_EQ(t.Field("QTY").AsUInt(), 4'294'967'295u);
    EXPECT_TRUE(t.SeekN(Key(9, 2'147'483'648u).data(), 17));
    EXPECT_EQ(t.RecNo(), 2u);
}

TEST_F(XbaseTest, NumericSeekOnASignedIntegerTag)
{
    TXbTable t(Engine);
    // -2'147'483'647 - 1 gives the smallest int32 while keeping the expression an int.
    MakeTrades(t, {{-5, 0}, {7, 0}, {-2'147'483'647 - 1, 0}, {300, 0}, {7, 0}});
    // Replaces the index with MAIN and a BYSCRIP tag on the bare integer field; SelectTag then
    // finds it regardless of case.
    ASSERT_TRUE(t.OpenIndex({kTradeTags[0], {"BYSCRIP", "scrip"}}, Index()));
    ASSERT_TRUE(t.SelectTag("byscrip"));
    struct Case {
        double value;
        bool found;
        uint32_t recNo;
    };
    // Order is INT_MIN r3, -5 r1, 7 r2, 7 r5, 300 r4. -4.5 and 6.5 land on the first 7, r2. -3e9
    // lies below every int32 and lands on r3. 301 and 5e9 run past the end, RecNo 0. The exact
    // -2147483648 finds r3.
    const Case cases[] = {
        {7, true, 2},       {-5, true, 1},   {-4.5, false, 2}, {6.5, false, 2},
        {-3e9, false, 3},   {301, false, 0}, {5e9, false, 0},  {-2147483648.0, true, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.SeekDouble(c.value), c.found) << c.value;
        EXPECT_EQ(t.RecNo(), c.recNo) << c.value;
    }
    ASSERT_TRUE(t.SelectTag("MAIN"));
    EXPECT_FALSE(t.SeekDouble(7)) << "a text key takes no numeric seek";
}

TEST_F(XbaseTest, SkipTopBofAndEof)
{
    TXbTable t(Engine);
    // In MAIN order record 2 (scrip 1) comes before record 1 (scrip 2).
    MakeTrades(t, {{2, 0}, {1, 0}});
    t.Top();
    EXPECT_EQ(t.RecNo(), 2u);
    EXPECT_FALSE(t.Bof());
    // Skipping back from the first record sets Bof and leaves the table on that record.
    t.Skip(-1);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 2u) << "stays on the first";
    // Two steps from record 2 pass record 1 and go off the end.
    t.Skip(2);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.Field("SCRIP").AsInt(), 0) << "a blank record at the end";
    t.Skip(-1);
    EXPECT_EQ(t.RecNo(), 1u) << "back from the end: the last";
    // An empty name selects no tag, so Bottom goes by record order.
    ASSERT_TRUE(t.SelectTag(""));
    t.Bottom();
    EXPECT_EQ(t.RecNo(), 2u) << "record order";
    // With only two records, Go(3) fails and leaves the table at Eof.
    EXPECT_FALSE(t.Go(3));
    EXPECT_TRUE(t.Eof());

    TXbTable empty(Engine);
    ASSERT_TRUE(empty.Create(File("e.dbf"), TradeRows()));
    // On a table with no records, a skip sets both Bof and Eof.
    empty.Skip(-1);
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
}

TEST_F(XbaseTest, ChangingAKeyFieldMovesTheRecordInTheTag)
{
    TXbTable t(Engine);
    MakeTrades(t, {{1, 1}, {2, 2}, {3, 3}});
    ASSERT_TRUE(t.SeekN(Key(2).data(), 7));
    // Writing a key field updates the tag at once: the table stays on record 2, whose place is now
    // after (3,3).
    ASSERT_TRUE(t.Field("SCRIP").AssignInt(9));
    EXPECT_EQ(t.RecNo(), 2u);
    t.Skip();
    EXPECT_TRUE(t.Eof()) << "the record moved to the end of the order and the table with it";
    EXPECT_FALSE(t.SeekN(Key(2).data(), 7));
    EXPECT_TRUE(t.SeekN(Key(9).data(), 7));
    EXPECT_EQ(t.RecNo(), 2u);
    EXPECT_EQ(Walk(t), (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {3, 3}, {9, 2}}));
}

TEST_F(XbaseTest, ABatchsAppendsAreInTheTableAtOnceAndInTheFileWhenTheBatchEnds)
{
    TXbTable t(Engine);
    MakeTrades(t, {{1, 1}});
    const size_t before = Dir.Read("t.dbf").size();
    // Batches nest: two BeginBatch calls need two EndBatch calls, and only the outer one writes.
    t.BeginBatch();
    t.BeginBatch();
    AddTrade(t, 'N', 5, 5);
    AddTrade(t, 'N', 3, 3);
    // Seek and Walk see both waiting records although the file has not grown.
    ASSERT_TRUE(t.SeekN(Key(5).data(), 7));
    ASSERT_TRUE(t.Field("QTY").AssignUInt(50)) << "a waiting record changes in place";
    ASSERT_TRUE(t.Go(1));
    ASSERT_TRUE(t.Field("RATE").AssignCurrency(70'000)) << "a filed record too";
    EXPECT_EQ(Walk(t), (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {3, 3}, {5, 50}}));
    EXPECT_EQ(Dir.Read("t.dbf").size(), before) << "nothing appended to the file inside the batch";
    ASSERT_TRUE(t.EndBatch());
    EXPECT_EQ(t.PendingRecords(), 2u) << "the inner batch ended, the outer goes on";
    ASSERT_TRUE(t.EndBatch());
    EXPECT_EQ(t.PendingRecords(), 0u);
    const std::string file = Dir.Read("t.dbf");
    ASSERT_EQ(file.size(), before + 2 * 24);
    EXPECT_EQ(file.back(), 0x1A);
    // file[4] is the low byte of the record count, 3 after the batch.
    EXPECT_EQ(file[4], 3) << "the header counts the batch";

    // What waits goes to the file before a reindex reads the records, and at Close.
    t.BeginBatch();
    AddTrade(t, 'N', 7, 7);
    // Reindex first writes the waiting record, leaving none pending; Close does the same for the
    // record added after it.
    ASSERT_TRUE(t.Reindex());
    EXPECT_EQ(t.PendingRecords(), 0u);
    t.BeginBatch();
    AddTrade(t, 'N', 8, 8);
    t.Close();
    ASSERT_TRUE(t.Open(File(), nullptr));
    ASSERT_TRUE(t.OpenIndex(kTradeTags, Index())) << t.Error();
    // No repair is reported, so the records written at Reindex and Close went out whole with the
    // count and the end mark.
    EXPECT_TRUE(t.Repairs().empty()) << t.Repairs();
    ASSERT_TRUE(t.SelectTag("MAIN"));
    EXPECT_EQ(Walk(t), (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {3, 3}, {5, 50}, {7, 7}, {8, 8}}));
    ASSERT_TRUE(t.Go(1));
    EXPECT_EQ(t.Field("RATE").AsCurrency(), 70'000);
}

// A batch larger than one write goes out in steps, each counted once it is there: a step that
// fails leaves the steps before it counted and its records and those after it waiting.
TEST_F(XbaseTest, ABatchLargerThanOneWriteGoesToTheFileInCountedSteps)
{
    constexpr uint32_t kStep = TXbTable::kMaxAppendRecords;
    // Two full steps and 5 more records, so the flush needs three writes.
    constexpr uint32_t kBatch = 2 * kStep + 5;
    TXbTable t(Engine);
    MakeTrades(t, {{0, 0}});
    const size_t before = Dir.Read("t.dbf").size();
    t.BeginBatch();
    for (uint32_t i = 1; i <= kBatch; ++i)
        AddTrade(t, 'N', static_cast<int32_t>(i), i);
    {
        // The file may grow by a step and a half: the second step's write fails part way.
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit cap = old;
        // Lets the file grow one and a half steps past its size before the batch: the first step
        // fits, the second hits the limit half way.
        cap.rlim_cur = before + (kStep + kStep / 2) * 24;
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process. The old limit and handler are restored before any check.
        const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
        const bool ended = t.EndBatch();
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(ended);
    }
    // Only the first step was counted: the header shows 1 + kStep, and the failed step and the
    // last 5 records still wait.
    EXPECT_EQ(t.PendingRecords(), kBatch - kStep);
    EXPECT_EQ(Le32(Dir.Read("t.dbf"), 4), 1 + kStep)
        << "the first step counted";
    std::vector<std::pair<int32_t, uint32_t>> all{{0, 0}};
    for (uint32_t i = 1; i <= kBatch; ++i)
        all.emplace_back(static_cast<int32_t>(i), i);
    EXPECT_EQ(Walk(t), all) << "every record still in the table";

    // A second EndBatch writes what waits. The file then ends at exactly before + kBatch × 24 with
    // the end mark, and the reopen finds nothing to repair.
    ASSERT_TRUE(t.EndBatch()) << t.Error();
    EXPECT_EQ(t.PendingRecords(), 0u);
    t.Close();
    const std::string file = Dir.Read("t.dbf");
    EXPECT_EQ(file.size(), before + kBatch * 24);
    EXPECT_EQ(file.back(), 0x1A);
    ASSERT_TRUE(t.Open(File(), nullptr));
    EXPECT_TRUE(t.Repairs().empty()) << t.Repairs();
    ASSERT_TRUE(t.OpenIndex(kTradeTags, Index())) << t.Error();
    ASSERT_TRUE(t.SelectTag("MAIN"));
    EXPECT_EQ(Walk(t), all);
}

TEST_F(XbaseTest, MarksStayInFileAndIndexAcrossReopenAndReindex)
{
    {
        TXbTable t(Engine);
        MakeTrades(t, {{1, 1}, {2, 2}});
        ASSERT_TRUE(t.Go(1));
        ASSERT_TRUE(t.Delete());
    }
    // After the scope closes the table, the first record's deletion byte at offset 456 holds '*'.
    EXPECT_EQ(Dir.Read("t.dbf")[32 + 5 * 32 + 1 + 263], '*');
    TXbTable t(Engine);
    ASSERT_TRUE(t.Open(File(), nullptr));
    ASSERT_TRUE(t.OpenIndex(kTradeTags, Index()));
    ASSERT_TRUE(t.SelectTag("MAIN"));
    // Reindex rebuilds the tags from the file, and record 1 is still read as marked.
    ASSERT_TRUE(t.Reindex());
    ASSERT_TRUE(t.SeekN(Key(1).data(), 7));
    EXPECT_TRUE(t.Deleted());
    EXPECT_EQ(t.RecordCount(), 2u);
}

TEST_F(XbaseTest, AClosedTableReturnsFailureValues)
{
    TXbTable t(Engine);
    MakeTrades(t, {{1, 1}});
    // The field handle is taken while the table is open. After CloseAll it must read as 0 and
    // refuse to assign.
    TXbField qty = t.Field("QTY");
    Engine.CloseAll(); // the engine closes what it opened
    EXPECT_FALSE(t.IsOpen());
    EXPECT_EQ(t.RecordCount(), 0u);
    EXPECT_FALSE(t.SeekN("x", 1));
    EXPECT_FALSE(t.AppendStart());
    EXPECT_FALSE(t.Append());
    EXPECT_FALSE(t.Delete());
    EXPECT_FALSE(t.Go(1));
    t.Skip();
    EXPECT_EQ(qty.AsUInt(), 0u);
    EXPECT_FALSE(qty.AssignUInt(5));
    EXPECT_FALSE(t.Error().empty());
}

TEST_F(XbaseTest, ASecondOpenerFailsInThisAndAnotherProcess)
{
    TXbTable t(Engine);
    MakeTrades(t, {{1, 1}});
    TXbTable second(Engine);
    // A second table object on the same engine is refused with "in use".
    EXPECT_FALSE(second.Open(File()));
    EXPECT_NE(second.Error().find("in use"), std::string::npos) << second.Error();
    Engine.Settings.ReadOnly = true;
    EXPECT_FALSE(second.Open(File())) << "not even to read while a writer holds it";
    Engine.Settings.ReadOnly = false;

    // The child builds its own engine, so its refusal cannot come from this process's engine. Its
    // exit code is 0 for "in use", 1 if it opened and 2 for any other error.
    const pid_t child = fork();
    if (child == 0) {
        TXbEngine engine;
        TXbTable other(engine);
        _exit(other.Open(File()) ? 1 : other.Error().find("in use") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    t.Close();
    // Once the writer closes, the object that was refused opens the file.
    EXPECT_TRUE(second.Open(File())) << second.Error();
}

TEST_F(XbaseTest, CreateRefusesAnExistingFileAndBadFieldRows)
{
    TXbTable t(Engine);
    ASSERT_TRUE(t.Create(File(), TradeRows()));
    t.Close();
    // The file made above exists, so a second Create of it fails.
    EXPECT_FALSE(t.Create(File(), TradeRows()));
    EXPECT_NE(t.Error().find("exists"), std::string::npos);

    const std::vector<std::vector<TXbFieldInfo>> bad = {
        {},
        {{"A", 'N', 4}},
        {{"A", 'I', 8}},
        {{"A", 'C', 0}},
        {{"A", 'C', 255}},
        {{"TOOLONGNAME", 'C', 1}},
        {{"1A", 'C', 1}},
        {{"A", 'C', 1}, {"a", 'I', 4}},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string name = "bad" + std::to_string(i) + ".dbf";
        EXPECT_FALSE(t.Create(File(name), bad[i])) << i;
        // A refused Create leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(File(name))) << i;
    }
}

TEST_F(XbaseTest, TagExpressionsAreChecked)
{
    TXbTable t(Engine);
    MakeTrades(t, {});
    // Refused: an unknown field, STR of a text field, STR of width 0, a sum, the currency field,
    // an unclosed call and an empty expression.
    const char* bad[] = {"NOPE", "STR(EXCH)", "STR(SCRIP,0)", "SCRIP + QTY", "RATE", "STR(SCRIP", ""};
    for (const char* e : bad)
        EXPECT_FALSE(t.OpenIndex({{"X", e}}, Index())) << e;
    // Tag names collide regardless of case.
    EXPECT_FALSE(t.OpenIndex({{"main", "EXCH"}, {"Main", "SCRIP"}}, Index())) << "taken name";
    EXPECT_FALSE(t.OpenIndex({{"ELEVENCHARS", "EXCH"}}, Index())) << "a tag name is a field name";
    EXPECT_FALSE(t.OpenIndex({{"X", "EXCH" + std::string(220, ' ')}}, Index())) << "longer than FoxPro takes";
    EXPECT_FALSE(t.SelectTag("NONE"));
    // After the failed calls MAIN is still selected, with its expression kept as written.
    EXPECT_EQ(t.SelectedTag()->Name(), "MAIN") << "index and selection unchanged";
    EXPECT_EQ(t.SelectedTag()->Expression(), "STR(Scrip,7) + STR(QTY)") << "kept as its text";
    // A valid new index replaces the old one, leaving no tag selected and MAIN gone.
    EXPECT_TRUE(t.OpenIndex({{"BYEXCH", "EXCH + STR(SCRIP, 3) + RAW"}}, Index())) << t.Error();
    EXPECT_EQ(t.SelectedTag(), nullptr) << "a new index starts in record order";
    EXPECT_FALSE(t.SelectTag("MAIN")) << "the index holds the new tags alone";
}

TEST_F(XbaseTest, OpenChecksTheExpectedFieldList)
{
    TXbTable t(Engine);
    ASSERT_TRUE(t.Create(File(), TradeRows()));
    t.Close();
    std::vector<TXbFieldInfo> rows = TradeRows();
    // rows[2] is QTY. Asking for Y(8) where the file has I(4) fails with a message that names the
    // field number, the actual type and the expected type.
    rows[2].Type = 'Y';
    rows[2].Length = 8;
    EXPECT_FALSE(t.Open(File(), &rows));
    EXPECT_NE(t.Error().find("field 3 is QTY I(4) where QTY Y(8) is expected"), std::string::npos) << t.Error();
    rows = TradeRows();
    rows.pop_back();
    // A list one field short is refused too, while the unchanged list opens.
    EXPECT_FALSE(t.Open(File(), &rows));
    rows = TradeRows();
    EXPECT_TRUE(t.Open(File(), &rows)) << t.Error();
}

// Nothing planted at a table's names is written through. A link, a pipe or a folder where the
// table or its index goes is refused at once with a line that names it (a pipe never waited
// on; a writable table does not go on with an index it cannot keep), and left as it is; a
// link at the name the index was once written under beside it stays as it was.
TEST_F(XbaseTest, NothingPlantedAtATablesNamesIsWrittenThrough)
{
    TTestFolder outside;
    outside.Write("victim", "outside");
    // Places a link to the file in a folder outside the test folder. It serves as one planted kind
    // and again at the index's .tmp name.
    const auto link = [&](const std::string& name) { std::filesystem::create_symlink(outside / "victim", name); };
    struct TCase {
        const char* What;
        std::function<void(const std::string&)> Plant;
        const char* Kind;
        std::filesystem::file_type Type;
    };
    const TCase cases[] = {
        {"pipe", [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }, "a named pipe",
         std::filesystem::file_type::fifo},
        {"folder", [](const std::string& name) { std::filesystem::create_directory(name); }, "a directory",
         std::filesystem::file_type::directory},
        {"link", link, "a symbolic link", std::filesystem::file_type::symlink},
    };
    {
        TXbTable t(Engine);
        MakeTrades(t, {{1, 10}, {2, 20}});
    }
    // Each kind is planted first at its own table name, then at the index's name once the real
    // index is removed.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string file = File(std::string(c.What) + ".dbf");
        c.Plant(file);
        TXbTable t(Engine);
        EXPECT_FALSE(t.Open(file));
        // Open and Create report the same refusal with different prefixes.
        EXPECT_EQ(t.Error(), "cannot open " + file + ": " + c.Kind + ", not a regular file");
        EXPECT_FALSE(t.Create(file, TradeRows()));
        EXPECT_EQ(t.Error(), file + ": " + c.Kind + ", not a regular file");

        std::filesystem::remove(Index());
        c.Plant(Index());
        // The table opens, but the index at a planted name is refused and no tag is left to
        // select.
        ASSERT_TRUE(OpenTrades(t)) << t.Error();
        EXPECT_FALSE(t.OpenIndex(kTradeTags, Index()));
        EXPECT_EQ(t.Error(), Index() + ": " + c.Kind + ", not a regular file");
        EXPECT_FALSE(t.SelectTag("MAIN")) << "no index";
        t.Close();
        // symlink_status does not follow links, so this confirms the planted entry itself is
        // unchanged after Close.
        EXPECT_EQ(std::filesystem::symlink_status(Index()).type(), c.Type);
        std::filesystem::remove(Index());
    }

    // With a link at the index's name plus ".tmp", opening the index still succeeds, the link
    // stays a link and the outside file keeps its content.
    link(Index() + ".tmp");
    {
        TXbTable t(Engine);
        ASSERT_TRUE(OpenTrades(t) && t.OpenIndex(kTradeTags, Index())) << t.Error();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Index() + ".tmp"));
    EXPECT_EQ(outside.Read("victim"), "outside");
    // Six entries: t.dbf, its index, the three planted table names and the .tmp link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 6) << "no file left beside them";
}
