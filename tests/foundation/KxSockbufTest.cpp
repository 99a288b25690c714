#include "foundation/KxSockbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "foundation/KxClassProcessor.h"
#include "foundation/KxUtilsByte.h"

namespace {

std::vector<uint8_t> Bytes(int n)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), uint8_t{1});
    return v;
}

} // namespace

TEST(Sockbuf, CapacityBelowOneMeansDefault)
{
    EXPECT_EQ(TBuffer(0).Capacity(), 1514);
    EXPECT_EQ(TBuffer(-5).Capacity(), 1514);
    TBuffer b(10);
    b.SetCapacity(0);
    EXPECT_EQ(b.Capacity(), 1514);
}

TEST(Sockbuf, GrowthRules)
{
    // Writing exactly the free space grows by half first.
    TBuffer b(10);
    auto data = Bytes(300);
    EXPECT_EQ(b.Write(data.data(), 10), 10);
    EXPECT_EQ(b.Capacity(), 15);

    // A large write grows to what it needs plus the spare byte.
    EXPECT_EQ(b.Write(data.data(), 100), 100);
    EXPECT_EQ(b.Capacity(), 111);
    EXPECT_EQ(b.WriteIndex, 110);

    TBuffer c(5120);
    std::vector<uint8_t> big(5000);
    c.Write(big.data(), 5000);
    c.Write(big.data(), 200);
    EXPECT_EQ(c.Capacity(), 7680);

    EXPECT_EQ(b.Write(data.data(), 0), 0);
    EXPECT_EQ(b.Write(data.data(), -3), 0);
    EXPECT_EQ(b.DataLength(), 110);
}

TEST(Sockbuf, ReadPeekRemoveAndCompaction)
{
    TBuffer b(9);
    auto data = Bytes(6);
    b.Write(data.data(), 6);

    uint8_t out[16];
    EXPECT_EQ(b.PeekCopy(out, 2), 2);
    EXPECT_EQ(b.ReadIndex, 0);
    // 3 read: 3 >= 9/3 and 3 >= 6/3, so the rest moves to the front.
    EXPECT_EQ(b.Read(out, 3), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(b.ReadIndex, 0);
    EXPECT_EQ(b.WriteIndex, 3);

    int32_t count = 0;
    const uint8_t* p = b.PeekPointer(count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(p[0], 4);

    // Reading everything resets both indices.
    EXPECT_EQ(b.Read(out, 100), 3);
    EXPECT_EQ(b.ReadIndex, 0);
    EXPECT_EQ(b.WriteIndex, 0);
    EXPECT_EQ(b.PeekPointer(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(b.Read(out, 1), 0);
    EXPECT_EQ(b.Remove(1), 0);
    EXPECT_EQ(b.Read(out, 0), 0);

    // Remove never compacts.
    TBuffer r(5120);
    std::vector<uint8_t> big(3000);
    r.Write(big.data(), 3000);
    EXPECT_EQ(r.Remove(2000), 2000);
    EXPECT_EQ(r.ReadIndex, 2000);
    EXPECT_EQ(r.DataLength(), 1000);
}

TEST(Sockbuf, ProcessorCountsAndSkipCompaction)
{
    TProcessor p;
    p.Init();
    EXPECT_EQ(p.Buffer().Capacity(), TProcessor::kQueueCapacity);
    std::vector<uint8_t> data(2000);
    p.Append(data.data(), 2000);
    p.Append(data.data(), 0);
    EXPECT_EQ(p.Appends, 2);
    EXPECT_EQ(p.TotalBytes, 2000);
    p.Skip(5);
    EXPECT_EQ(p.BytesSkipped, 5);
    // The write index is above 1024, so the skip compacted.
    EXPECT_EQ(p.Buffer().ReadIndex, 0);
    EXPECT_EQ(p.Buffer().DataLength(), 1995);

    // A long-lived connection passes 2 GiB: the byte counts wrap instead of overflowing.
    p.TotalBytes = INT32_MAX - 5;
    p.BytesSkipped = INT32_MAX;
    p.Append(data.data(), 10);
    p.Skip(1);
    EXPECT_EQ(p.TotalBytes, INT32_MIN + 4);
    EXPECT_EQ(p.BytesSkipped, INT32_MIN);

    p.Reset();
    EXPECT_EQ(p.Buffer().DataLength(), 0);
    EXPECT_EQ(p.TotalBytes + p.Appends + p.BytesSkipped + p.PacketsAccepted, 0);
}

TEST(ByteOrder, Swaps)
{
    int32_t v;
    const uint8_t in[4] = {1, 2, 3, 4};
    std::memcpy(&v, in, 4);
    const int32_t s = SwapLongInt(v);
    uint8_t out[4];
    std::memcpy(out, &s, 4);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(SwapWord(0x1234), 0x3412);
    EXPECT_EQ(SwapSmallInt(int16_t(0x00FF)), int16_t(0xFF00));
    EXPECT_EQ(SwapLongWord(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapDouble(SwapDouble(1.25)), 1.25);
}
