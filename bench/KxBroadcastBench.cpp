// One broadcast tick (TimerTimer) with 250 connected, up-to-date clients and 1,000 new
// records: the packet built and compressed once, appended to every client's buffer and
// flushed, the broadcast number saved. Once against scripted sockets (the loop's own work),
// once against 250 loopback connections (with the kernel's sends). Beside it, the settings
// write the tick ends with, alone, as a distribution.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "connections/KxMsgServer.h"
#include "connections/KxTCPServer.h"
#include "console/KxVOVoderoMain.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/FakeSockets.h"
#include "platform/qt/QtSocketFactory.h"
#include "tests/console/KxServerParts.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/QtTestLoop.h"

namespace {

constexpr int kClients = 250;
constexpr int kRecords = 1000;
constexpr int32_t kScrips = 20'000;

// 1,000 trades of a day's market per tick: random walks over 20,000 scrips.
class TTrades {
public:
    // Every scrip starts at price 100 and total quantity 0.
    explicit TTrades(int32_t start) : FTime(start), FPrice(kScrips, 100.0f), FTotal(kScrips, 0) {}
    // Each call moves the clock one second and refills the one reused stream, rewound to its
    // start, so the reference returned holds only until the next call.
    TMemoryStream& Next()
    {
        FStream.Clear();
        ++FTime;
        for (int i = 0; i < kRecords; ++i) {
            const auto scrip = static_cast<size_t>(FRng() % kScrips);
            float& p = FPrice[scrip];
            // The step is FRng() % 21 - 10, from -10 to 10, times 0.05, so the price moves between
            // -0.5 and +0.5 and never drops below 1.0.
            p = std::max(1.0f, p + static_cast<float>(static_cast<int>(FRng() % 21) - 10) * 0.05f);
            // Adds 1 to 500 to the scrip's running total, so the total only grows.
            FTotal[scrip] += 1 + FRng() % 500;
            TTick2 t;
            InitTick2(t, 'N');
            t.Time = FTime;
            // Scrip numbers run from 100000 to 119999.
            t.ScripNo = 100'000 + static_cast<int32_t>(scrip);
            t.Kind = 'T';
            Tick2Set<float>(t, T2::TPrice, p);
            Tick2Set<uint32_t>(t, T2::TTotalQty, FTotal[scrip]);
            t.Flag = 'T';
            FStream.Write(&t, sizeof t);
        }
        FStream.SetPosition(0);
        return FStream;
    }

private:
    int32_t FTime;
    std::vector<float> FPrice;
    std::vector<uint32_t> FTotal;
    // The fixed seed gives the same trades on every run.
    std::mt19937 FRng{42};
    TMemoryStream FStream;
};

// The server as the program builds it, on a temporary volume, with the given sockets.
class TBenchServer : public TServerParts {
public:
    explicit TBenchServer(SocketFactory& sockets)
    {
        // The floor of the clock gives the day's start, so the fixed clock reads 10:00 of today.
        FClock.Set(std::floor(SystemClock().Now()) + EncodeTime(10, 0, 0, 0));
        SetCurrentClock(&FClock);
        SetSocketFactory(&sockets);
        // Port 0 lets the system pick the listener's port; the loopback benchmark reads it back
        // from the listener.
        WriteUserInt("VOVoderoC1ServerPort", 0);
        Open();
        // Trade times start one hour before the fixed clock.
        Trades = std::make_unique<TTrades>(DateTimeToEpochSeconds(FClock.Now()) - 3600);
    }
    ~TBenchServer()
    {
        Close();
        SetSocketFactory(nullptr);
        SetCurrentClock(nullptr);
    }

    // The next 1,000 records into the store, not yet broadcast.
    void StoreNext()
    {
        int32_t count = 0;
        // The records only enter the store here; the broadcast happens in TimerTimer.
        KeyData->ProcessTicks("scast.ticks.nse.10001", Trades->Next(), count, TTickOrigin::Outside);
    }
    int Subscribed() const
    {
        // Counts clients 1 to 250 that hold exactly one subscription.
        int n = 0;
        for (int i = 1; i <= kClients; ++i)
            n += Main->MsgServer1().Connection(i).Subscriptions.size() == 1;
        return n;
    }

