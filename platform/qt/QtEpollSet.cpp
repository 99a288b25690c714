#include "platform/qt/QtEpollSet.h"

#include <QCoreApplication>

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// Ready descriptors one round takes from the kernel; the rest are reported in the next.
constexpr int kEventsPerRound = 256;

QtEpollSet*& TheSet()
{
    static QtEpollSet* set = nullptr;
    return set;
}

uint64_t Tag(uint32_t slot, uint32_t generation) { return uint64_t{generation} << 32 | slot; }

} // namespace

// ---- QtEpollSet

QtEpollSet& QtEpollSet::Instance()
{
    QtEpollSet*& set = TheSet();
    if (!set) {
        set = new QtEpollSet();
        // It belongs to the application's loop and goes with it.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, [] {
                delete TheSet();
                TheSet() = nullptr;
            });
    }
    return *set;
}

QtEpollSet::QtEpollSet()
{
    FEpollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (FEpollFd < 0)
        throw std::system_error(errno, std::generic_category(), "epoll_create1");
    FNotifier = std::make_unique<QSocketNotifier>(FEpollFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Round(); });
}

QtEpollSet::~QtEpollSet()
{
    // Watches that outlive the set forget it; their descriptors are their owners'.
    for (TEntry& e : FEntries) {
        if (!e.Watch)
            continue;
        e.Watch->FSet = nullptr;
        e.Watch->FRegistered = 0;
    }
    FNotifier.reset();
    ::close(FEpollFd);
}

uint32_t QtEpollSet::Add(QtEpollWatch* watch)
{
    uint32_t slot;
    if (!FFree.empty()) {
        slot = FFree.back();
        FFree.pop_back();
    } else {
        slot = static_cast<uint32_t>(FEntries.size());
        FEntries.emplace_back();
    }
    FEntries[slot].Watch = watch;
    return slot;
}

void QtEpollSet::Remove(uint32_t slot)
{
    // A new generation: events of this round that name the old one are dropped.
    FEntries[slot].Watch = nullptr;
    ++FEntries[slot].Generation;
    FFree.push_back(slot);
}

bool QtEpollSet::Control(int op, int fd, uint32_t events, uint32_t slot)
{
    epoll_event e{};
    e.events = events;
    e.data.u64 = Tag(slot, FEntries[slot].Generation);
    return ::epoll_ctl(FEpollFd, op, fd, &e) == 0;
}

void QtEpollSet::Round()
{
    ++FRounds;
    epoll_event ready[kEventsPerRound];
    int n;
    do
        n = ::epoll_wait(FEpollFd, ready, kEventsPerRound, 0);
    while (n < 0 && errno == EINTR);
    for (int i = 0; i < n; ++i) {
        const auto slot = static_cast<uint32_t>(ready[i].data.u64);
        const auto generation = static_cast<uint32_t>(ready[i].data.u64 >> 32);
        // The watch is still the one the event names: none of this round's callbacks
        // stopped or replaced it.
        const auto current = [&] { return slot < FEntries.size() && FEntries[slot].Generation == generation; };
        if (!current())
            continue;
        ++FDispatched;
        const uint32_t events = ready[i].events;
        // Errors and hang-ups go to the reader, which learns them from its read, and to a
        // waiting writer (a connect's result).
        const uint32_t failed = events & (EPOLLERR | EPOLLHUP);
        for (const uint8_t direction : {QtEpollWatch::kRead, QtEpollWatch::kWrite}) {
            if (!current())
                break;
            QtEpollWatch* w = FEntries[slot].Watch;
            const bool fired = direction == QtEpollWatch::kRead ? (events & EPOLLIN) || failed
                                                                : (events & EPOLLOUT) || failed;
            if (!fired || !(w->FWanted & direction))
                continue;
            if (w->FBusy & direction) {
                // A nested loop of this watch's own callback: the kernel stops reporting
                // the direction until the callback returns, so the nested loop cannot spin.
                w->Apply();
                continue;
            }
            w->FBusy |= direction;
            const std::function<void()>& f = direction == QtEpollWatch::kRead ? w->OnRead : w->OnWrite;
            if (f)
                f();
            if (current()) {
                w->FBusy &= static_cast<uint8_t>(~direction);
                w->Apply();
            }
        }
    }
}

// ---- QtEpollWatch

bool QtEpollWatch::Start(int fd, bool read, bool write)
{
    Stop();
    FSet = &QtEpollSet::Instance();
    FFd = fd;
    FSlot = FSet->Add(this);
    FWanted = static_cast<uint8_t>((read ? kRead : 0) | (write ? kWrite : 0));
    Apply();
    if ((FWanted != 0) != (FRegistered != 0)) {
        const int error = errno;
        Stop();
        errno = error;
        return false;
    }
    return true;
}

void QtEpollWatch::Stop()
{
    if (FFd < 0)
        return;
    if (FSet) {
        if (FRegistered)
            FSet->Control(EPOLL_CTL_DEL, FFd, 0, FSlot);
        FSet->Remove(FSlot);
    }
    FSet = nullptr;
    FFd = -1;
    FWanted = 0;
    FRegistered = 0;
    FBusy = 0;
}

void QtEpollWatch::Want(uint8_t direction, bool on)
{
    const uint8_t wanted = on ? FWanted | direction : FWanted & static_cast<uint8_t>(~direction);
    if (wanted == FWanted)
        return;
    FWanted = wanted;
    Apply();
}

void QtEpollWatch::Apply()
{
    if (!FSet || FFd < 0)
        return;
    const uint8_t live = FWanted & static_cast<uint8_t>(~FBusy);
    const uint32_t events = ((live & kRead) ? uint32_t{EPOLLIN} : 0) | ((live & kWrite) ? uint32_t{EPOLLOUT} : 0);
    if (events == FRegistered)
        return;
    // Out of the set while nothing is wanted, so a hang-up is not reported to no one.
    const int op = FRegistered == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (FSet->Control(op, FFd, events, FSlot) || op == EPOLL_CTL_DEL)
        FRegistered = events;
}
