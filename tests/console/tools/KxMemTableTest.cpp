/*
 * Checks TMemTable, an in-memory table of typed fields. Stored rows keep their numbers, while the
 * view's order comes from the current index and filter, which is why the tests read the view
 * through RowAt. Covered: values cut to their fields, sorting by title clicks, bulk changes under
 * TMemTableUpdate, text filters, removals, column moves, and saving and loading.
 */
#include "console/tools/KxMemTable.h"

#include <gtest/gtest.h>

#include "console/tools/KxSQLMemTableSort.h"
#include "tests/console/tools/KxToolsFixtures.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

// The view as the first field's texts.
std::vector<std::string> Names(const TMemTable& t)
{
    std::vector<std::string> out;
    for (int32_t pos = 0; pos < t.RecordCount(); ++pos)
        out.push_back(t.DisplayText(t.RowAt(pos), 0));
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(MemTable, ValuesAreCutToTheirFieldsAndAppendedRowsBecomeCurrent)
{
    TMemTable t;
    t.DefineFields({MakeField("Name", TFieldType::String, 3), MakeField("Qty", TFieldType::Integer),
                    MakeField("When", TFieldType::DateTime), MakeField("Ok", TFieldType::Boolean)});
    // "abcdef" is cut to the field's three characters and 2.9 shows as "2". The day number 45366.5
    // shows as that day at noon, the .5 being half a day; the integer 1 in the Boolean field shows
    // as "True".
    t.AppendRecord({std::string("abcdef"), 2.9, 45366.5, int64_t{1}});
    EXPECT_EQ(t.CurrentRow(), 0);
    EXPECT_EQ(t.DisplayText(0, 0), "abc");
    EXPECT_EQ(t.DisplayText(0, 1), "2");
    EXPECT_EQ(t.DisplayText(0, 2), "15/03/2024 12:00:00");
    EXPECT_EQ(t.DisplayText(0, 3), "True");
    t.AppendRecord({std::string("x")});
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(t.DisplayText(1, 1), "") << "missing values are null";
}

TEST(MemTable, TitleClicksToggleTheSortAndReuseTheirIndexes)
{
    TMemTable t;
    FillPeople(t);
    // Field names match without regard to case. The first click sorts ascending under an index
    // named for the field and direction, the second turns it descending, and the third reuses the
    // ascending index. So only two indexes exist, and the first record in view is current.
    ASSERT_TRUE(SortDataSetOnField(t, "qty", false));
    EXPECT_EQ(t.IndexName(), "Qty__IdxA");
    EXPECT_EQ(Names(t), (V{"carol", "alice", "dave", "bob"})) << "null first, equal keys in their order";
    ASSERT_TRUE(SortDataSetOnField(t, "Qty", false));
    EXPECT_EQ(Names(t), (V{"bob", "alice", "dave", "carol"}));
    ASSERT_TRUE(SortDataSetOnField(t, "Qty", false));
    EXPECT_EQ(t.IndexName(), "Qty__IdxA");
    EXPECT_EQ(t.IndexDefs().size(), 2u) << "each index made once";
    EXPECT_EQ(t.RecNo(), 0);

    ASSERT_TRUE(SortDataSetOnField(t, "Name", true));
    EXPECT_EQ(t.IndexName(), "Name__IdxD");
    // An unknown field returns false and keeps the current index.
    EXPECT_FALSE(SortDataSetOnField(t, "Missing", false));
    EXPECT_EQ(t.IndexName(), "Name__IdxD");

    // A row appended while sorted takes its place in the order.
    t.AppendRecord({std::string("bella"), int64_t{1}});
    EXPECT_EQ(Names(t), (V{"dave", "carol", "bob", "bella", "alice"}));
    EXPECT_EQ(t.RecNo(), 3);
}

TEST(MemTable, ABulkChangeTellsOnceAndSortsItsRowsAtTheEnd)
{
    TMemTable t;
    FillPeople(t);
    ASSERT_TRUE(SortDataSetOnField(t, "Name", false));
    std::vector<TTableChange> told;
    t.Subscribe([&](TTableChange c) { told.push_back(c); });
    {
        // Nested TMemTableUpdate scopes hold back both the notice and the sort until the outermost
        // one ends. Then one Rows change is told and the appended rows take their sorted places;
        // afterwards each append tells at once.
        const TMemTableUpdate outer(t);
        {
            const TMemTableUpdate inner(t);
            t.AppendRecord({std::string("zed"), int64_t{1}});
        }
        t.AppendRecord({std::string("bella"), int64_t{2}});
        t.First();
        EXPECT_TRUE(told.empty()) << "nothing told before the outermost end";
    }
    EXPECT_EQ(told, std::vector<TTableChange>{TTableChange::Rows});
    EXPECT_EQ(Names(t), (V{"alice", "bella", "bob", "carol", "dave", "zed"}));
    EXPECT_EQ(t.RecNo(), 0) << "the current record as the change left it";
    t.AppendRecord({std::string("anna")});
    EXPECT_EQ(told.size(), 2u) << "told at once again after the change";
}

TEST(MemTable, TextSortsByBytesBeyondTheFirstEight)
{
    TMemTable t;
    t.DefineFields({MakeField("Name", TFieldType::String, 20)});
    // Bytes decide: upper case comes before lower, "abcdefgh10" before "abcdefgh2", and the 0xE9
    // byte after all ASCII. The empty string and the null row both come first and show as "".
    for (const char* name : {"abcdefgh2", "abcdefgh10", "abc", "ABCD", "abcd", "", "\xe9t\xe9", "abcdefgh1"})
        t.AppendRecord({std::string(name)});
    t.AppendRecord({});
    ASSERT_TRUE(SortDataSetOnField(t, "Name", false));
    EXPECT_EQ(Names(t), (V{"", "", "ABCD", "abc", "abcd", "abcdefgh1", "abcdefgh10", "abcdefgh2", "\xe9t\xe9"}));
}

TEST(MemTable, FiltersSelectRowsAndRefuseWhatDoesNotCompile)
{
    TMemTable t;
    FillPeople(t);
    struct Case {
        const char* Filter;
        V Expected;
    };
    // "like" and "=" match without regard to case, brackets may enclose a field name, and a
    // doubled quote stands for one quote in a literal.
    const Case cases[] = {
        {"Name like '%O%'", {"bob", "carol"}},
        {"[Name] = 'ALICE'", {"alice"}},
        {"Qty >= 5 and not Name like 'b%'", {"alice", "dave"}},
        {"Qty < 5 or Qty is null", {"carol"}},
        {"Qty is not null AND (Name = 'bob' OR Name = 'dave')", {"bob", "dave"}},
        {"Note like '%o''k%'", {"dave"}},
        {"Name <> 'bob'", {"alice", "carol", "dave"}},
    };
    t.SetFiltered(true);
    for (const Case& c : cases) {
        t.SetFilter(c.Filter);
        EXPECT_EQ(Names(t), c.Expected) << c.Filter;
    }
    // Refused here: an unknown field, text against an integer field, a missing operand, an
    // unclosed bracket or quote, and an unknown operator. Two hundred nested brackets are refused
    // as well.
    for (const char* bad : {"Nope = 1", "Qty = 'x'", "Name like", "(Name = 'a'", "Name = 'a", "Name ~ 1", "Qty >"}) {
        EXPECT_THROW(t.SetFilter(bad), EFilterError) << bad;
        EXPECT_EQ(t.Filter(), "Name <> 'bob'") << "a filter that fails leaves the last one";
    }
    EXPECT_THROW(t.SetFilter(std::string(200, '(') + "Qty = 1" + std::string(200, ')')), EFilterError);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST(MemTable, RemovalsAndMovesKeepTheRowsWhole)
{
    TMemTable t;
    FillPeople(t);
    t.SetRecNo(1);
    t.DeleteRecord();
    EXPECT_EQ(Names(t), (V{"alice", "carol", "dave"}));
    EXPECT_EQ(t.DisplayText(t.CurrentRow(), 0), "carol") << "the next record becomes current";
    // The predicate gets stored row numbers, and each row for which it returns true is removed.
    t.DeleteWhere([&](int32_t row) { return t.DisplayText(row, 0) != "dave"; });
    EXPECT_EQ(Names(t), V{"dave"});

    // Values move with their field, so row 0's column 0 now holds dave's quantity, which was
    // column 1.
    t.MoveField(0, 2);
    EXPECT_EQ(t.Field(2).FieldName, "Name");
    EXPECT_EQ(t.DisplayText(0, 2), "dave");
    EXPECT_EQ(t.DisplayText(0, 0), "7");
}

TEST(MemTable, TableFileRoundTripsAndRefusesAnythingElse)
{
    TTestFolder dir;
    TMemTable t;
    FillPeople(t);
    t.SetDisplayLabel(0, "Person");
    t.SetFieldVisible(2, false);
    std::string error;
    ASSERT_TRUE(t.SaveToFile(dir / "people.ds2", error)) << error;

    TMemTable back;
    ASSERT_TRUE(back.LoadFromFile(dir / "people.ds2", error)) << error;
    EXPECT_EQ(back.SaveToBytes(), t.SaveToBytes());
    EXPECT_EQ(back.Field(0).Title(), "Person");
    EXPECT_FALSE(back.Field(2).Visible);

    const std::string bytes = t.SaveToBytes();
    // Empty input, the header alone, one byte short, one byte over and a different header are each
    // refused, and each refusal leaves the loaded rows as they were.
    for (const std::string& junk : {std::string(), std::string("KXDS2"), bytes.substr(0, bytes.size() - 1),
                                    bytes + "x", "KXDS3" + bytes.substr(5)}) {
        EXPECT_FALSE(back.LoadFromBytes(junk, error));
        EXPECT_EQ(back.RowCount(), 4) << "the table is unchanged";
    }
    EXPECT_FALSE(back.LoadFromFile(dir / "none.ds2", error));
}
