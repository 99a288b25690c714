/*
 * These tests cover TScripwiseSummary. GetRecord finds or inserts a zeroed per-scrip record and
 * keeps its address. LoadFromFile merges raw binary files of TLastOHLCRecord into the summary and
 * reports through a message string. LastOHLCFiles writes record bytes, plus optional filler, into
 * a temporary folder and returns the path.
 */
#include "store/KxLastOHLCClass.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/foundation/KxTestFolder.h"

namespace {

TLastOHLCRecord Record(int32_t scrip, int32_t base)
{
    TLastOHLCRecord r{};
    r.ScripNo = scrip;
    // Values are base to base + 19, so each record can be told apart. For example, Record(7,
    // 70).Values[19] is 89.
    for (int i = 0; i < 20; ++i)
        r.Values[i] = base + i;
    return r;
}

class LastOHLCFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<TLastOHLCRecord>& records,
                      size_t extraBytes = 0)
    {
        // The file holds the records' in-memory bytes, 84 per record.
        std::string bytes(reinterpret_cast<const char*>(records.data()),
                          records.size() * sizeof(TLastOHLCRecord));
        // The filler bytes stand for a partial record after the last whole one.
        bytes.append(extraBytes, '\x7f');
        Dir.Write(name, bytes);
        return Dir / name;
    }

    TTestFolder Dir;
};

} // namespace

TEST(LastOHLC, GetRecordInsertsZeroedRecordsInScripOrder)
{
    TScripwiseSummary s;
    TLastOHLCRecord* zero = s.GetRecord(0);
    EXPECT_EQ(s.Count(), 1) << "scrip 0 in an empty store is inserted, not answered by the cache";
    EXPECT_EQ(zero->ScripNo, 0);

    TLastOHLCRecord* r = s.GetRecord(500);
    for (int32_t v : r->Values)
        EXPECT_EQ(v, 0);
    r->Values[12] = 42;
    s.GetRecord(100);
    s.GetRecord(900);
    EXPECT_EQ(s.Count(), 4);
    // The pointer taken before scrips 100 and 900 were inserted still points at scrip 500's
    // record.
    EXPECT_EQ(s.GetRecord(500), r) << "same record, address stable across inserts";
    EXPECT_EQ(s.GetRecord(500)->Values[12], 42);
    EXPECT_EQ(s.GetRecord(100)->ScripNo, 100);
    EXPECT_EQ(s.Count(), 4);
}

TEST_F(LastOHLCFiles, LoadMergesFilesLastOneWins)
{
    TScripwiseSummary s;
    std::string msg;
    ASSERT_TRUE(s.LoadFromFile(Write("a.Dat", {Record(1234, 10), Record(7, 70)}), msg));
    ASSERT_TRUE(s.LoadFromFile(Write("b.Dat", {Record(1234, 20)}), msg));
    EXPECT_EQ(msg, "LastOHLC: Loaded 1 records from " + (Dir / "b.Dat"));
    EXPECT_EQ(s.Count(), 2);
    // b.Dat's record for 1234 replaces a.Dat's, while scrip 7 from a.Dat stays.
    EXPECT_EQ(s.GetRecord(1234)->Values[0], 20);
    EXPECT_EQ(s.GetRecord(7)->Values[19], 89);

    ASSERT_TRUE(s.LoadFromFile(Write("empty.Dat", {}), msg));
    EXPECT_EQ(msg, "LastOHLC: Loaded 0 records from " + (Dir / "empty.Dat"));

    const std::string missing = (Dir / "none.Dat");
    // A missing file returns false and leaves the two loaded records in place.
    EXPECT_FALSE(s.LoadFromFile(missing, msg));
    EXPECT_EQ(msg, "LastOHLC: Unable to load from " + missing);
    EXPECT_EQ(s.Count(), 2);
}

TEST_F(LastOHLCFiles, TrailingFragmentIsNotARecord)
{
    // 84 + 50 bytes: one record, and no second one made up from the first one's bytes.
    TScripwiseSummary s;
    std::string msg;
    ASSERT_TRUE(s.LoadFromFile(Write("frag.Dat", {Record(5, 1)}, 50), msg));
    EXPECT_EQ(s.Count(), 1);
    EXPECT_NE(msg.find("Loaded 1 records"), std::string::npos) << msg;
    EXPECT_NE(msg.find("50 trailing bytes ignored"), std::string::npos) << msg;
}

TEST_F(LastOHLCFiles, UnreadableFileRaisesTheLoadError)
{
    TScripwiseSummary s;
    std::string msg;
    // A folder exists but cannot be read as a file.
    EXPECT_THROW(s.LoadFromFile(Dir.Path(), msg), std::runtime_error);
    EXPECT_EQ(msg, "Error in loading " + Dir.Path() + ": a directory, not a regular file");
    EXPECT_EQ(s.Message(), msg);
}
