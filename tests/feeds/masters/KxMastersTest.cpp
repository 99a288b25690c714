// Symbol master lookups and the segment masters built on them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "feeds/masters/KxCNFScripClass.h"
#include "feeds/masters/KxScripExchToken.h"
#include "feeds/masters/KxScripV3MS.h"
#include "feeds/masters/KxSegmentMasters.h"
#include "feeds/masters/KxSeriesSymbol2ScripNo.h"
#include "feeds/masters/KxSymbol2ScripNo.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxSimMasters.h"

TEST(ScripExchTokens, LoadsTokensAboveZeroFirstInLoadOrder)
{
    TTestFolder dir;
    ASSERT_TRUE(WriteMasterFile(dir / "a.dat", {SimMasterRecord(11, 500, "A", "EQ"), SimMasterRecord(12, 0, "B", "EQ"),
                                                SimMasterRecord(13, -4, "C", "EQ"), SimMasterRecord(14, 300, "D", "EQ"),
                                                SimMasterRecord(15, 500, "E", "EQ")}));
    ASSERT_TRUE(WriteMasterFile(dir / "b.dat", {SimMasterRecord(21, 100, "F", "EQ"), SimMasterRecord(22, 300, "G", "EQ")}));

    TScripExchTokens map;
    EXPECT_EQ(map.GetScripNo(500), -1); // before any load
    map.LoadFromFile(dir / "a.dat");
    map.LoadFromFile(dir / "b.dat"); // adds to what is held
    EXPECT_TRUE(map.LastError.empty());
    EXPECT_EQ(map.Count(), 5);
    EXPECT_EQ(map.GetScripNo(500), 11);
    EXPECT_EQ(map.GetScripNo(300), 14);
    EXPECT_EQ(map.GetScripNo(100), 21);
    EXPECT_EQ(map.GetScripNo(0), -1);
    EXPECT_EQ(map.GetScripNo(-4), -1);
    EXPECT_EQ(map.GetScripNo(999), -1);
}

TEST(ScripExchTokens, FragmentAndMissingFileAreReportedAndLeaveTheMapUsable)
{
    TTestFolder dir;
    ASSERT_TRUE(WriteMasterFile(dir / "m.dat", {SimMasterRecord(2, 20, "A", "EQ"), SimMasterRecord(1, 10, "B", "EQ")}, 50));
    TScripExchTokens map;
    map.LoadFromFile(dir / "m.dat");
    // 50 bytes would round the count up to three records; the fragment is never read.
    EXPECT_EQ(map.Count(), 2);
    EXPECT_NE(map.LastError.find("50 bytes"), std::string::npos);
    EXPECT_EQ(map.GetScripNo(10), 1);

    map.LoadFromFile(dir / "missing.dat");
    EXPECT_NE(map.LastError.find("missing.dat"), std::string::npos);
    EXPECT_EQ(map.GetScripNo(20), 2);
}

TEST(ScripV3MS, EntriesAreNormalisedAndFoundFirstInLoadOrder)
{
    TTestFolder dir;
    TScripV3Record r = SimMasterRecord(7, 70, "SYMBOL", "EQ", 3, 0, 0);
    r.Amount = 12345;
    r.Series.Len = 200; // a length beyond the room reads the room
    std::memcpy(r.Series.Chars, "ABCDEF", 6);
    ASSERT_TRUE(WriteMasterFile(dir / "one.dat", {r, SimMasterRecord(8, 0, "NOTOKEN", "EQ", 2, 99, -3)}));
    ASSERT_TRUE(WriteMasterFile(dir / "two.dat", {SimMasterRecord(7, 71, "LATER", "EQ", 2, 5, 9)}));

    TScripV3MS ms;
    ms.LoadFromFile(dir / "one.dat");
    ms.LoadFromFile(dir / "two.dat");
    ASSERT_EQ(ms.Count(), 3);
    const TScripV3Entry* e = ms.FindByScripNo(7);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Symbol, "SYMBOL");
    EXPECT_EQ(e->Series, "ABCDEF");
    EXPECT_EQ(e->GroupKey, 7); // 0 stands for its own scrip
    EXPECT_EQ(e->QtyFactor, 1);
    EXPECT_DOUBLE_EQ(e->Amount, 123.45);
    EXPECT_EQ(ms.FindByToken(71)->Symbol, "LATER");
    const TScripV3Entry* noToken = ms.FindByScripNo(8);
    ASSERT_NE(noToken, nullptr); // kept although it has no token
    EXPECT_EQ(noToken->QtyFactor, 1);
    EXPECT_EQ(noToken->GroupKey, 99);
    EXPECT_EQ(ms.FindByScripNo(9), nullptr);

    EXPECT_THROW(ms.LoadFromFile(dir / "missing.dat"), std::runtime_error);
    EXPECT_EQ(ms.Count(), 3);
}

