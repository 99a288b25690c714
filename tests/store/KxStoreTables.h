// The day's trade and OHLC tables opened in a test folder, on a fixed day.
#pragma once

#include <gtest/gtest.h>

#include "foundation/KxUtilsDate.h"
#include "platform/Clock.h"
#include "store/KxOHLTableCBv5.h"
#include "store/KxTradeTableCBv2.h"
#include "tests/foundation/KxTestFolder.h"

class DayTablesTest : public ::testing::Test {
protected:
    DayTablesTest() : Clock(EncodeDate(2024, 3, 15) + 13.0 / 24)
    {
        SetCurrentClock(&Clock);
        for (TTableBase* t : {static_cast<TTableBase*>(&Trades), static_cast<TTableBase*>(&OHLC)}) {
            t->SetPath(Dir.Path() + "/");
            t->AccessMode = 2;
        }
    }
    ~DayTablesTest() override { SetCurrentClock(nullptr); }

    void SetUp() override
    {
        ASSERT_EQ(Trades.Open(), 0);
        ASSERT_EQ(OHLC.Open(), 0);
    }

    // Tick time of a moment of the fixed day.
    static int32_t At(int hour, int minute, int second = 0)
    {
        return DateTimeToEpochSeconds(EncodeDate(2024, 3, 15) + EncodeTime(hour, minute, second, 0));
    }

    FixedClock Clock;
    TTestFolder Dir;
    TTradeTable Trades;
    TOHLCTable OHLC;
};
