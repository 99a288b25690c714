/*
 * Tests how TRTClient selects scrips and filters records. AddScrip and AddScrips build the set of
 * selected scrips and report only the ones that are new. AddRecords appends to Pending only the
 * whole TTick2 records whose scrip is selected, keeping their order. Clear resets the client so
 * that later records add nothing. The helpers write int32 values and ticks as raw bytes and read
 * them back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "connections/KxRTClientClass.h"
#include "foundation/KxTick2.h"

namespace {

void PutInts(TMemoryStream& s, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        s.Write(&v, sizeof v);
}

std::vector<int32_t> Ints(const TMemoryStream& s)
{
    // Reads whole int32 values from the start of the stream's memory, whatever its position; a
    // partial trailing value is ignored.
    std::vector<int32_t> out(s.Size() / 4);
    std::memcpy(out.data(), s.Memory(), out.size() * 4);
    return out;
}

TTick2 Tick(int32_t scrip, int32_t time)
{
    TTick2 t;
    InitTick2(t, 'N');
    t.ScripNo = scrip;
    t.Time = time;
    t.Kind = 'T';
    return t;
}

void PutTicks(TMemoryStream& s, std::initializer_list<TTick2> ticks)
{
    for (const TTick2& t : ticks)
        s.Write(&t, sizeof t);
}

// (scrip, time) of each pending record.
std::vector<std::pair<int32_t, int32_t>> PendingKeys(const TRTClient& c)
{
    std::vector<std::pair<int32_t, int32_t>> keys;
    // Steps one record at a time, so a partial record at the end is not read.
    for (size_t i = 0; i + sizeof(TTick2) <= c.Pending.Size(); i += sizeof(TTick2)) {
        TTick2 t;
        std::memcpy(&t, c.Pending.Memory() + i, sizeof t);
        // The fields are copied into plain locals before emplace_back, which takes its arguments
        // by reference.
        const int32_t scrip = t.ScripNo, time = t.Time;
        keys.emplace_back(scrip, time);
    }
    return keys;
}

TEST(RTClient, AddScripsReportsOnlyTheNewlySelectedInRequestOrder)
{
    TRTClient c;
    bool added = false;
    c.AddScrip(5, added);
    EXPECT_TRUE(added);
    // Adding a scrip that is already selected leaves added false.
    c.AddScrip(5, added);
    EXPECT_FALSE(added);

    TMemoryStream list, out;
    PutInts(out, {99}); // what out held stays in front
    PutInts(list, {7, 5, 8, 7});
    list.Write("\x01\x02", 2); // a trailing part of a number is ignored
    // From 7, 5, 8, 7, scrip 5 is already selected and the second 7 is a duplicate, so only 7 and
    // 8 are appended after 99. The stream is then rewound to 0.
    c.AddScrips(list, out);
    EXPECT_EQ(Ints(out), (std::vector<int32_t>{99, 7, 8}));
    EXPECT_EQ(out.Position(), 0u);
    EXPECT_EQ(c.Scrips.Items(), (std::vector<int32_t>{5, 7, 8}));
}

TEST(RTClient, AddRecordsKeepsSelectedScripsInOrderBehindWhatIsPending)
{
    TRTClient c;
    TMemoryStream records, none;
    PutTicks(records, {Tick(1, 10), Tick(2, 11), Tick(3, 12), Tick(1, 13)});
    c.AddRecords(records);
    // No scrip is selected yet, so all four records are dropped.
    EXPECT_EQ(c.Pending.Size(), 0u) << "nothing selected, nothing pending";

    bool added;
    c.AddScrip(1, added);
    c.AddScrip(3, added);
    PutTicks(c.Pending, {Tick(9, 1)});
    records.SetPosition(records.Size());
    records.Write("partial", 7); // not a whole record
    c.AddRecords(records);
    // Scrip 2 is dropped, the partial record is ignored, and the kept records follow the tick that
    // was already pending, in their original order.
    const std::vector<std::pair<int32_t, int32_t>> want{{9, 1}, {1, 10}, {3, 12}, {1, 13}};
    EXPECT_EQ(PendingKeys(c), want);

    c.BroadcastFlag = 0;
    // Clear sets BroadcastFlag back to 1 and empties the selection; the next AddRecords leaves
    // Pending empty.
    c.Clear();
    EXPECT_EQ(c.BroadcastFlag, 1);
    EXPECT_EQ(c.Scrips.Count(), 0);
    c.AddRecords(records);
    EXPECT_EQ(c.Pending.Size(), 0u);
}

} // namespace
