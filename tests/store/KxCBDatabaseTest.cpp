#include "store/KxCBDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/KxUtilsDate.h"
#include "platform/Clock.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

const std::vector<TXbFieldInfo> kRows = {{"Scrip", 'I', 4}, {"Rate", 'Y', 8, 4}};
const std::vector<TXbTagInfo> kTags = {{"MAIN", "Scrip"}};

class TestTable : public TTableBase {
public:
    TestTable(const TTestFolder& dir, std::vector<std::string>& warnings)
    {
        SetPath(dir.Path() + "/");
        AccessMode = 2;
        OnWarning = [&warnings](const std::string& line) { warnings.push_back(line); };
    }
    TXbField Field(const char* name) const { return FieldByName(name); }
};

} // namespace

class CBDatabaseTest : public ::testing::Test {
protected:
    TTestFolder Dir;
    std::vector<std::string> Warnings;
};

TEST_F(CBDatabaseTest, CreatesAMissingTableAndOpensAnExistingOne)
{
    TestTable t(Dir, Warnings);
    EXPECT_EQ(t.RecordCount(), 0) << "closed";
    EXPECT_FALSE(t.CloseAndDeleteIndex()) << "notset.cdx is not there";
    ASSERT_EQ(t.OpenOrCreate("Day", kRows, kTags), 0);
    EXPECT_TRUE(t.IsOpen);
    EXPECT_EQ(t.FileName, Dir.Path() + "/Day.dbf");
    EXPECT_EQ(t.IndexFileName(), Dir.Path() + "/Day.cdx");
    ASSERT_TRUE(t.TableHandle->AppendStart());
    ASSERT_TRUE(t.Field("SCRIP").AssignInt(42));
    ASSERT_TRUE(t.TableHandle->Append());
    SetCurrencyField(t.Field("RATE"), 1'006'000);
    t.Close();
    EXPECT_FALSE(t.IsOpen);
    EXPECT_EQ(t.RecordCount(), 0);

    ASSERT_EQ(t.OpenOrCreate("Day", kRows, kTags), 0);
    EXPECT_EQ(t.RecordCount(), 1);
    ASSERT_TRUE(t.TableHandle->SelectTag("MAIN")) << "the tags come with the table";
    EXPECT_TRUE(t.TableHandle->SeekDouble(42));
    EXPECT_EQ(GetCurrencyField(t.Field("RATE")), 1'006'000);
    EXPECT_TRUE(Warnings.empty());

    // The index file lies beside the table, which is marked as having one.
    EXPECT_TRUE(std::filesystem::exists(Dir / "Day.cdx"));
    EXPECT_EQ(Dir.Read("Day.dbf")[28], 1);
    EXPECT_TRUE(t.CloseAndDeleteIndex());
    EXPECT_FALSE(t.IsOpen);
    EXPECT_FALSE(std::filesystem::exists(Dir / "Day.cdx"));
    EXPECT_EQ(Dir.Read("Day.dbf")[28], 0) << "no longer marked";
    EXPECT_FALSE(t.CloseAndDeleteIndex()) << "nothing left to delete";

    // Deleted that way, the index is made anew without a word; lost otherwise, it is
    // rebuilt and said so.
    ASSERT_EQ(t.OpenOrCreate("Day", kRows, kTags), 0);
    EXPECT_TRUE(std::filesystem::exists(Dir / "Day.cdx"));
    EXPECT_TRUE(Warnings.empty());
    t.Close();
    std::filesystem::remove(Dir / "Day.cdx");
    ASSERT_EQ(t.OpenOrCreate("Day", kRows, kTags), 0);
    EXPECT_EQ(Warnings, (std::vector<std::string>{"Repaired " + Dir.Path() + "/Day.dbf: index file missing, rebuilt from the records"}));
    ASSERT_TRUE(t.TableHandle->SelectTag("MAIN"));
    EXPECT_TRUE(t.TableHandle->SeekDouble(42));
}

