/*
 * These tests cover the in-memory keyed tick store TFormKeyDataMem. Ticks are numbered through
 * Store the way the tick store numbers them, and the tests check which records ReadFromSeqNo and
 * the per-scrip reads write into a TMemoryStream. Records turns a stream back into (scrip, kind)
 * pairs, so each expectation is a plain vector comparison. The fixture declares FClock and
 * FClockInstalled before Mem, and members are built in declaration order, so the fixed clock is
 * already installed when Mem is constructed. Several tests read the last line of FrameRefreshMemo
 * to see why a read stopped.
 */
#include "store/KxKeyDataMem.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/KxUtilsDate.h"
#include "tests/store/KxStoreChain.h"

namespace {

// A shared tick time. kTime and kTime + 1 count as different seconds for the read that stops at
// Max.
constexpr int32_t kTime = 800'000'000;

// Every test tick is on exchange 'N'. The kind character picks the record type: 'T', 'D', 'C',
// '1', 'Q' or 'I'.
TTick2 Tick(int32_t scrip, char kind, int32_t time = kTime) { return MakeTick('N', scrip, kind, time); }

// A depth record of kind 'Q'. Level 1 is passed over by a catch-up read, while level 3 and above
// is held but only served for selected scrips or with AllDepth.
TTick2 Depth(int32_t scrip, uint8_t level, char side = 'B')
{
    TTick2 t = Tick(scrip, 'Q');
    Tick2Set<uint8_t>(t, T2::QSide, static_cast<uint8_t>(side));
    Tick2Set<uint8_t>(t, T2::QLevel, level);
    return t;
}

// An open interest record of kind 'I'. A first value of 0 is not kept by the store.
TTick2 OpenInterest(int32_t scrip, int32_t oi)
{
    TTick2 t = Tick(scrip, 'I');
    Tick2Set<int32_t>(t, T2::IOI, oi);
    return t;
}

// The records of a stream as (scrip, kind) pairs.
std::vector<std::pair<int32_t, char>> Records(const TMemoryStream& s)
{
    std::vector<std::pair<int32_t, char>> out;
    // Only whole records are decoded, starting at Memory() whatever Position is. For example, a
    // 50-byte stream gives two 24-byte records and leaves 2 bytes unread.
    for (size_t i = 0; i + sizeof(TTick2) <= s.Size(); i += sizeof(TTick2)) {
        TTick2 t;
        // The bytes are copied out because a record inside the stream buffer need not be aligned
        // for TTick2.
        std::memcpy(&t, s.Memory() + i, sizeof t);
        out.emplace_back(int32_t{t.ScripNo}, char{t.Kind});
    }
    return out;
}

// Installs a fixed clock for the lifetime of the fixture, before the store is made.
struct TClockFor {
    // The destructor sets the clock back to nullptr, so no later test sees a pointer to this
    // fixture's destroyed FixedClock.
    explicit TClockFor(FixedClock& clock) { SetCurrentClock(&clock); }
    ~TClockFor() { SetCurrentClock(nullptr); }
};

class MemStore : public ::testing::Test {
protected:
    // Numbers as the tick store does: one higher each time.
    int32_t Store(const TTick2& t, int32_t oldSeqNo = 0)
    {
        // The counter is raised before AddTick is called. oldSeqNo names the record this one
        // replaces, and 0 means it replaces nothing.
        const int32_t seq = ++Mem.CurrentSeqNo;
        Mem.AddTick(oldSeqNo, seq, t);
        return seq;
    }

    FixedClock FClock{EncodeDate(2024, 3, 15) + EncodeTime(9, 15, 0, 0)};
    TClockFor FClockInstalled{FClock};
    TFormKeyDataMem Mem{nullptr};
};

} // namespace

