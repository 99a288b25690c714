// An index tag against a plain sorted model: after random inserts and removes, with many
// equal keys and bytes on both sides of 0x80, its order and every prefix seek agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/XbFormat.h"
#include "platform/xbase/XbTag.h"

namespace {

// A tag over one raw field of the width: the key is the field's bytes.
TXbTag RawTag(uint32_t width)
{
    std::vector<TXbFieldDesc> fields;
    uint32_t recordLength = 0;
    std::string error;
    EXPECT_TRUE(XbLayoutFields({{"K", 'Z', static_cast<int>(width)}}, fields, recordLength, error)) << error;
    TXbKeyExpr key;
    EXPECT_TRUE(key.Compile("K", fields, error)) << error;
    return TXbTag("T", "K", std::move(key));
}

std::string Entry(const std::string& key, uint32_t recNo)
{
    const char r[4] = {static_cast<char>(recNo >> 24), static_cast<char>(recNo >> 16), static_cast<char>(recNo >> 8),
                       static_cast<char>(recNo)};
    return key + std::string(r, 4);
}

class TagModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TagModel, OrderAndPrefixSeeksAgreeWithASortedList)
{
    const uint32_t width = GetParam();
    TXbTag tag = RawTag(width);
    std::vector<std::string> model; // whole entries, sorted
    std::mt19937 rng(width);
    const char alphabet[] = {'\x00', '\x01', '\x7f', '\x80', '\xff'};
    const auto randomBytes = [&](uint32_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = alphabet[rng() % sizeof alphabet];
        return s;
    };
    uint32_t recNo = 0;
    // Every entry ever put in: seeks for those since removed stand between their neighbours.
    std::vector<std::string> inserted;
    for (int op = 0; op < 6000; ++op) {
        if (!model.empty() && rng() % 10 < 3) {
            const std::string e = model[rng() % model.size()];
            uint32_t r;
            std::memcpy(&r, e.data() + width, 4);
            r = __builtin_bswap32(r);
            ASSERT_TRUE(tag.Remove(reinterpret_cast<const uint8_t*>(e.data()), r));
            model.erase(std::lower_bound(model.begin(), model.end(), e));
            continue;
        }
        const std::string key = randomBytes(width);
        tag.Insert(reinterpret_cast<const uint8_t*>(key.data()), ++recNo);
        const std::string e = Entry(key, recNo);
        inserted.push_back(e);
        model.insert(std::upper_bound(model.begin(), model.end(), e), e);
    }
    ASSERT_GT(model.size(), 2000u) << "several blocks";

    std::vector<std::string> walked;
    for (TXbTag::TPos p = tag.First(); !tag.AtEnd(p); p = tag.Next(p))
        walked.emplace_back(reinterpret_cast<const char*>(tag.KeyAt(p)), width + 4);
    ASSERT_EQ(walked, model);

    for (int probe = 0; probe < 6000; ++probe) {
        const uint32_t n = rng() % (width + 5);
        const std::string bytes = probe % 2 ? randomBytes(n) : inserted[rng() % inserted.size()].substr(0, n);
        const auto expected = std::partition_point(model.begin(), model.end(), [&](const std::string& e) {
            return std::memcmp(e.data(), bytes.data(), n) < 0;
        });
        const TXbTag::TPos p = tag.LowerBound(reinterpret_cast<const uint8_t*>(bytes.data()), n);
        if (expected == model.end()) {
            EXPECT_TRUE(tag.AtEnd(p)) << "n " << n;
            continue;
        }
        ASSERT_FALSE(tag.AtEnd(p)) << "n " << n;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag.KeyAt(p)), width + 4), *expected) << "n " << n;
    }
}

// Ascending inserts fill a block and split it in halves; removing the lower half's last
// entry, then its new last, moves the boundary a seek finds.
TEST(Tag, ASeekPastABlocksRemovedLastEntryFindsTheNextBlocksFirst)
{
    TXbTag tag = RawTag(4);
    const auto key = [](uint32_t i) {
        const uint32_t be = __builtin_bswap32(i);
        std::string k(4, '\0');
        std::memcpy(k.data(), &be, 4);
        return k;
    };
    for (uint32_t i = 0; i < 600; ++i)
        tag.Insert(reinterpret_cast<const uint8_t*>(key(i).data()), i + 1);
    for (uint32_t gone : {255u, 254u}) {
        ASSERT_TRUE(tag.Remove(reinterpret_cast<const uint8_t*>(key(gone).data()), gone + 1));
        const TXbTag::TPos p = tag.LowerBound(reinterpret_cast<const uint8_t*>(key(gone).data()), 4);
        ASSERT_FALSE(tag.AtEnd(p));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag.KeyAt(p)), 4), key(256));
        EXPECT_EQ(tag.RecNoAt(p), 257u);
    }
}

// Keys shorter than, as long as and longer than the eight bytes compared as one number.
INSTANTIATE_TEST_SUITE_P(KeyWidths, TagModel, ::testing::Values(1u, 4u, 6u, 17u));

} // namespace
