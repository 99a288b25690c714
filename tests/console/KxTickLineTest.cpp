/*
 * Checks that TickLine prints one tick of each kind as fixed-width text and that kTickLegend names
 * each exchange letter. MakeTick builds a record through InitTick2 and sets its scrip and kind.
 * Each case then fills its kind's fields with Tick2Set at the type the field holds, so the
 * expected lines pin how TickLine reads each field's width and sign.
 */
#include "tools/KxTickLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// InitTick2 runs first, so the scrip and kind set after it are not overwritten; the time is left
// as InitTick2 sets it, which every expected line shows as 00:00:00.
TTick2 MakeTick(char exchange, int32_t scrip, char kind)
{
    TTick2 t;
    InitTick2(t, exchange);
    t.ScripNo = scrip;
    t.Kind = kind;
    return t;
}

} // namespace

// Every field as the record holds it: int32 fields signed, a trade's total quantity and the
// uint16 quantities unsigned.
TEST(TickLine, FieldsPrintWithTheirSign)
{
    TTick2 sensex = MakeTick('R', 13456, 'T');
    Tick2Set<float>(sensex, T2::TPrice, 18000.07f);
    // 3000000000 is above the int32 maximum of 2147483647, so seeing it printed as is, not
    // negative, shows that TickLine reads the total as uint32.
    Tick2Set<uint32_t>(sensex, T2::TTotalQty, 3000000000u);
    Tick2Set<int32_t>(sensex, T2::TLastQty, -5);
    sensex.Flag = 'T';

    TTick2 level = MakeTick('B', 500001, '3');
    Tick2Set<float>(level, T2::LBidPrice, 99.5f);
    Tick2Set<float>(level, T2::LOfferPrice, 100.25f);
    // 65000 and 40000 both exceed 32767, so read as signed 16-bit values they would print
    // negative.
    Tick2Set<uint16_t>(level, T2::LBidQty, 65000);
    Tick2Set<uint16_t>(level, T2::LOfferQty, 40000);

    TTick2 oi = MakeTick('F', 35001, 'I');
    Tick2Set<int32_t>(oi, T2::IOI, -1200);
    Tick2Set<int32_t>(oi, T2::IOIHigh, 1500);
    Tick2Set<int32_t>(oi, T2::IOILow, 900);

    TTick2 relayed = MakeTick('N', 22, 'Z');
    Tick2Set<float>(relayed, T2::ZPrice, 10.5f);
    Tick2Set<int32_t>(relayed, T2::ZTotalQty, 3000);
    Tick2Set<float>(relayed, T2::ZFurther, 7.0f);
    relayed.Flag = 'T';

    struct Case { TTick2 tick; const char* line; };
    const Case cases[] = {
        {sensex, "R    13456 T 00:00:00    18000.07       -5 3000000000 T"},
        {level, "B   500001 3 00:00:00     65000      99.50     100.25    40000"},
        {oi, "F    35001 I 00:00:00       -1200       1500        900"},
        {relayed, "N       22 Z 00:00:00       10.50       3000          7 T"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickLine(c.tick), c.line);
}

TEST(TickLine, LegendNamesEveryExchangeLetter)
{
    const std::string legend = kTickLegend;
    const std::pair<char, const char*> letters[] = {
        {'N', "NSE cash"}, {'F', "NSE F&O"}, {'U', "NSE currency futures"}, {'X', "NCDEX"},
        {'B', "BSE"},      {'R', "BSE sensex"}, {'M', "MCX"},          {'C', "MCX-SX"},
    };
    for (const auto& [letter, feed] : letters)
        EXPECT_NE(legend.find(std::string(1, letter) + " " + feed), std::string::npos) << letter;
}