TEST_F(MemStore, FreshStoreNumbersFromNowAndReadsNothing)
{
    // A fresh store starts its counter at the epoch seconds of the installed clock. This only
    // holds because the clock member is built before Mem.
    EXPECT_EQ(Mem.CurrentSeqNo, DateTimeToEpochSeconds(FClock.Now()));
    EXPECT_EQ(Mem.FirstSeqNo(), 0);
    EXPECT_EQ(Mem.LastSeqNo(), 0);

    Mem.FrameRefreshMemo.CheckBoxShow = true;
    Mem.FrameRefreshMemo.CheckBoxTime = false;
    TMemoryStream s;
    int32_t seq = 77;
    // With nothing stored, the read writes nothing and leaves seq at 77.
    Mem.ReadFromSeqNo(seq, s, 1000, 0);
    EXPECT_EQ(seq, 77);
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(Mem.FrameRefreshMemo.Lines().back(), "0 0 EOF");
}

TEST_F(MemStore, NewestRecordPerKeyAndReadStarts)
{
    Mem.CurrentSeqNo = 100;
    const int32_t a = Store(Tick(1, 'T'));        // 101
    const int32_t b = Store(Tick(2, 'T'));        // 102
    // Because 103 replaces 101, the list holds 102 and 103, so FirstSeqNo is b.
    Store(Tick(1, 'T'), a);                       // 103 replaces 101
    EXPECT_EQ(Mem.List().Count(), 2u);
    EXPECT_EQ(Mem.FirstSeqNo(), b);
    EXPECT_EQ(Mem.LastSeqNo(), 103);

    struct Case { int32_t from; std::vector<int32_t> scrips; int32_t last; };
    const Case cases[] = {
        {50, {2, 1}, 103},  // below the first entry: from the first
        {101, {2, 1}, 103}, // a number that was replaced: from the next higher
        {103, {1}, 103},
        {104, {}, 104},     // past the end: nothing, unchanged
    };
    // seq comes back as the number of the last record written, or unchanged when nothing was
    // written. After each read the stream is rewound to position 0.
    for (const Case& c : cases) {
        TMemoryStream s;
        int32_t seq = c.from;
        Mem.ReadFromSeqNo(seq, s, 1000, 0);
        std::vector<int32_t> scrips;
        for (auto [scrip, kind] : Records(s))
            scrips.push_back(scrip);
        EXPECT_EQ(scrips, c.scrips) << "from " << c.from;
        EXPECT_EQ(seq, c.last) << "from " << c.from;
        EXPECT_EQ(s.Position(), 0u);
    }

    // A first open interest of 0 is not kept; its number never appears.
    const int32_t before = Mem.CurrentSeqNo;
    // AddTick does not raise CurrentSeqNo itself; only the caller's Store does that. So after a
    // refused tick the counter still equals before.
    Mem.AddTick(0, before + 1, OpenInterest(3, 0));
    EXPECT_EQ(Mem.CurrentSeqNo, before) << "nothing changes";
    EXPECT_EQ(Mem.List().Count(), 2u);
    Store(OpenInterest(3, 0), 0); // the tick store raised the counter itself
    EXPECT_EQ(Mem.List().Count(), 2u);
    Store(OpenInterest(3, 500));
    EXPECT_EQ(Mem.List().Count(), 3u);
}

TEST_F(MemStore, ReadStopsAtMaxOnlyWhereTheSecondChangesAndAtUpto)
{
    Mem.CurrentSeqNo = 0;
    // Records 1 to 150 share one second, and records 151 to 160 fall in the next second.
    for (int i = 0; i < 150; ++i)
        Store(Tick(1000 + i, 'T', kTime));
    for (int i = 0; i < 10; ++i)
        Store(Tick(2000 + i, 'T', kTime + 1));
    Mem.FrameRefreshMemo.CheckBoxShow = true;
    Mem.FrameRefreshMemo.CheckBoxTime = false;

    TMemoryStream s;
    int32_t seq = 1;
    // With a max of 100, record 100 and record 101 still share a second, so the read carries on to
    // record 150, where the time changes.
    Mem.ReadFromSeqNo(seq, s, 100, 0);
    EXPECT_EQ(s.Size(), 150u * 24u) << "one second's records stay together";
    EXPECT_EQ(seq, 150);
    EXPECT_EQ(Mem.FrameRefreshMemo.Lines().back(), "151 150 Max");

    s.Clear();
    seq = 149;
    // Starting at 149 with Upto 150, only records 149 and 150 are written.
    Mem.ReadFromSeqNo(seq, s, 1000, 150);
    EXPECT_EQ(s.Size(), 2u * 24u);
    EXPECT_EQ(seq, 150);
    EXPECT_EQ(Mem.FrameRefreshMemo.Lines().back(), "2 2 Upto");

    // The records follow what the stream held.
    TTick2 pending = Tick(9, 'T');
    // The read appends after the record already in the stream. Records 151 to 160 are scrips 2000
    // to 2009, so reading from 160 adds scrip 2009 only.
    s.Assign(&pending, sizeof pending);
    seq = 160;
    Mem.ReadFromSeqNo(seq, s, 1000, 0);
    EXPECT_EQ(Records(s), (std::vector<std::pair<int32_t, char>>{{9, 'T'}, {2009, 'T'}}));
}

