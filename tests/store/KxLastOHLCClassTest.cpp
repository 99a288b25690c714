#include "store/KxLastOHLCClass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

TLastOHLCRecord Record(int32_t scrip, int32_t base)
{
    TLastOHLCRecord r{};
    r.ScripNo = scrip;
    for (int i = 0; i < 20; ++i)
        r.Values[i] = base + i;
    return r;
}

class LastOHLCFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::filesystem::temp_directory_path() /
               ("kx_lastohlc_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    std::string Write(const std::string& name, const std::vector<TLastOHLCRecord>& records,
                      size_t extraBytes = 0)
    {
        const std::string path = (FDir / name).string();
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(records.data()),
                static_cast<std::streamsize>(records.size() * sizeof(TLastOHLCRecord)));
        const std::vector<char> tail(extraBytes, '\x7f');
        f.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        return path;
    }

    std::filesystem::path FDir;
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
    EXPECT_EQ(msg, "LastOHLC: Loaded 1 records from " + (FDir / "b.Dat").string());
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.GetRecord(1234)->Values[0], 20);
    EXPECT_EQ(s.GetRecord(7)->Values[19], 89);

    ASSERT_TRUE(s.LoadFromFile(Write("empty.Dat", {}), msg));
    EXPECT_EQ(msg, "LastOHLC: Loaded 0 records from " + (FDir / "empty.Dat").string());

    const std::string missing = (FDir / "none.Dat").string();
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
    EXPECT_THROW(s.LoadFromFile(FDir.string(), msg), std::runtime_error);
    EXPECT_EQ(msg.rfind("Error in loading " + FDir.string() + ", ", 0), 0u) << msg;
    EXPECT_EQ(s.Message(), msg);
}
