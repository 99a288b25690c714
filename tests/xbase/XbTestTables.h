// Tables the engine tests share: a folder per test, a fixed date, and a small trade-like
// table keyed by STR(SCRIP,7) + STR(QTY) with QTY read as unsigned, indexed in t.cdx.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KxUtilsDate.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "platform/xbase/XbIndexFile.h"
#include "platform/xbase/XbTable.h"
#include "tests/foundation/KxTestFolder.h"

inline std::vector<TXbFieldInfo> TradeRows()
{
    return {{"EXCH", 'C', 1}, {"Scrip", 'I', 4}, {"QTY", 'I', 4, 0, true}, {"RATE", 'Y', 8, 4},
            {"RAW", 'Z', 6}};
}

inline const std::vector<TXbTagInfo> kTradeTags = {{"MAIN", "STR(Scrip,7) + STR(QTY)"}};

class XbaseTest : public ::testing::Test {
protected:
    XbaseTest() : Clock(EncodeDate(2024, 3, 15) + 0.5) { SetCurrentClock(&Clock); }
    ~XbaseTest() override
    {
        SetTimerFactory(nullptr);
        SetCurrentClock(nullptr);
    }

    // Timers made from here on are manual, the last one made at hand (a table makes its
    // index timer at its first change).
    void UseManualTimers() { SetManualTimerFactory(LastTimer); }

    // Fires the index timer until the timed write it starts has ended, calling between()
    // between its steps; returns the steps taken.
    int RunTimedWrite(const std::function<void()>& between = {})
    {
        int steps = 0;
        do {
            if (steps > 0 && between)
                between();
            EXPECT_TRUE(LastTimer->Fire());
            ++steps;
        } while (LastTimer->Interval() != Engine.Settings.IndexWriteInterval);
        return steps;
    }

    std::string File(const std::string& name = "t.dbf") const { return Dir / name; }
    std::string Index(const std::string& table = "t.dbf") const { return XbIndexPathFor(File(table)); }

    // Opens File() as the trade table, QTY read as unsigned.
    bool OpenTrades(TXbTable& t) const
    {
        static const std::vector<TXbFieldInfo> rows = TradeRows();
        return t.Open(File(), &rows);
    }

    // Appends one trade row; the table stands on it afterwards.
    static void AddTrade(TXbTable& t, char exch, int32_t scrip, uint32_t qty, int64_t rate = 0)
    {
        ASSERT_TRUE(t.AppendStart());
        ASSERT_TRUE(t.Blank());
        ASSERT_TRUE(t.Field("EXCH").AssignChar(exch));
        ASSERT_TRUE(t.Field("SCRIP").AssignInt(scrip));
        ASSERT_TRUE(t.Field("QTY").AssignUInt(qty));
        ASSERT_TRUE(t.Field("RATE").AssignCurrency(rate));
        ASSERT_TRUE(t.Append()) << t.Error();
    }

    // A trade table at File() with the rows given as (scrip, qty), tag MAIN selected.
    void MakeTrades(TXbTable& t, const std::vector<std::pair<int32_t, uint32_t>>& rows)
    {
        ASSERT_TRUE(t.Create(File(), TradeRows())) << t.Error();
        ASSERT_TRUE(t.OpenIndex(kTradeTags, Index())) << t.Error();
        ASSERT_TRUE(t.SelectTag("MAIN"));
        for (const auto& [scrip, qty] : rows)
            AddTrade(t, 'N', scrip, qty);
    }

    FixedClock Clock;
    TTestFolder Dir;
    TXbEngine Engine;
    ManualTimer* LastTimer = nullptr;
};