TEST(CNFScripClass, MissingFileIsCreatedEmptyAndGroupsAreFoundAfterSort)
{
    TTestFolder dir;
    TCNFScripClassV1 cnf;
    const std::string created = dir / "sub/dir/VyNFOCNF.dat";
    cnf.LoadFromFile(created);
    EXPECT_TRUE(std::filesystem::exists(created));
    EXPECT_EQ(std::filesystem::file_size(created), 0u);
    TCNFRecord rec{};
    EXPECT_FALSE(cnf.GetRecord(0, rec));

    ASSERT_TRUE(WriteCNFFile(dir / "cnf.dat", {{30, 301, 302, 303}, {10, 101, 102, 103}, {20, 201, 202, 203}}));
    cnf.LoadFromFile(dir / "cnf.dat"); // replaces
    cnf.Sort();
    EXPECT_EQ(cnf.Count(), 3);
    ASSERT_TRUE(cnf.GetRecord(20, rec));
    EXPECT_EQ(rec.Next, 202);
    EXPECT_FALSE(cnf.GetRecord(25, rec));
}

TEST(CNFScripClass, FailureIsRaisedWithTheFileName)
{
    TTestFolder dir;
    std::filesystem::create_directories(dir / "adir");
    TCNFScripClassV1 cnf;
    EXPECT_THROW(cnf.LoadFromFile(dir / "adir"), std::runtime_error);
    EXPECT_EQ(cnf.LastError.rfind("Error in Loading File " + (dir / "adir") + ", ", 0), 0u) << cnf.LastError;
}

TEST(SeriesSymbol2ScripNo, FilterKeysAndLookup)
{
    TTestFolder dir;
    ASSERT_TRUE(WriteMasterFile(dir / "m.dat", {
                                                   SimMasterRecord(1, 1, "ABC", "ACTIVE", 2),
                                                   SimMasterRecord(2, 2, "ABC", "FUTCN", 2, 0, 0),
                                                   SimMasterRecord(3, 3, " AB ", " FUTCF", 3, 44, 25),
                                                   SimMasterRecord(4, 4, "XYZ", "FUTNF", 1), // index class too low
                                                   SimMasterRecord(5, 5, "XYZ", "EQ", 2),
                                               }));
    TSeriesSymbol2ScripNo all;
    ASSERT_TRUE(all.LoadFromFile(dir / "m.dat"));
    EXPECT_EQ(all.Count(), 1); // only EQ: ACTIVE and the spread series stay out

    TSeriesSymbol2ScripNo spreads;
    spreads.SpreadOnly = true;
    ASSERT_TRUE(spreads.LoadFromFile(dir / "m.dat"));
    EXPECT_EQ(spreads.Count(), 2);

    int32_t scrip = -1, qty = -1, group = 77;
    spreads.Lookup("ABC ", "FUTCN", scrip, qty, group);
    EXPECT_EQ(scrip, 2);
    EXPECT_EQ(qty, 0);   // as stored
    EXPECT_EQ(group, 0); // as stored, not replaced
    spreads.Lookup("AB", "FUTCF", scrip, qty, group);
    EXPECT_EQ(scrip, 3);
    EXPECT_EQ(qty, 25);
    EXPECT_EQ(group, 44);
    group = 77;
    spreads.Lookup("XYZ", "FUTNF", scrip, qty, group);
    EXPECT_EQ(scrip, 0);
    EXPECT_EQ(qty, 1);
    EXPECT_EQ(group, 77);

    // Series and symbol meet without a separator.
    EXPECT_EQ(SeriesSymbolKey("AB", "FUTCN"), SeriesSymbolKey("B", "FUTCNA"));
    EXPECT_FALSE(spreads.LoadFromFile(dir / "missing.dat"));

    // The older MCX path's list of the same records is cleared, never filled.
    TSymbol2ScripNo unfilled;
    unfilled.Clear();
    EXPECT_EQ(unfilled.Count(), 0);
}