TEST_F(CBDatabaseTest, AFailedOpenIsOneWarningAndLeavesTheTableClosed)
{
    TestTable holder(Dir, Warnings);
    ASSERT_EQ(holder.OpenOrCreate("Day", kRows, kTags), 0);
    struct Case {
        const char* name;
        std::vector<TXbFieldInfo> rows;
        std::vector<TXbTagInfo> tags;
        const char* reason;
    };
    Dir.Write("Junk.dbf", "not a table at all, only text that is long enough");
    const Case cases[] = {
        {"Day", kRows, kTags, "is in use by another opener"},
        {"Junk", kRows, kTags, "not a Visual FoxPro table"},
        {"Other", {{"Scrip", 'N', 4}}, kTags, "type 'N'"},
    };
    for (const Case& c : cases) {
        Warnings.clear();
        TestTable t(Dir, Warnings);
        EXPECT_EQ(t.OpenOrCreate(c.name, c.rows, c.tags), -1) << c.name;
        EXPECT_FALSE(t.IsOpen);
        ASSERT_EQ(Warnings.size(), 1u) << c.name;
        EXPECT_EQ(Warnings[0].rfind("Error in Opening File " + Dir.Path() + "/" + c.name + ".dbf (", 0), 0u)
            << Warnings[0];
        EXPECT_NE(Warnings[0].find(c.reason), std::string::npos) << Warnings[0];
        EXPECT_EQ(t.RecordCount(), 0);
        EXPECT_FALSE(t.Field("SCRIP").AssignInt(1));
    }
    // The wrong field list of an existing table, and a tag that cannot be built.
    holder.Close();
    Warnings.clear();
    TestTable t(Dir, Warnings);
    EXPECT_EQ(t.OpenOrCreate("Day", {{"Scrip", 'I', 4}}, kTags), -1);
    EXPECT_EQ(t.OpenOrCreate("Day", kRows, {{"MAIN", "NOFIELD"}}), -1);
    EXPECT_EQ(Warnings.size(), 2u);
    EXPECT_EQ(t.OpenOrCreate("Day", kRows, kTags), 0) << "nothing was held or changed";
}

TEST_F(CBDatabaseTest, ARepairMadeWhileOpeningIsReported)
{
    {
        TestTable t(Dir, Warnings);
        ASSERT_EQ(t.OpenOrCreate("Day", kRows, kTags), 0);
    }
    std::string f = Dir.Read("Day.dbf");
    f.back() = ' '; // an append torn after its first bytes
    Dir.Write("Day.dbf", f + "abc");
    FixedClock clock(EncodeDate(2024, 3, 15) + EncodeTime(9, 15, 7, 0));
    SetCurrentClock(&clock);
    TestTable t(Dir, Warnings);
    ASSERT_EQ(t.OpenOrCreate("Day", kRows, kTags), 0);
    SetCurrentClock(nullptr);
    const std::string kept = Dir.Path() + "/Day.dbf.cut-240315_091507";
    EXPECT_EQ(Warnings, (std::vector<std::string>{"Repaired " + Dir.Path() + "/Day.dbf: 4 bytes after record 0, "
                                                  "an append that did not finish, cut and kept in " + kept}));
    EXPECT_EQ(Dir.Read("Day.dbf.cut-240315_091507"), " abc");
}

TEST_F(CBDatabaseTest, SystemPathsLieBelowTheVolume)
{
    TTestVolume volume;
    TestTable t(volume.Folder(), Warnings);
    t.SetPath("\\VarnholtSoftware\\Data\\ServerData\\240315\\");
    std::filesystem::create_directories(volume.Folder() / "VarnholtSoftware/Data/ServerData/240315");
    ASSERT_EQ(t.OpenOrCreate("TradesV3", kRows, kTags), 0) << (Warnings.empty() ? "" : Warnings[0]);
    EXPECT_EQ(t.FileName, "\\VarnholtSoftware\\Data\\ServerData\\240315\\TradesV3.dbf");
    EXPECT_TRUE(std::filesystem::exists(volume.Folder() / "VarnholtSoftware/Data/ServerData/240315/TradesV3.dbf"));
}

TEST(CBDatabase, AveragesRoundToTheCurrencyPrecisionWithoutOverflow)
{
    struct Case {
        uint32_t before;
        int64_t average;
        uint32_t added;
        int64_t rate;
        uint32_t after;
        int64_t result;
    };
    const Case cases[] = {
        {0, 0, 1, 1'006'000, 1, 1'006'000},            // one trade at 100.60 stays 100.60
        {1, 832'500, 1, 832'550, 2, 832'525},          // 83.2525, not 83
        {1, 1, 1, 2, 2, 2},                            // 1.5 units of 1/10,000: to even
        {1, 3, 2, 4, 3, 4},                            // 11/3 = 3.67
        {1, 1, 2, 2, 3, 2},                            // 5/3
        {3, 5, 0, 0, 3, 5},                            // nothing added: unchanged
        {1, -3, 1, -2, 2, -2},                         // -2.5 to even
        {4'000'000'000u, INT64_MAX / 2, 294'967'295u, INT64_MAX / 2, 4'294'967'295u, INT64_MAX / 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AverageRate(c.before, c.average, c.added, c.rate, c.after), c.result) << c.average << " " << c.rate;
    EXPECT_EQ(RoundDiv(25, 10), 2);
    EXPECT_EQ(RoundDiv(35, 10), 4);
    EXPECT_EQ(RoundDiv(-35, 10), -4);
    EXPECT_EQ(RoundDiv(-36, -10), 4);
}
