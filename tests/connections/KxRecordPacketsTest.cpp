// Bodies of fixed-size records: cut at record boundaries, packed only where receivers can
// unpack them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "connections/KxRecordPackets.h"

TEST(RecordPackets, BodiesArePackedOnlyWhenThatPaysAndReceiversCanUnpack)
{
    const std::vector<uint8_t> zeros(600'000, 0);
    std::vector<uint8_t> noise(2048);
    uint32_t x = 12345;
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    TMemoryStream packed;
    EXPECT_FALSE(PackBody(zeros.data(), 511, 512, packed)) << "below the threshold";
    EXPECT_TRUE(PackBody(zeros.data(), 512, 512, packed));
    EXPECT_FALSE(PackBody(noise.data(), noise.size(), 512, packed)) << "packing does not shrink it";
    // 131,064 zero bytes pack to far less than a fiftieth: a receiver could not unpack them.
    EXPECT_FALSE(PackBody(zeros.data(), 131'064, 512, packed));

    std::vector<size_t> parts;
    ForEachBodyPart(zeros.data(), 24 * 6000, 24, [&](const uint8_t*, size_t n, bool) { parts.push_back(n); });
    EXPECT_EQ(parts, (std::vector<size_t>{24 * 5461, 24 * 539}));
}