namespace {

// NFO: two futures months of ABC (group 900) and their spread contract; NOP: an option.
struct TFOMasters {
    TFOMasters()
    {
        WriteMasterFile(Dir / "VyNFOScripsV3.dat", {
                                                       SimMasterRecord(100, 1000, "ABC", "FUT", 2, 900, 50),
                                                       SimMasterRecord(101, 1001, "ABC", "FUT", 2, 900, 50),
                                                       SimMasterRecord(102, 1002, "ABC", "FUT", 2, 900, 50),
                                                       SimMasterRecord(150, 0, "ABC", "FUTCN", 2),
                                                       SimMasterRecord(151, 0, "ABC", "FUTNF", 2),
                                                   });
        WriteMasterFile(Dir / "VyNOPScripsV3.dat", {SimMasterRecord(200, 2000, "ABC", "CE", 2, 0, 75),
                                                    SimMasterRecord(100, 2001, "DUP", "CE", 2, 0, 99)});
        WriteCNFFile(Dir / "VyNFOCNF.dat", {{900, 100, 101, 102}});
        for (const auto* f : {"VyNFOScripsV3.dat", "VyNOPScripsV3.dat"})
            Tokens.LoadFromFile(Dir / f);
    }
    std::string Folder() const { return Dir.Path() + "/"; }
    TTestFolder Dir;
    TScripExchTokens Tokens;
};

} // namespace

TEST(SegmentMasters, QuantityFactorSeriesAndSpreadContracts)
{
    TFOMasters m;
    TSegmentMasters fo(kNseFOMasters);
    std::string_view series;
    EXPECT_EQ(fo.GetQtyFactor(100), 1); // nothing loaded yet
    EXPECT_FALSE(fo.SeriesOf(100, series));

    fo.Load(m.Folder());
    EXPECT_TRUE(fo.Reports.empty());
    EXPECT_EQ(fo.GetQtyFactor(100), 50); // NFO before NOP
    EXPECT_EQ(fo.GetQtyFactor(200), 75); // only in NOP
    EXPECT_EQ(fo.GetQtyFactor(999), 1);
    ASSERT_TRUE(fo.SeriesOf(150, series));
    EXPECT_EQ(series, "FUTCN");
    EXPECT_FALSE(fo.SeriesOf(200, series)); // the series come from NFO only

    EXPECT_EQ(fo.SpreadScripNo(m.Tokens, 1000, 1001), 150); // current, next
    EXPECT_EQ(fo.SpreadScripNo(m.Tokens, 1001, 1002), 151); // next, far
    EXPECT_EQ(fo.SpreadScripNo(m.Tokens, 1000, 1002), 0);   // FUTCF not listed
    EXPECT_EQ(fo.SpreadScripNo(m.Tokens, 1001, 1000), 0);   // legs match no pair
    EXPECT_EQ(fo.SpreadScripNo(m.Tokens, 1000, 4444), 0);   // unknown leg
}

