// The component set as the tick store drives its day table.
#include "platform/xbase/CBTable.h"

#include <gtest/gtest.h>

#include "tests/xbase/XbTestTables.h"

namespace {

// Scrip most significant byte first, then a two-character label.
std::string DayKey(uint32_t scrip, const char* label)
{
    // The key is six bytes, with blanks as the default. The first four hold the scrip and the last
    // two hold the label: scrip 300 (0x0000012C) with "T " gives 00 00 01 2C 'T' ' '.
    std::string k(6, ' ');
    // The shift for i = 0 is 24, so the most significant byte comes first. This makes byte order
    // follow scrip order, as the walk below expects: 300 (00 00 01 2C) comes before 0x01000000 (01
    // 00 00 00).
    for (int i = 0; i < 4; ++i)
        k[static_cast<size_t>(i)] = static_cast<char>(scrip >> (24 - 8 * i));
    k[4] = label[0];
    k[5] = label[1];
    return k;
}

} // namespace

class CBTableTest : public XbaseTest {
protected:
    CBTableTest()
    {
        Table.CBDataBase = &DataBase;
        Table.FileNameOverride = File("RTData.dbf");
        Table.FileAlias = "RTData.dbf";
        // Exclusive access is what lets Reindex run later; the failure test shows a shared open
        // refusing it.
        Table.Exclusive = true;
        // Open checks these definitions against the file's fields (see the mismatch case in the
        // failure test).
        Table.FieldDefs = {{"Key", 'Z', 6}, {"SeqNo", 'I', 4}, {"Data", 'Z', 24}};
        // Tag names are matched without regard to case: the test selects both "Main" and "MAIN".
        Table.TagDefs = {{"Main", "Key"}};
    }

    // The store's step: replace the row of the key or append one.
    void Store(const std::string& key, int32_t seqNo, const std::string& data)
    {
        TXbField fKey = Table.FieldByName("Key");
        TXbField fSeq = Table.FieldByName("SeqNo");
        TXbField fData = Table.FieldByName("Data");
        // Seek needs a selected tag, so Store only works after SelectTag. A hit leaves the table
        // on that row, so the Replace calls below overwrite it.
        if (!Table.Seek(key)) {
            // AppendEnd commits the new row; calling it without AppendStart raises an error.
            Table.AppendStart();
            Table.Replace(fKey, key);
            Table.Replace(fSeq, seqNo);
            Table.Replace(fData, data);
            Table.AppendEnd();
            return;
        }
        // The key is written back unchanged, so the row keeps its place in the tag.
        Table.Replace(fKey, key);
        Table.Replace(fSeq, seqNo);
        Table.Replace(fData, data);
    }

    // Table reaches the engine through DataBase, which the constructor assigns to CBDataBase.
    TCBDataBase DataBase{Engine};
    TCBTable Table;
};

TEST_F(CBTableTest, TheDayTableStoresTheLatestRecordPerKey)
{
    // CreateTable leaves the table closed, so Open is still needed before any read or write.
    Table.CreateTable();
    EXPECT_FALSE(Table.Active()) << "created and closed";
    Table.Open();
    Table.SelectTag("Main");
    const std::string tick(24, '\x7F');
    Store(DayKey(300, "T "), 11, tick);
    // An all-zero key and all-zero data check that zero bytes in 'Z' fields are stored and read
    // back whole.
    Store(DayKey(0x01000000, "B1"), 12, std::string(24, '\0'));
    Store(DayKey(300, "Q1"), 13, tick);
    // This key already exists, so Seek finds it and the row count stays at 3.
    Store(DayKey(300, "T "), 14, std::string(24, 'x')); // replaced in place
    EXPECT_EQ(Table.RecordCount(), 3);

    // The memory store's walk: key order, the stored bytes and numbers.
    std::vector<int32_t> seqs;
    char data[24];
    // "DATA" finds the field defined as "Data", so field lookup also ignores case.
    TXbField fData = Table.FieldByName("DATA");
    // The walk follows tag Main in key order: Q1 then T for scrip 300, then B1, giving sequence
    // numbers 13, 14, 12. After the loop, data holds the bytes of the last row.
    for (Table.First(); !Table.Eof(); Table.Next()) {
        seqs.push_back(Table.ReadInteger(Table.FieldByName("SeqNo")));
        EXPECT_EQ(Table.ReadBinary(fData, data, sizeof data), 24u);
    }
    EXPECT_EQ(seqs, (std::vector<int32_t>{13, 14, 12}));
    EXPECT_EQ(std::string(data, 24), std::string(24, '\0'));

    Table.Reindex();
    EXPECT_TRUE(Table.Seek(DayKey(300, "T ")));
    EXPECT_EQ(Table.ReadBinary(fData, data, sizeof data), 24u);
    EXPECT_EQ(std::string(data, 24), std::string(24, 'x'));
    Table.Close();

    // Reopening clears the selected tag, so it has to be chosen again before Seek.
    Table.Open();
    Table.SelectTag("MAIN");
    EXPECT_TRUE(Table.Seek(DayKey(300, "Q1")));
    EXPECT_EQ(Table.ReadInteger(Table.FieldByName("SeqNo")), 13);
}

TEST_F(CBTableTest, FailuresRaiseWithTheEngineReason)
{
    // The check passes only on EXbaseError with part in its message; any other exception type
    // escapes the lambda.
    const auto raises = [](const std::function<void()>& f, const char* part) {
        try {
            f();
        } catch (const EXbaseError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
            return;
        }
        ADD_FAILURE() << "no exception, expected: " << part;
    };
    raises([&] { Table.Open(); }, "cannot open");
    raises([&] { Table.RecordCount(); }, "is not open");
    Table.CreateTable();
    raises([&] { Table.CreateTable(); }, "exists already");
    Table.Open();
    // A second opener of the same file is refused while Table holds it exclusively.
    TCBTable second;
    second.CBDataBase = &DataBase;
    second.FileNameOverride = Table.FileNameOverride;
    raises([&] { second.Open(); }, "in use by another opener");
    raises([&] { Table.SelectTag("Other"); }, "no tag OTHER");
    raises([&] { Table.FieldByName("Nope"); }, "no field NOPE");
    // No tag has been selected since this Open.
    raises([&] { Table.Seek("abc"); }, "seek without a selected tag");
    raises([&] { Table.AppendEnd(); }, "append without AppendStart");
    Table.Close();
    Table.Exclusive = false;
    // Field 2 (counting from 1) no longer matches the file, so Open raises and reports both
    // definitions.
    Table.FieldDefs[1].Type = 'Y';
    Table.FieldDefs[1].Length = 8;
    raises([&] { Table.Open(); }, "field 2 is SEQNO I(4) where SEQNO Y(8) is expected");
    Table.FieldDefs[1] = {"SeqNo", 'I', 4};
    Table.Open();
    // The table is now open shared, so Reindex is refused.
    raises([&] { Table.Reindex(); }, "needs exclusive access");
}
