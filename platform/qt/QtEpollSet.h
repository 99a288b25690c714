// QtEpollSet: every socket of the server in one epoll instance, watched by the loop through
// a single QSocketNotifier. A wake-up asks the kernel which descriptors are ready and calls
// only theirs, so it costs what is ready, not what is connected. Readiness is level-
// triggered: a socket that still holds data after its few reads of a round is reported
// again in the next round, after the others had theirs.
//
// A descriptor is watched through a QtEpollWatch: reading while OnRead is wanted, writing
// only while asked for (bytes wait). A callback may stop or destroy any watch, its own
// included; events of this round for a watch that went are dropped. A callback that runs a
// nested loop does not see its own watch called again before it returns.
#pragma once

#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QtEpollSet;

class QtEpollWatch {
public:
    QtEpollWatch() = default;
    ~QtEpollWatch() { Stop(); }
    QtEpollWatch(const QtEpollWatch&) = delete;
    QtEpollWatch& operator=(const QtEpollWatch&) = delete;

    // Watches fd (which the caller keeps open until Stop) for the directions asked; the
    // watch is replaced when one was running. False with errno when the kernel refused.
    bool Start(int fd, bool read, bool write);
    // Forgets the descriptor; do it before closing it. A no-op when not started.
    void Stop();
    bool Active() const { return FFd >= 0; }
    int Fd() const { return FFd; }

    void SetRead(bool on) { Want(kRead, on); }
    void SetWrite(bool on) { Want(kWrite, on); }

    // Readable, or the peer closed or failed (the read tells which).
    std::function<void()> OnRead;
    // Writable, or failed (a connect's result, say).
    std::function<void()> OnWrite;

private:
    friend class QtEpollSet;
    static constexpr uint8_t kRead = 1;
    static constexpr uint8_t kWrite = 2;

    void Want(uint8_t direction, bool on);
    // Tells the kernel what is wanted now, less what a running callback holds back.
    void Apply();

    QtEpollSet* FSet = nullptr;
    int FFd = -1;
    uint32_t FSlot = 0;
    uint8_t FWanted = 0;
    // The events the kernel was last told (0: not in the set).
    uint32_t FRegistered = 0;
    // Directions whose callback is running: a nested round leaves them out.
    uint8_t FBusy = 0;
};

// The loop's epoll instance; made on first use, on the thread of the sockets.
class QtEpollSet {
public:
    static QtEpollSet& Instance();
    // Rounds run and ready descriptors called so far.
    uint64_t Rounds() const { return FRounds; }
    uint64_t Dispatched() const { return FDispatched; }

private:
    friend class QtEpollWatch;
    QtEpollSet();
    ~QtEpollSet();

    uint32_t Add(QtEpollWatch* watch);
    void Remove(uint32_t slot);
    bool Control(int op, int fd, uint32_t events, uint32_t slot);
    // One round: every descriptor the kernel reports ready, each called once.
    void Round();

    struct TEntry {
        QtEpollWatch* Watch = nullptr;
        uint32_t Generation = 0;
    };

    int FEpollFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<TEntry> FEntries;
    std::vector<uint32_t> FFree;
    uint64_t FRounds = 0;
    uint64_t FDispatched = 0;
};
