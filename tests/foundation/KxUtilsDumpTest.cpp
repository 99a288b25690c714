#include "foundation/KxUtilsDump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Chunk {
    std::string source;
    int32_t id;
    TDateTime time;
    std::string data;
    bool operator==(const Chunk&) const = default;
};

std::string Header(TDateTime time, uint16_t length, char close = ')')
{
    TDumpChunkHeader h;
    InitDumpChunkHeader(h);
    h.Time = time;
    h.DataLength = length;
    h.CloseMark = close;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

std::string ChunkBytes(TDateTime time, const std::string& data)
{
    return Header(time, static_cast<uint16_t>(data.size())) + data;
}

struct Harness {
    TDumpDecoder decoder{64};
    std::vector<Chunk> chunks;
    Harness()
    {
        decoder.OnChunk = [this](const std::string& s, int32_t id, TDateTime t, const uint8_t* d,
                                 int32_t n) {
            chunks.push_back({s, id, t, std::string(reinterpret_cast<const char*>(d), n)});
        };
    }
    int32_t Feed(const std::string& bytes)
    {
        return decoder.Feed(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
};

} // namespace

TEST(DumpDecoder, StrayBytesBetweenChunksAreSkippedAndCounted)
{
    Harness h;
    h.decoder.SourceName = "NSE";
    h.decoder.SourceId = 7;
    EXPECT_EQ(h.Feed(ChunkBytes(45000.25, "first") + "B?x" + ChunkBytes(45000.5, "second")), 0);
    ASSERT_EQ(h.chunks.size(), 2u);
    EXPECT_EQ(h.chunks[0], (Chunk{"NSE", 7, 45000.25, "first"}));
    EXPECT_EQ(h.chunks[1], (Chunk{"NSE", 7, 45000.5, "second"}));
    EXPECT_EQ(h.decoder.SkippedBytes, 3);
    EXPECT_EQ(h.decoder.TotalBytes, 16 + 5 + 3 + 16 + 6);
    EXPECT_EQ(h.decoder.Feeds, 1);
}

TEST(DumpDecoder, DamagedHeadersAreSkippedWhole)
{
    struct Case { const char* what; std::string header; };
    const Case cases[] = {
        {"length 0", Header(45000.0, 0)},
        {"time 0", Header(0, 4)},
        {"negative time", Header(-1.0, 4)},
        {"close mark missing", Header(45000.0, 4, 'x')},
        {"magic broken", "BBSX" + Header(45000.0, 4).substr(4)},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Feed(c.header + "data" + ChunkBytes(45001.0, "ok"));
        ASSERT_EQ(h.chunks.size(), 1u) << c.what;
        EXPECT_EQ(h.chunks[0].data, "ok") << c.what;
        EXPECT_EQ(h.decoder.SkippedBytes, 20) << c.what;
    }
}

TEST(DumpDecoder, UnfinishedChunkWaitsForItsRest)
{
    Harness h;
    const std::string data(1000, 'd');
    const std::string bytes = ChunkBytes(45000.0, data) + ChunkBytes(45000.1, "tail");
    EXPECT_EQ(h.Feed(bytes.substr(0, 10)), 10); // less than a header
    EXPECT_EQ(h.Feed(bytes.substr(10, 500)), 510);
    EXPECT_TRUE(h.chunks.empty());
    EXPECT_EQ(h.decoder.LastTime, 45000.0);
    EXPECT_EQ(h.Feed(bytes.substr(510)), 0);
    ASSERT_EQ(h.chunks.size(), 2u);
    EXPECT_EQ(h.chunks[0].data, data);
    EXPECT_EQ(h.chunks[1].data, "tail");

    // Byte by byte, the same stream gives the same chunks.
    Harness slow;
    for (char c : bytes)
        slow.Feed(std::string(1, c));
    EXPECT_EQ(slow.chunks, h.chunks);
    EXPECT_EQ(slow.decoder.SkippedBytes, 0);
}

TEST(DumpDecoder, GarbageKeepsLessThanAHeaderQueued)
{
    Harness h;
    EXPECT_EQ(h.Feed(std::string(100, 'B')), 15);
    EXPECT_EQ(h.decoder.SkippedBytes, 85);
    EXPECT_EQ(h.Feed(std::string(1, 'B')), 15);
    EXPECT_EQ(h.decoder.SkippedBytes, 86);
}
