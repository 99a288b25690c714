#include "foundation/KxBufferedSend.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/KxDataPacket.h"
#include "foundation/KxUtilsLZO.h"
#include "foundation/KxUtilsStream.h"

namespace {

struct ClockScope {
    FixedClock clock{45000.5, 1'000'000};
    ClockScope() { SetCurrentClock(&clock); }
    ~ClockScope() { SetCurrentClock(nullptr); }
};

void WriteBytes(TMemoryStream& s, size_t n)
{
    const std::string bytes(n, 'x');
    s.Write(bytes.data(), n);
}

} // namespace

TEST(BufferedSend, NewAccumulatorIsReadyWithOneByte)
{
    ClockScope clock;
    TBufferedMS acc;
    EXPECT_FALSE(acc.ReadyToSend());
    WriteBytes(acc.Stream, 1);
    EXPECT_TRUE(acc.ReadyToSend());
    EXPECT_EQ(acc.FlushCount, 1);
}

TEST(BufferedSend, ReadyBySizeOrAgeButNeverEmpty)
{
    ClockScope clock;
    TBufferedMS acc;
    acc.SetLimits(2400, 300);
    clock.clock.Advance(100);
    WriteBytes(acc.Stream, 2376);
    EXPECT_FALSE(acc.ReadyToSend());
    WriteBytes(acc.Stream, 24);
    EXPECT_TRUE(acc.ReadyToSend());
    EXPECT_EQ(acc.LastFlush, clock.clock.Now());
    acc.Stream.Clear();

    // A new age period started at that batch.
    WriteBytes(acc.Stream, 24);
    clock.clock.Advance(299);
    EXPECT_FALSE(acc.ReadyToSend());
    clock.clock.Advance(1);
    EXPECT_TRUE(acc.ReadyToSend());
    acc.Stream.Clear();

    clock.clock.Advance(3'600'000);
    EXPECT_FALSE(acc.ReadyToSend());
    EXPECT_EQ(acc.FlushCount, 2);
}

TEST(BufferedSend, TimerSendsAWaitingBatchOnceItIsDue)
{
    ClockScope clock;
    TBufferedMS acc;
    acc.SetLimits(2400, 300);
    auto& timer = static_cast<ManualTimer&>(acc.FlushTimer());
    // Without a send routine there is no timer: the batch waits for a flush point.
    acc.Write("x", 1);
    EXPECT_FALSE(acc.ReadyToSend());
    EXPECT_FALSE(timer.Enabled());

    int sends = 0;
    acc.OnFlush = [&] {
        if (acc.ReadyToSend()) {
            ++sends;
            acc.Stream.Clear();
        }
    };
    EXPECT_FALSE(acc.ReadyToSend());
    ASSERT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 300);
    // Fired early (a coarse timer), the batch stays and the timer waits for the rest.
    clock.clock.Advance(250);
    ASSERT_TRUE(timer.Fire());
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(timer.Interval(), 50);
    clock.clock.Advance(50);
    ASSERT_TRUE(timer.Fire());
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(timer.Enabled());

    // A batch written long after the last one is due at once; a forced send takes any batch.
    clock.clock.Advance(10'000);
    acc.Write("y", 1);
    EXPECT_EQ(timer.Interval(), 1);
    EXPECT_TRUE(acc.ReadyToSend(true));
    EXPECT_FALSE(timer.Enabled());
    acc.Stream.Clear();
    EXPECT_FALSE(acc.ReadyToSend(true));
}

TEST(DataPacket, TypeByteClosesTheBodyOnce)
{
    TDataPacket p;
    p.CompressionMode = 'L';
    p.TypeByte = 'P';
    p.Body.Write("records", 7);
    p.Finalize();
    EXPECT_EQ(p.Body.View(), "P");
    EXPECT_FALSE(p.Compressed);
    p.Finalize();
    EXPECT_EQ(p.Body.View(), "P");

    p.SetName(std::string(300, 'n'));
    p.Reset();
    EXPECT_EQ(p.CompressionMode, 'L');
    EXPECT_EQ(p.Name().size(), 255u);
    p.TypeByte = 'S';
    p.Text = "hello";
    p.Finalize();
    EXPECT_EQ(p.Body.View(), "helloS");
    EXPECT_EQ(p.Body.Position(), 0u);
}

TEST(DataPacket, PacksOnlyBodiesOverOneHundredTwentyEightBytesWhenItPays)
{
    struct Case { size_t records; bool offered; };
    for (const Case c : {Case{127, false}, Case{128, true}}) {
        TDataPacket p;
        p.CompressionMode = 'L';
        WriteBytes(p.Body, c.records);
        p.Finalize();
        EXPECT_EQ(!p.Status.empty(), c.offered) << c.records;
    }

    TDataPacket packed;
    packed.CompressionMode = 'L';
    WriteBytes(packed.Body, 5000);
    packed.Finalize();
    ASSERT_TRUE(packed.Compressed);
    TMemoryStream out;
    ASSERT_TRUE(LzoUnpack1X(packed.Body.Memory(), packed.Body.Size(), 10000, out));
    EXPECT_EQ(out.View(), std::string(5000, 'x') + "M");

    // Incompressible bodies of every size stay as they are (and the packer stays inside
    // its output area).
    std::mt19937 rng(7);
    for (size_t n : {129u, 1000u, 65536u, 131071u}) {
        std::string random(n, '\0');
        for (char& ch : random)
            ch = static_cast<char>(rng());
        TDataPacket p;
        p.CompressionMode = 'L';
        p.Body.Write(random.data(), n);
        p.Finalize();
        EXPECT_FALSE(p.Compressed) << n;
        EXPECT_EQ(p.Body.View(), random + "M") << n;
    }
}

TEST(UtilsStream, StreamToStringReadsFromTheStart)
{
    EXPECT_EQ(StreamToString(nullptr), "");
    TMemoryStream s;
    s.Write("abc", 3);
    EXPECT_EQ(StreamToString(&s), "abc");
    EXPECT_EQ(s.Position(), 0u);
}
