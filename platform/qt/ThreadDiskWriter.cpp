#include "platform/qt/ThreadDiskWriter.h"

#include <algorithm>

ThreadDiskWriter::ThreadDiskWriter() : FWorker([this] { Run(); }) {}

ThreadDiskWriter::~ThreadDiskWriter()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWake.notify_one();
    FWorker.join();
}

bool ThreadDiskWriter::Post(const std::string& key, std::function<bool()> write)
{
    bool failedBefore = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        failedBefore = FFailed.erase(key) > 0;
        const auto waiting = std::find_if(FQueue.begin(), FQueue.end(), [&](const auto& w) { return w.first == key; });
        if (waiting != FQueue.end())
            waiting->second = std::move(write);
        else
            FQueue.emplace_back(key, std::move(write));
    }
    FWake.notify_one();
    return !failedBefore;
}

void ThreadDiskWriter::Settle()
{
    std::unique_lock<std::mutex> lock(FLock);
    FIdle.wait(lock, [this] { return FQueue.empty() && !FBusy; });
}

void ThreadDiskWriter::Run()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
        if (FQueue.empty()) {
            // Stopping with nothing left.
            FIdle.notify_all();
            return;
        }
        auto [key, write] = std::move(FQueue.front());
        FQueue.erase(FQueue.begin());
        FBusy = true;
        lock.unlock();
        const bool ok = write();
        lock.lock();
        FBusy = false;
        if (!ok)
            FFailed.insert(key);
        if (FQueue.empty())
            FIdle.notify_all();
    }
}