TEST_F(MemStore, AReadThatOutgrowsItsStreamKeepsEveryRecord)
{
    Mem.CurrentSeqNo = 0;
    // 2000 records of 24 bytes each, every one in its own second. The stream has to grow well past
    // its starting size, and every record must come back in order.
    for (int i = 0; i < 2000; ++i)
        Store(Tick(1000 + i, 'T', kTime + i));
    TMemoryStream s;
    int32_t seq = 1;
    Mem.ReadFromSeqNo(seq, s, 5000, 0);
    const auto got = Records(s);
    ASSERT_EQ(got.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(got[static_cast<size_t>(i)].first, 1000 + i) << i;
}

TEST_F(MemStore, CatchUpPassesOverOldDepthButWritesTrades)
{
    Mem.CurrentSeqNo = 0;
    Store(Depth(1, 1));    // 1
    Store(Tick(1, '1'));   // 2
    Store(Tick(1, 'T'));   // 3
    Mem.CurrentSeqNo = 9000;
    // 9001 lies within 2000 (the max argument) of Upto 10,000. Records 1 and 2, the level-1 depth
    // and the '1' record, lie far below it and are passed over, while the trade at 3 is still
    // written.
    Store(Depth(2, 1));    // 9001: within 2000 of Upto
    TMemoryStream s;
    int32_t seq = 1;
    Mem.ReadFromSeqNo(seq, s, 2000, 10'000);
    EXPECT_EQ(Records(s), (std::vector<std::pair<int32_t, char>>{{1, 'T'}, {2, 'Q'}}));
    EXPECT_EQ(seq, 9001);

    s.Clear();
    seq = 1;
    Mem.ReadFromSeqNo(seq, s, 2000, 0);
    EXPECT_EQ(s.Size(), 4u * 24u) << "the broadcast (Upto 0) leaves nothing out";
}

TEST_F(MemStore, UpperDepthIsServedForSelectedScripsOrAllDepth)
{
    Mem.CurrentSeqNo = 0;
    // Level-3 depth for scrips 5 and 6 is stored in the list but not written by a plain read.
    const int32_t level3 = Store(Depth(5, 3));
    Store(Depth(6, 3));
    auto readAll = [this] {
        TMemoryStream s;
        int32_t seq = 1;
        Mem.ReadFromSeqNo(seq, s, 1000, 0);
        return Records(s);
    };
    EXPECT_TRUE(readAll().empty()) << "held but not broadcast";
    EXPECT_EQ(Mem.List().Count(), 2u);

    // Selecting scrip 5 makes its level-3 record readable. Adding the same scrip a second time
    // leaves one entry.
    Mem.AddBOScrip(5);
    EXPECT_EQ(Mem.PanelBOCount, "1");
    EXPECT_EQ(readAll(), (std::vector<std::pair<int32_t, char>>{{5, 'Q'}}));
    Mem.AddBOScrip(5);
    EXPECT_EQ(Mem.BOScrips.Count(), 1);

    // A newer record of the key keeps the mark; a new key of a selected scrip gets it.
    Store(Depth(5, 3), level3);
    // The replacement of level3 keeps the selected mark, and the new level-4 key of scrip 5 gets
    // it too, giving 2. AllDepth then adds scrip 6's record, giving 3.
    Store(Depth(5, 4));
    EXPECT_EQ(readAll().size(), 2u);

    Mem.AllDepth = true;
    EXPECT_EQ(readAll().size(), 3u);
}

TEST_F(MemStore, KeepAllTradesKeepsEveryTradeAndOpenInterest)
{
    // With this flag set, the replaced trade stays in the list, while the replaced 'D' record
    // drops out.
    Mem.CheckBoxKeepAllTrades = true;
    Mem.CurrentSeqNo = 0;
    const int32_t t1 = Store(Tick(1, 'T'));
    Store(Tick(1, 'T'), t1);
    const int32_t d1 = Store(Tick(1, 'D'));
    Store(Tick(1, 'D'), d1);
    EXPECT_EQ(Mem.List().Count(), 3u) << "both trades, one day record";
}

TEST_F(MemStore, SnapshotsAndSelectiveReads)
{
    Mem.CurrentSeqNo = 0;
    Store(Tick(1, 'T'));
    Store(Depth(2, 4));
    Store(Tick(3, 'D'));
    Store(Tick(2, 'T'));
    Store(Tick(1, 'C'));

    TMemoryStream snap;
    // An unknown scrip adds nothing. Unlike ReadFromSeqNo, this call leaves Position at the end of
    // the stream.
    Mem.AppendScripTicks(42, snap);
    EXPECT_EQ(snap.Size(), 0u);
    Mem.AppendScripTicks(2, snap);
    EXPECT_EQ(Records(snap), (std::vector<std::pair<int32_t, char>>{{2, 'Q'}, {2, 'T'}}))
        << "all kinds and levels, whatever Keep and AllDepth";
    EXPECT_EQ(snap.Position(), snap.Size());

    // A list of scrips from a client; the trailing two bytes are not a number.
    TMemoryStream list, out;
    const int32_t scrips[] = {3, 1};
    list.Write(scrips, sizeof scrips);
    // The trailing 2 bytes are too few for a scrip number, so only 3 and 1 are used. Records come
    // out grouped in list order: scrip 3's, then scrip 1's.
    list.Write("xy", 2);
    Mem.AppendScripsTicks(list, out);
    EXPECT_EQ(Records(out), (std::vector<std::pair<int32_t, char>>{{3, 'D'}, {1, 'T'}, {1, 'C'}}));
    Mem.AddBOScrips(list);
    EXPECT_EQ(Mem.BOScrips.Count(), 2);

    TScripCollection wanted;
    wanted.Add(2);
    wanted.Add(3);
    TMemoryStream s;
    s.Write("old", 3);
    int32_t seq = 1;
    // The stream is emptied first, so "old" is gone. Level-4 depth is written for the wanted
    // scrips, and seq ends at 5 although record 5 belongs to scrip 1.
    Mem.ReadFromSeqNoForScrips(wanted, seq, s, 500, 0);
    EXPECT_EQ(Records(s), (std::vector<std::pair<int32_t, char>>{{2, 'Q'}, {3, 'D'}, {2, 'T'}}))
        << "emptied first; depth served without Keep";
    EXPECT_EQ(seq, 5) << "advanced over the other scrips' records too";
}

TEST_F(MemStore, SortByScripLeavesReadsBySequenceIntact)
{
    Mem.CurrentSeqNo = 0;
    // The sequence order here (9, 1, 5) differs from scrip order.
    Store(Tick(9, 'T', kTime));
    Store(Tick(1, 'T', kTime + 1));
    Store(Tick(5, 'T', kTime + 2));
    Mem.ButtonSortScripClick();
    Mem.EditCompNo = "0";
    Mem.ButtonShowClick();
    const auto& lines = Mem.FrameMemo.Lines();
    ASSERT_GE(lines.size(), 3u);
    // The third line from the end is scrip 1's tick, which shows that the display is sorted by
    // scrip. The read that follows still returns sequence order.
    EXPECT_EQ(lines[lines.size() - 3], Tick2ToText(Tick(1, 'T', kTime + 1))) << "shown by scrip";

    TMemoryStream s;
    int32_t seq = 2;
    Mem.ReadFromSeqNo(seq, s, 1000, 0);
    EXPECT_EQ(Records(s), (std::vector<std::pair<int32_t, char>>{{1, 'T'}, {5, 'T'}}));
}
