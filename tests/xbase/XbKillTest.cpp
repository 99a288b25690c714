// A writer killed at any moment: every completed record is there at the next open, and
// found through every tag of its index, whether the index file was read or rebuilt, and
// whether the records were appended one at a time or in batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbase/XbTestTables.h"

namespace {

constexpr uint32_t kStopAfter = 1'000'000;
// The writer also writes its index file: in timed steps after each append (or batch), and
// whole now and then, so kills land in those writes and at their renames too.
constexpr uint32_t kFlushEvery = 997;
constexpr uint32_t kStepEntries = 1024;

const std::vector<TXbTagInfo> kKillTags = {kTradeTags[0], {"BYSCRIP", "Scrip"}};

int64_t RateOf(uint32_t i) { return static_cast<int64_t>(i) * 10'000 + 1; }

// The child: appends record i (SCRIP = i, QTY = 7i, RATE = RateOf(i)), then sets record 1's
// QTY to i in place (a key change), then tells the parent i is complete. With a batch size,
// batch records at a time, each appended with another QTY and changed while it waits, the
// index written between batches only, as the loop's timer does. Never returns.
[[noreturn]] void Writer(const std::string& file, int ackFd, uint32_t batch)
{
    ManualTimer* timer = nullptr;
    SetManualTimerFactory(timer);
    const auto step = [&timer] { return !timer || !timer->Enabled() || timer->Fire(); };
    TXbEngine engine;
    engine.Settings.IndexStepEntries = kStepEntries;
    TXbTable t(engine);
    if (!t.Open(file, nullptr) || !t.OpenIndex(kKillTags, XbIndexPathFor(file)))
        _exit(2);
    TXbField scrip = t.Field("SCRIP");
    TXbField qty = t.Field("QTY");
    TXbField rate = t.Field("RATE");
    for (uint32_t i = t.RecordCount() + 1; i < kStopAfter; ++i) {
        // Record 1 is there before any writer: batches are 2.., 2 + batch.., and so on.
        const bool first = batch > 0 && (i - 2) % batch == 0;
        const bool last = batch > 0 && (i - 2) % batch == batch - 1;
        if (first)
            t.BeginBatch();
        if (!(t.AppendStart() && scrip.AssignInt(static_cast<int32_t>(i)) &&
              qty.AssignUInt(batch > 0 ? i : 7 * i) && rate.AssignCurrency(RateOf(i)) && t.Append() &&
              qty.AssignUInt(7 * i) && t.Go(1) && qty.AssignUInt(i) &&
              (batch > 0 || (step() && (i % kFlushEvery != 0 || t.FlushIndex())))))
            _exit(3);
        if (batch > 0 && !last)
            continue;
        if (batch > 0 && !(t.EndBatch() && step() && ((i - 1) / batch % 3 != 0 || t.FlushIndex())))
            _exit(5);
        if (write(ackFd, &i, sizeof i) != sizeof i)
            _exit(4);
    }
    _exit(0);
}

// Records appended one at a time (0), or in batches of that many (one larger than an
// append writes, so it goes to the file in steps).
class KillTest : public XbaseTest, public ::testing::WithParamInterface<uint32_t> {};

} // namespace

TEST_P(KillTest, AWriterKilledAtAnyMomentLeavesEveryCompletedRecord)
{
    const uint32_t batch = GetParam();
    const uint32_t inFlight = std::max(batch, 1u);
    {
        TXbTable t(Engine);
        ASSERT_TRUE(t.Create(File(), TradeRows()));
        AddTrade(t, 'N', 1, 7, RateOf(1));
    }
    std::mt19937 rng(20240315);
    uint32_t acked = 1;
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            Writer(File(), fds[1], batch);
        }
        close(fds[1]);
        // Kill after a random number of completed appends, wherever the writer then is.
        const uint32_t target = acked + 200 + rng() % 3000;
        uint32_t i = 0;
        while (acked < target && read(fds[0], &i, sizeof i) == sizeof i)
            acked = i;
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
        // Acknowledgements already in the pipe were completed before the kill.
        while (read(fds[0], &i, sizeof i) == sizeof i)
            acked = i;
        close(fds[0]);

        TXbTable t(Engine);
        ASSERT_TRUE(t.Open(File(), nullptr)) << t.Error();
        ASSERT_GE(t.RecordCount(), acked) << "round " << round;
        ASSERT_LE(t.RecordCount(), acked + inFlight) << "at most the appends in flight";
        if (batch > 0) {
            // A batch goes to the file in whole steps: all of it when it is no larger than one.
            ASSERT_EQ((t.RecordCount() - 1) % batch % TXbTable::kMaxAppendRecords, 0u)
                << "a step of a batch is in the file whole or not at all";
        }
        ASSERT_TRUE(t.OpenIndex(kKillTags, Index())) << t.Error();
        // The index file was used as it fits, or rebuilt and said so.
        const std::string& repairs = t.Repairs();
        EXPECT_TRUE(repairs.find("index") == std::string::npos ||
                    repairs.find("rebuilt from the records") != std::string::npos)
            << repairs;
        ASSERT_TRUE(t.SelectTag(""));
        uint32_t n = 0;
        for (t.Top(); !t.Eof(); t.Skip()) {
            ++n;
            const uint32_t expectQty = n == 1 ? t.Field("QTY").AsUInt() : 7 * n;
            ASSERT_EQ(t.Field("SCRIP").AsInt(), static_cast<int32_t>(n)) << "round " << round;
            ASSERT_EQ(t.Field("QTY").AsUInt(), expectQty);
            ASSERT_EQ(t.Field("RATE").AsCurrency(), RateOf(n));
            ASSERT_FALSE(t.Deleted());
        }
        ASSERT_EQ(n, t.RecordCount());
        ASSERT_TRUE(t.Go(1));
        const uint32_t counter = t.Field("QTY").AsUInt();
        EXPECT_TRUE(counter >= acked && counter <= acked + inFlight) << counter << " after " << acked;

        // Every record through every tag: by its own key, and each tag holds every record.
        for (const TXbTagInfo& tag : kKillTags) {
            ASSERT_TRUE(t.SelectTag(tag.Name));
            uint32_t entries = 0;
            for (t.Top(); !t.Eof(); t.Skip())
                ++entries;
            ASSERT_EQ(entries, n) << tag.Name << ", round " << round;
        }
        for (uint32_t r = 1; r <= n; ++r) {
            char key[17];
            XbStrKey(r, 7, key);
            XbStrKey(r == 1 ? counter : 7 * r, 10, key + 7);
            ASSERT_TRUE(t.SelectTag("MAIN") && t.SeekN(key, 17)) << "record " << r << ", round " << round;
            ASSERT_EQ(t.RecNo(), r);
            ASSERT_TRUE(t.SelectTag("BYSCRIP") && t.SeekDouble(r)) << "record " << r << ", round " << round;
            ASSERT_EQ(t.RecNo(), r);
        }
        acked = t.RecordCount();
    }
    const std::string f = Dir.Read("t.dbf");
    EXPECT_EQ(f.back(), 0x1A);
    EXPECT_EQ(f.size(), 32 + 5 * 32 + 1 + 263 + acked * 24 + 1);
}

INSTANTIATE_TEST_SUITE_P(AppendsAndBatches, KillTest, ::testing::Values(0u, 40u, 2 * TXbTable::kMaxAppendRecords + 40));
