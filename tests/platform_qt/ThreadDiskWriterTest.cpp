// The disk writer thread: writes run off the caller in order, the newest of a key only,
// failures come back once, and the settings store's deferred write lands where a later
// read finds it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/qt/ThreadDiskWriter.h"
#include "tests/foundation/KxTestFolder.h"

TEST(ThreadDiskWriter, RunsTheNewestWriteOfEachKeyInOrderAndReportsFailuresOnce)
{
    ThreadDiskWriter writer;
    std::mutex lock;
    std::vector<std::string> ran;
    std::atomic<bool> release{false};
    auto record = [&](std::string what, bool ok) {
        return [&, what, ok] {
            std::lock_guard<std::mutex> g(lock);
            ran.push_back(what);
            return ok;
        };
    };
    // The first write holds the worker, so the next ones wait together.
    EXPECT_TRUE(writer.Post("hold", [&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(writer.Post("a", record("a1", true)));
    EXPECT_TRUE(writer.Post("b", record("b1", false)));
    EXPECT_TRUE(writer.Post("a", record("a2", true)));
    release = true;
    writer.Settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"a2", "b1"}));
    EXPECT_FALSE(writer.Post("b", record("b2", true))) << "b1 failed";
    writer.Settle();
    EXPECT_TRUE(writer.Post("b", record("b3", true)));
    writer.Settle();
}

TEST(ThreadDiskWriter, DeferredSettingsAreReadBack)
{
    TTestVolume volume;
    ThreadDiskWriter writer;
    SetDiskWriter(&writer);
    WriteUserInt("Port", 7005);
    for (int32_t i = 1; i <= 500; ++i)
        WriteUserIntLater("CSeqNo.", i);
    WriteUserInt("Other", 1);
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 500);
    EXPECT_EQ(ReadUserInt("Port", 0), 7005);
    SetDiskWriter(nullptr);
    EXPECT_EQ(TIniFile(SettingsFileName()).ReadInteger("MUSR", "CSeqNo.", 0), 500);
}
