/*
 * These tests cover TSeqTickList. Append adds entries in sequence order. Remove takes out the
 * entry with a sequence number and reports its Keep flag. ForEach and ForEachOfScrip visit the
 * remaining entries, and LowerBound with Slot finds where a read starts. SeqNos and ScripSeqNos
 * collect the numbers those visits see, so the expectations compare as vectors.
 */
#include "store/KxSeqTickList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

TSeqTick2Entry Entry(int32_t seqNo, int32_t scrip, char kind = 'T')
{
    TSeqTick2Entry e{};
    e.SeqNo = seqNo;
    InitTick2(e.Tick2, 'N');
    e.Tick2.ScripNo = scrip;
    e.Tick2.Kind = kind;
    return e;
}

std::vector<int32_t> SeqNos(const TSeqTickList& list)
{
    std::vector<int32_t> out;
    list.ForEach([&out](const TSeqTick2Entry& e) { out.push_back(int32_t{e.SeqNo}); });
    return out;
}

std::vector<int32_t> ScripSeqNos(const TSeqTickList& list, int32_t scrip)
{
    std::vector<int32_t> out;
    list.ForEachOfScrip(scrip, [&out](const TSeqTick2Entry& e) { out.push_back(int32_t{e.SeqNo}); });
    return out;
}

} // namespace

TEST(SeqTickList, AppendRemoveAndFindStart)
{
    // The argument 4 is smaller than the six entries appended, yet Room still comes to at least 6.
    TSeqTickList list(4);
    EXPECT_EQ(list.FirstSeqNo(), 0);
    EXPECT_EQ(list.LastSeqNo(), 0);
    EXPECT_EQ(list.LowerBound(5), 0u);

    // Odd numbers go to scrip 7 and even numbers to scrip 8.
    for (int32_t s = 10; s <= 15; ++s)
        list.Append(Entry(s, s % 2 ? 7 : 8));
    EXPECT_GE(list.Room(), 6u);
    EXPECT_EQ(list.FirstSeqNo(), 10);
    EXPECT_EQ(list.LastSeqNo(), 15);

    bool keep = true;
    // Remove returns false for an unknown number and for one already removed. FirstSeqNo and
    // LastSeqNo then skip the removed 10 and 15.
    EXPECT_FALSE(list.Remove(99, keep));
    EXPECT_TRUE(list.Remove(10, keep));
    EXPECT_FALSE(list.Remove(10, keep)) << "removed once only";
    EXPECT_TRUE(list.Remove(15, keep));
    EXPECT_EQ(list.FirstSeqNo(), 11);
    EXPECT_EQ(list.LastSeqNo(), 14);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(SeqNos(list), (std::vector<int32_t>{11, 12, 13, 14}));
    EXPECT_EQ(ScripSeqNos(list, 7), (std::vector<int32_t>{11, 13}));
    EXPECT_EQ(ScripSeqNos(list, 8), (std::vector<int32_t>{12, 14}));

    // The start of a read: the first slot numbered at least S, removed slots included.
    EXPECT_EQ(list.Slot(list.LowerBound(9)).Entry.SeqNo, 10);
    EXPECT_EQ(list.Slot(list.LowerBound(13)).Entry.SeqNo, 13);
    EXPECT_EQ(list.LowerBound(16), list.SlotCount());
}

TEST(SeqTickList, ReplacementsKeepOrderAndChainsThroughCompaction)
{
    // 200 keys over 20 scrips, each replaced many times: removed slots get squeezed out
    // repeatedly, and the list must stay the newest entry per key in sequence order.
    TSeqTickList list(16);
    std::map<int32_t, int32_t> newestOfKey;
    int32_t seq = 1000;
    // 60 rounds of 200 keys make 12,000 appends, and each key's previous entry is removed first.
    for (int round = 0; round < 60; ++round) {
        for (int32_t key = 0; key < 200; ++key) {
            ++seq;
            bool keep = false;
            if (const auto it = newestOfKey.find(key); it != newestOfKey.end()) {
                ASSERT_TRUE(list.Remove(it->second, keep));
            }
            TSeqTick2Entry e = Entry(seq, key % 20);
            e.Keep = key == 3;
            list.Append(e);
            newestOfKey[key] = seq;
        }
    }
    EXPECT_EQ(list.Count(), 200u);
    // The bound on slots, far below 12,000, shows that removed slots are reclaimed.
    EXPECT_LE(list.SlotCount(), 2u * 200u + 1024u);
    std::vector<int32_t> expected;
    for (const auto& [key, s] : newestOfKey)
        expected.push_back(s);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SeqNos(list), expected);

    std::vector<int32_t> ofScrip5;
    for (int32_t s : expected)
        if (((s - 1001) % 200) % 20 == 5)
            ofScrip5.push_back(s);
    EXPECT_EQ(ScripSeqNos(list, 5), ofScrip5);
    bool keep = false;
    ASSERT_TRUE(list.Remove(newestOfKey[3], keep));
    EXPECT_TRUE(keep);
}

TEST(SeqTickList, SortsBySeqNoAndSortsCopiesByScrip)
{
    TSeqTickList list;
    const int32_t seqs[] = {30, 10, 20, 40};
    const int32_t scrips[] = {2, 2, 1, 1};
    const int32_t times[] = {5, 6, 9, 3};
    for (int i = 0; i < 4; ++i) {
        TSeqTick2Entry e = Entry(seqs[i], scrips[i]);
        e.Tick2.Time = times[i];
        list.Append(e);
    }
    // The entries were appended out of order (30, 10, 20, 40), and sorting also puts
    // ForEachOfScrip in order.
    list.SortBySeqNo();
    EXPECT_EQ(SeqNos(list), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(ScripSeqNos(list, 2), (std::vector<int32_t>{10, 30}));

    const auto byScrip = list.SortedByScrip();
    std::vector<int32_t> order;
    for (const auto& e : byScrip)
        order.push_back(int32_t{e.SeqNo});
    // Scrip 1 has times 3 (seq 40) and 9 (seq 20), and scrip 2 has times 5 (seq 30) and 6 (seq
    // 10).
    EXPECT_EQ(order, (std::vector<int32_t>{40, 20, 30, 10})); // scrip 1 by time, then scrip 2
    EXPECT_EQ(SeqNos(list), (std::vector<int32_t>{10, 20, 30, 40})) << "the list stays in order";
}

TEST(SeqTickList, EveryScripFindsItsOwnEntriesAmongThousands)
{
    // Scrip numbers of every sign and size, more of them than the lookup's first room.
    TSeqTickList list;
    std::vector<int32_t> scrips;
    for (int32_t i = 0; i < 3000; ++i)
        scrips.push_back((i % 2 ? -1 : 1) * (i * 7919 + (i % 3 ? 0 : 1'000'000'000)));
    int32_t seq = 0;
    for (int round = 0; round < 2; ++round)
        for (int32_t s : scrips)
            list.Append(Entry(++seq, s));
    for (size_t i = 0; i < scrips.size(); ++i) {
        // Each scrip was appended once per round, so its numbers are i + 1 and i + 1 + 3000.
        const std::vector<int32_t> expected = {static_cast<int32_t>(i + 1),
                                               static_cast<int32_t>(i + 1 + scrips.size())};
        ASSERT_EQ(ScripSeqNos(list, scrips[i]), expected) << scrips[i];
    }
    EXPECT_TRUE(list.SlotsOfScrip(12345678).empty());
}
