#include "foundation/KxTick2.h"

#include <gtest/gtest.h>

#include "foundation/KxUtilsDate.h"

namespace {

TTick2 MakeTick(char kind)
{
    TTick2 t;
    InitTick2(t, 'N');
    t.ScripNo = 1234;
    t.Kind = kind;
    return t;
}

} // namespace

TEST(Tick2, InitZeroesAllButLetterAndMark)
{
    TTick2 t;
    std::memset(&t, 0xAB, sizeof t);
    InitTick2(t, 'N');
    const auto* b = reinterpret_cast<const uint8_t*>(&t);
    EXPECT_EQ(b[0], 'N');
    EXPECT_EQ(b[5], 'R');
    for (int i = 0; i < 24; ++i) {
        if (i != 0 && i != 5) {
            EXPECT_EQ(b[i], 0) << "byte " << i;
        }
    }
}

TEST(Tick2, KindLabels)
{
    struct Case { char kind; uint8_t side, level, flag; const char* label; };
    const Case cases[] = {
        {'T', 0, 0, 'T', "T "}, {'T', 0, 0, 'B', "T "}, {'T', 0, 0, 'O', "T "},
        {'Q', 'O', 3, 0, "O3"}, {'Q', 'B', 1, 0, "B1"}, {'Q', 'B', 5, 0, "B5"},
        {'1', 0, 0, 0, "Q1"},   {'4', 0, 0, 0, "Q4"},   {'D', 0, 0, 0, "D "},
        {'P', 0, 0, 'P', "P "}, {'I', 0, 0, 0, "I "},   {'C', 0, 0, 0, "C "},
        {'X', 0, 0, 0, "X "},
    };
    for (const Case& c : cases) {
        TTick2 t = MakeTick(c.kind);
        Tick2Set<uint8_t>(t, T2::QSide, c.side);
        Tick2Set<uint8_t>(t, T2::QLevel, c.level);
        t.Flag = c.flag;
        EXPECT_EQ(Tick2KindLabel(t), c.label) << c.kind << " " << c.side << int(c.level);
    }
}

TEST(Tick2, TextByKind)
{
    // Time 0 is 1998-12-01 00:00, a Tuesday.
    const std::string head = "N R  1234 ";
    TTick2 t = MakeTick('T');
    Tick2Set<float>(t, T2::TPrice, 101.5f);
    Tick2Set<int32_t>(t, T2::TLastQty, 25);
    Tick2Set<uint32_t>(t, T2::TTotalQty, 3'000'000'000u);
    t.Flag = 'T';
    EXPECT_EQ(Tick2ToText(t), head + "T Tue 01 00:00:00 101.5000      25 3000000000 T");

    TTick2 q = MakeTick('Q');
    q.Time = 9 * 3600 + 15 * 60 + 7;
    Tick2Set<uint8_t>(q, T2::QSide, 'O');
    Tick2Set<uint8_t>(q, T2::QLevel, 2);
    Tick2Set<float>(q, T2::QPrice, 99.25f);
    Tick2Set<int32_t>(q, T2::QQty, 70000);
    Tick2Set<uint16_t>(q, T2::QOrders, 12);
    EXPECT_EQ(Tick2ToText(q), head + "Q Tue 01 09:15:07O 2   99.2500   70000   12");

    TTick2 x = MakeTick('X');
    Tick2Set<int32_t>(x, T2::XCompanion, 7);
    Tick2Set<int64_t>(x, T2::XTradedValue, 123'456'789'0000LL);
    EXPECT_EQ(Tick2ToText(x), head + "X Tue 01 00:00:00       7 123456789 ");

    // Compact levels other than the first show only the head and the time.
    EXPECT_EQ(Tick2ToText(MakeTick('3')), head + "3 Tue 01 00:00:00");
}

TEST(Tick2, Repacks)
{
    TTick2 t = MakeTick('T');
    t.Time = 500;
    Tick2Set<float>(t, T2::TPrice, 101.5f);
    Tick2Set<uint32_t>(t, T2::TTotalQty, 5000);
    t.Flag = 'T';

    const TTick2TradePack p = PackTick2Trade(t);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    int32_t scrip, time;
    float price;
    uint32_t total;
    std::memcpy(&scrip, bytes, 4);
    std::memcpy(&time, bytes + 4, 4);
    std::memcpy(&price, bytes + 8, 4);
    std::memcpy(&total, bytes + 12, 4);
    EXPECT_EQ(scrip, 1234);
    EXPECT_EQ(time, 500);
    EXPECT_EQ(price, 101.5f);
    EXPECT_EQ(total, 5000u);
    EXPECT_EQ(bytes[16], 'T');

    const TTick2PricePack q = PackTick2Price(t);
    EXPECT_EQ(0, std::memcmp(&q, bytes, 12));
}

// Three a second from the day's 00:00:00 and 6 in its first second, whatever the day,
// before the tick times' base too; the biggest number is far below 2^31.
TEST(Tick2, SyntheticTradeNumbers)
{
    struct Case { int32_t time; int32_t number; };
    const Case cases[] = {{0, 6},           {1, 9},           {32'100, 96'306}, {35'700, 107'106},
                          {86'399, 259'203}, {86'400 * 9000, 6}, {-1, 259'203},  {-86'400, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(SyntheticTradeNumber(c.time), c.number) << c.time;
}