    TTestVolume Volume;
    FixedClock FClock;
    std::unique_ptr<TTrades> Trades;
};

std::string SubscribePacket()
{
    TMsgPacket writer;
    TMemoryStream packet;
    // The 12 is the length of the "bcast.ticks." topic passed before it.
    writer.WritePacket(kFlagRaw, "protocol.subscribe.add.", "bcast.ticks.", 12, packet, 0);
    return std::string(packet.View());
}

void BM_BroadcastTickScriptedSockets(benchmark::State& state)
{
    FakeSocketFactory sockets;
    TBenchServer server(sockets);
    FakeTcpListener& listener = *sockets.Listeners.at(0);
    const std::string subscribe = SubscribePacket();
    // Each scripted client connects, then sends the subscribe packet.
    for (int i = 0; i < kClients; ++i)
        listener.PeerSends(listener.PeerConnects("127.0.0.1"), subscribe);
    if (server.Subscribed() != kClients)
        state.SkipWithError("clients did not subscribe");
    int64_t bytes = 0;
    for (auto _ : state) {
        // Clearing the wires and storing the records stay untimed, so only the broadcast tick is
        // measured.
        state.PauseTiming();
        for (int i = 1; i <= kClients; ++i)
            listener.At(i).Kernel.Wire.clear();
        server.StoreNext();
        state.ResumeTiming();
        server.Main->TimerTimer();
        state.PauseTiming();
        // Only client 1's wire is read: every subscribed client gets the same packet.
        bytes += static_cast<int64_t>(listener.At(1).Kernel.Wire.size());
        state.ResumeTiming();
    }
    state.counters["clients"] = server.Main->PanelBUsers;
    // Averaged over the iterations, this gives the bytes one client receives per tick.
    state.counters["bytes_per_client"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BroadcastTickScriptedSockets)->Unit(benchmark::kMicrosecond);

void BM_BroadcastTickLoopback(benchmark::State& state)
{
    App();
    QtSocketFactory sockets;
    TBenchServer server(sockets);
    const int port = server.Main->TCPServer1().Listener().LocalPort();
    std::vector<int> clients;
    const std::string subscribe = SubscribePacket() + kPacketSeparator;
    for (int i = 0; i < kClients; ++i) {
        // Non-blocking, so connect returns at once and the drain's recv loop stops when a socket
        // is empty.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        clients.push_back(fd);
    }
    // Subscribing may take up to 10 seconds, after which the benchmark is skipped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<bool> sent(kClients, false);
    while (server.Subscribed() < kClients && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A client's subscribe is sent only once the server's slot shows it connected; a send that
        // fails is tried again on the next pass.
        for (int i = 0; i < kClients; ++i)
            if (!sent[static_cast<size_t>(i)] && server.Main->TCPServer1().Slot(i + 1).Connected)
                sent[static_cast<size_t>(i)] = ::send(clients[static_cast<size_t>(i)], subscribe.data(), subscribe.size(), MSG_NOSIGNAL) > 0;
    }
    if (server.Subscribed() != kClients)
        state.SkipWithError("clients did not subscribe");
    std::vector<char> sink(1 << 20);
    auto drain = [&] {
        for (int fd : clients)
            while (::recv(fd, sink.data(), sink.size(), 0) > 0) {
            }
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Reading what the clients received and then letting the server process its events happens
        // untimed, so each tick starts with empty socket buffers.
        drain();
        QCoreApplication::processEvents();
        server.StoreNext();
        state.ResumeTiming();
        server.Main->TimerTimer();
    }
    state.counters["clients"] = server.Main->PanelBUsers;
    for (int fd : clients)
        ::close(fd);
}
BENCHMARK(BM_BroadcastTickLoopback)->Unit(benchmark::kMicrosecond);

// The "CSeqNo." write alone, in a settings file as a running server keeps it, with its
// median, 99th percentile and worst case over the run: as the broadcast writes it (not
// digits in place), and as every other setting is written (the file replaced, synced).
void BM_SaveBroadcastNumber(benchmark::State& state)
{
    TTestVolume volume;
    // 120 other settings give the file the size it has in a running server.
    for (int i = 0; i < 120; ++i)
        WriteUserInt("Setting" + std::to_string(i), i);
    std::vector<double> us;
    // A nine-digit start keeps every written number at nine digits.
    int32_t n = 884'000'000;
    // Arg(1) takes the synced path that replaces the file; Arg(0) takes the in-place write.
    const bool wait = state.range(0) != 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (wait)
            WriteUserInt("CSeqNo.", ++n);
        else
            WriteUserIntInPlace("CSeqNo.", ++n);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.SetLabel(wait ? "synced" : "in place");
    // The indices come from the sorted samples: with 1,000 samples p50 is us[500] and p99 is
    // us[990].
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
}
BENCHMARK(BM_SaveBroadcastNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