TEST(SegmentMasters, MissingFileEndsTheLoadAndKeepsWhatWasLoaded)
{
    TFOMasters m;
    std::filesystem::remove(m.Dir / "VyNOPScripsV3.dat");
    TSegmentMasters fo(kNseFOMasters);
    EXPECT_THROW(fo.Load(m.Folder()), std::runtime_error);
    EXPECT_EQ(fo.GetQtyFactor(100), 50);
    EXPECT_EQ(fo.SeriesIndex().Count(), 0); // not reached

    // Two files into one object: the first loaded answers.
    WriteMasterFile(m.Dir / "VyMCXScripsV3.dat", {SimMasterRecord(5, 50, "GOLD", "FUT", 2, 0, 10)});
    WriteMasterFile(m.Dir / "VyMCX1ScripsV3.dat", {SimMasterRecord(5, 51, "GOLD", "FUT", 2, 0, 20)}, 7);
    TSegmentMasters mcx(kMCXMasters);
    mcx.Load(m.Folder());
    EXPECT_EQ(mcx.GetQtyFactor(5), 10);
    EXPECT_EQ(mcx.Master(0).Count(), 2);
    ASSERT_EQ(mcx.Reports.size(), 1u); // the fragment of MCX1
}

// A quantity factor past what a built trade's number and the open's quantity can hold is
// refused with its record, named in the reports (file, record, value): the scrip then has
// factor 1, as one not in the masters. A file of many is named ten times and counted.
TEST(SegmentMasters, ImplausibleQuantityFactorsAreRefusedAndSaid)
{
    TFOMasters m;
    const int32_t most = TScripV3MS::kMaxQtyFactor;
    std::vector<TScripV3Record> records = {SimMasterRecord(5, 50, "GOLD", "FUT", 2, 0, 1'000'000'000),
                                           SimMasterRecord(6, 60, "SILVER", "FUT", 2, 0, most),
                                           SimMasterRecord(7, 70, "ZINC", "FUT", 2, 0, most + 1)};
    for (int32_t i = 0; i < 10; ++i)
        records.push_back(SimMasterRecord(100 + i, 100 + i, "LEAD", "FUT", 2, 0, INT32_MAX));
    WriteMasterFile(m.Dir / "VyMCXScripsV3.dat", records);
    WriteMasterFile(m.Dir / "VyMCX1ScripsV3.dat", {});
    TSegmentMasters mcx(kMCXMasters);
    const TCapturedErrorLog errorLog;
    mcx.Load(m.Folder());
    EXPECT_EQ(mcx.GetQtyFactor(5), 1);
    EXPECT_EQ(mcx.GetQtyFactor(6), most);
    EXPECT_EQ(mcx.GetQtyFactor(7), 1);
    EXPECT_EQ(mcx.Master(0).Count(), 1);
    const std::string file = m.Folder() + "VyMCXScripsV3.dat";
    ASSERT_EQ(mcx.Reports.size(), 11u);
    EXPECT_EQ(mcx.Reports[0], file + ": record 1 (scrip 5) refused: quantity factor 1000000000 is above 214748");
    EXPECT_EQ(mcx.Reports[1], file + ": record 3 (scrip 7) refused: quantity factor 214749 is above 214748");
    EXPECT_EQ(mcx.Reports[10], file + ": 2 more records refused for a quantity factor above 214748");
    // The error log too, each entry with the file's name, the record and the value.
    ASSERT_EQ(errorLog.Entries.size(), 11u);
    EXPECT_EQ(errorLog.Entries[1], "Masters|Error|VyMCXScripsV3.dat: record 3 (scrip 7) refused: quantity factor 214749 "
                                   "is above 214748; in " + m.Folder());
    EXPECT_EQ(errorLog.Entries[10], "Masters|Error|VyMCXScripsV3.dat: 2 more records refused for a quantity factor "
                                    "above 214748; in " + m.Folder());
}
