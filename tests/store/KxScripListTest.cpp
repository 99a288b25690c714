/*
 * These tests cover TScripCollection: an ordered list of int32 scrips with a membership lookup,
 * and an optional limit whose refusals are reported through OnLog.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/KxScripList.h"

namespace {

TEST(ScripCollection, KeepsOrderAndAddsUniqueOnly)
{
    TScripCollection s;
    EXPECT_EQ(s.Count(), 0);
    EXPECT_FALSE(s.Contains(7));
    EXPECT_TRUE(s.AddUnique(7));
    EXPECT_TRUE(s.AddUnique(-3));
    // AddUnique refuses a scrip that is present, while Add appends a duplicate.
    EXPECT_FALSE(s.AddUnique(7));
    EXPECT_TRUE(s.Add(7)) << "plain Add does not test membership";
    EXPECT_EQ(s.Items(), (std::vector<int32_t>{7, -3, 7}));
    EXPECT_EQ(s.Items()[1], -3);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    // Clear releases the storage as well as the entries.
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_FALSE(s.Contains(7));
}

// Many scrips in scattered order: membership stays right across the merges of the lookup
// index, the order of adding is kept, and the count passes 16 bits.
TEST(ScripCollection, LargeSetsAnswerMembershipBeyondSixteenBits)
{
    // The AddUnique asserts require distinct values for i below 100,003. Subtracting 50,000 puts
    // negative scrips in the mix.
    auto scrip = [](int32_t i) { return static_cast<int32_t>((i * 7919LL) % 100'003) - 50'000; };
    TScripCollection s(100'000);
    for (int32_t i = 0; i < 70'000; ++i)
        ASSERT_TRUE(s.AddUnique(scrip(i))) << i;
    EXPECT_EQ(s.Count(), 70'000);
    for (int32_t i = 0; i < 70'000; i += 997)
        EXPECT_TRUE(s.Contains(scrip(i)));
    for (int32_t i = 70'000; i < 100'003; i += 991)
        EXPECT_FALSE(s.Contains(scrip(i)));
    EXPECT_FALSE(s.AddUnique(scrip(12'345)));
    // Index 65,536 is the first beyond 16 bits, and it still holds the scrip added at i = 65,536.
    EXPECT_EQ(s.Items()[65'536], scrip(65'536));
    s.Clear();
    EXPECT_FALSE(s.Contains(scrip(0)));
    EXPECT_TRUE(s.AddUnique(scrip(0)));
}

TEST(ScripCollection, RefusesScripsPastItsLimitWithALogLine)
{
    TScripCollection s(3);
    std::vector<std::string> log;
    s.OnLog = [&](const std::string& line) { log.push_back(line); };
    for (int32_t scrip : {1, 2, 3})
        EXPECT_TRUE(s.AddUnique(scrip));
    // Both a new scrip past the limit and a plain Add are refused with a log line, so there are
    // two lines in all.
    EXPECT_FALSE(s.AddUnique(4));
    EXPECT_FALSE(s.Add(5));
    EXPECT_FALSE(s.AddUnique(2)) << "present: refused without a log line";
    EXPECT_EQ(s.Count(), 3);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Scrip list full at 3 scrips: scrip 4 refused");
}

} // namespace
