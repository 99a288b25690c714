#include "platform/qt/QtTimer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "tests/platform_qt/QtTestLoop.h"

namespace {

class QtTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        InstallQtTimerFactory();
    }
    void TearDown() override { SetTimerFactory(nullptr); }
};

} // namespace

TEST_F(QtTimerTest, FiresRepeatedlyOnTheLoopWhileEnabled)
{
    std::unique_ptr<Timer> t = CreateTimer();
    ASSERT_NE(dynamic_cast<QtTimer*>(t.get()), nullptr);
    EXPECT_EQ(t->Interval(), 1000);
    EXPECT_FALSE(t->Enabled());

    int fired = 0;
    t->OnTimer = [&] { ++fired; };
    t->SetInterval(5);
    t->SetEnabled(true);
    EXPECT_TRUE(RunLoopUntil([&] { return fired >= 3; }));

    t->SetEnabled(false);
    const int atStop = fired;
    RunLoopUntil([] { return false; }, 50);
    EXPECT_EQ(fired, atStop);
}

TEST_F(QtTimerTest, ZeroIntervalAndEmptySlotNeverFire)
{
    std::unique_ptr<Timer> zero = CreateTimer();
    int fired = 0;
    zero->OnTimer = [&] { ++fired; };
    zero->SetInterval(0);
    zero->SetEnabled(true);
    EXPECT_TRUE(zero->Enabled());

    // An empty slot is called by nobody; a second timer tells when the loop has run.
    std::unique_ptr<Timer> empty = CreateTimer();
    empty->SetInterval(5);
    empty->SetEnabled(true);
    std::unique_ptr<Timer> probe = CreateTimer();
    int probed = 0;
    probe->OnTimer = [&] { ++probed; };
    probe->SetInterval(5);
    probe->SetEnabled(true);
    RunLoopUntil([&] { return probed >= 5; });
    EXPECT_EQ(fired, 0);

    // Giving the enabled timer an interval starts it.
    zero->SetInterval(5);
    EXPECT_TRUE(RunLoopUntil([&] { return fired >= 1; }));
}

TEST_F(QtTimerTest, SlotMayFreeItsOwnTimer)
{
    std::unique_ptr<Timer> t = CreateTimer();
    int fired = 0;
    t->OnTimer = [&] {
        ++fired;
        t.reset();
    };
    t->SetInterval(1);
    t->SetEnabled(true);
    EXPECT_TRUE(RunLoopUntil([&] { return t == nullptr; }));
    RunLoopUntil([] { return false; }, 30);
    EXPECT_EQ(fired, 1);
}
