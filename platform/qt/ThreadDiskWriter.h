// A DiskWriter with one worker thread: the loop hands writes over and goes on; the worker
// runs them in the order they were handed over, the newest of a key only. The worker shares
// nothing with the logic but the queue.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/DiskWriter.h"

class ThreadDiskWriter final : public DiskWriter {
public:
    ThreadDiskWriter();
    // Runs what is still waiting, then stops the worker.
    ~ThreadDiskWriter() override;
    ThreadDiskWriter(const ThreadDiskWriter&) = delete;
    ThreadDiskWriter& operator=(const ThreadDiskWriter&) = delete;

    bool Post(const std::string& key, std::function<bool()> write) override;
    void Settle() override;

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::vector<std::pair<std::string, std::function<bool()>>> FQueue;
    std::set<std::string> FFailed;
    bool FBusy = false;
    bool FStop = false;
    std::thread FWorker;
};
