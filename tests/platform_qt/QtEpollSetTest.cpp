// The loop's epoll set: only ready descriptors are called, a callback may stop any watch,
// and a nested loop inside a callback neither calls that watch again nor spins.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/qt/QtEpollSet.h"
#include "tests/platform_qt/LoopbackHelpers.h"

namespace {

// Connected pairs of stream sockets: the watch has end [0], the test writes into end [1].
struct Pairs {
    explicit Pairs(size_t n) : Fds(n)
    {
        for (auto& p : Fds)
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, p.data()), 0);
    }
    ~Pairs()
    {
        for (auto& p : Fds) {
            ::close(p[0]);
            ::close(p[1]);
        }
    }
    void Poke(size_t i) { EXPECT_EQ(::write(Fds[i][1], "x", 1), 1); }
    // Takes one byte out of the watched end; false when none was there.
    bool Take(size_t i)
    {
        char c;
        return ::read(Fds[i][0], &c, 1) == 1;
    }
    std::vector<std::array<int, 2>> Fds;
};

TEST(EpollSet, AWakeUpCallsOnlyTheReadyDescriptorsAndWritingOnlyWhileAsked)
{
    App();
    constexpr size_t kIdle = 250;
    Pairs pairs(kIdle);
    std::vector<std::unique_ptr<QtEpollWatch>> watches;
    std::vector<int> reads(kIdle), writes(kIdle);
    for (size_t i = 0; i < kIdle; ++i) {
        auto w = std::make_unique<QtEpollWatch>();
        w->OnRead = [&, i] {
            ++reads[i];
            pairs.Take(i);
        };
        w->OnWrite = [&, i] { ++writes[i]; };
        ASSERT_TRUE(w->Start(pairs.Fds[i][0], true, false));
        watches.push_back(std::move(w));
    }
    QtEpollSet& set = QtEpollSet::Instance();
    const uint64_t before = set.Dispatched();
    for (size_t i : {3u, 77u, 249u})
        pairs.Poke(i);
    ASSERT_TRUE(PumpUntil([&] { return reads[3] && reads[77] && reads[249]; }));
    PumpFor(50);
    EXPECT_EQ(set.Dispatched() - before, 3u) << "idle descriptors are not looked at";
    int called = 0;
    for (size_t i = 0; i < kIdle; ++i)
        called += reads[i] + writes[i];
    EXPECT_EQ(called, 3);

    // Writable all along, but reported only while asked for.
    watches[5]->SetWrite(true);
    ASSERT_TRUE(PumpUntil([&] { return writes[5] >= 3; }));
    watches[5]->SetWrite(false);
    const int seen = writes[5];
    PumpFor(50);
    EXPECT_EQ(writes[5], seen);
}

TEST(EpollSet, ACallbackMayStopOrDestroyWatchesWhoseEventsAreDueInTheSameRound)
{
    App();
    Pairs pairs(3);
    auto a = std::make_unique<QtEpollWatch>();
    auto b = std::make_unique<QtEpollWatch>();
    QtEpollWatch c;
    int calls = 0;
    // Whichever of a and b comes first takes the other away; c stops itself.
    a->OnRead = [&] {
        ++calls;
        pairs.Take(0);
        b.reset();
    };
    b->OnRead = [&] {
        ++calls;
        pairs.Take(1);
        a.reset();
    };
    c.OnRead = [&] {
        ++calls;
        c.Stop();
    };
    ASSERT_TRUE(a->Start(pairs.Fds[0][0], true, false));
    ASSERT_TRUE(b->Start(pairs.Fds[1][0], true, false));
    ASSERT_TRUE(c.Start(pairs.Fds[2][0], true, false));
    pairs.Poke(0);
    pairs.Poke(1);
    pairs.Poke(2);
    ASSERT_TRUE(PumpUntil([&] { return calls >= 2; }));
    PumpFor(50);
    EXPECT_EQ(calls, 2) << "one of a and b, and c once although its byte stays unread";
    EXPECT_FALSE(c.Active());
}

TEST(EpollSet, ANestedLoopInsideACallbackNeitherCallsItsWatchAgainNorSpins)
{
    App();
    Pairs pairs(2);
    QtEpollWatch w, other;
    int calls = 0, reentered = 0, otherCalls = 0;
    bool inside = false;
    uint64_t nestedRounds = 0;
    w.OnRead = [&] {
        if (inside) {
            ++reentered;
            return;
        }
        if (calls++ > 0) {
            // Called again once the first call returned: the byte is still there.
            pairs.Take(0);
            return;
        }
        inside = true;
        const uint64_t rounds = QtEpollSet::Instance().Rounds();
        pairs.Poke(1);
        // A nested loop with this watch's byte unread: the other descriptor is served.
        PumpUntil([&] { return otherCalls > 0; }, 2000);
        PumpFor(50);
        nestedRounds = QtEpollSet::Instance().Rounds() - rounds;
        inside = false;
    };
    other.OnRead = [&] {
        ++otherCalls;
        pairs.Take(1);
    };
    ASSERT_TRUE(w.Start(pairs.Fds[0][0], true, false));
    ASSERT_TRUE(other.Start(pairs.Fds[1][0], true, false));
    pairs.Poke(0);
    ASSERT_TRUE(PumpUntil([&] { return calls >= 2; }));
    EXPECT_EQ(reentered, 0);
    EXPECT_EQ(otherCalls, 1);
    EXPECT_LT(nestedRounds, 20u) << "the unread descriptor kept the loop spinning";
    EXPECT_FALSE(pairs.Take(0));
}

} // namespace
