// Fan-out of one framed broadcast packet to 250 loopback clients: through the TCP server's
// own path (append to each slot's out buffer, separator, flush; a slot at the send-buffer
// limit is only flushed, as the broadcast does) beside a bare loop of non-blocking send()
// calls of the same bytes on the same sockets. A reader thread drains the clients.
// Reports the bytes the kernel took per second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connections/KxTCPServer.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsDir.h"
#include "platform/qt/QtSocketFactory.h"

namespace {

constexpr int kClients = 250;
constexpr int32_t kSendBufferLimit = 524288;

// The server with 250 connected clients and a thread that reads everything they receive.
class FanOut {
public:
    // A function-local static builds one server and 250 clients on first use; both benchmarks
    // share them.
    static FanOut& Get()
    {
        static FanOut f;
        return f;
    }

    TFormTCPServer& Server() { return *FServer; }
    int64_t Received() const { return FReceived.load(std::memory_order_relaxed); }

    // Writes what waits in the out buffers and waits until the clients read it all.
    void Drain()
    {
        // Flushes every slot that still holds bytes until none does, then waits until the reader
        // has counted every byte sent.
        for (;;) {
            bool waiting = false;
            for (int slot = 1; slot <= kClients; ++slot) {
                if (FServer->Slot(slot).Waiting() > 0) {
                    FServer->FlushClient(slot);
                    waiting = true;
                }
            }
            if (!waiting)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // FSentTotal must match what the kernel took: too low and Drain returns before the clients
        // have read it all, too high and it never returns.
        while (Received() < FSentTotal)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Bytes the kernel took, as counted by the caller.
    void AddSent(int64_t n) { FSentTotal += n; }
    // Sent so far through the server's path: appended minus what still waits.
    int64_t ServerSent()
    {
        int64_t sent = 0;
        for (int slot = 1; slot <= kClients; ++slot)
            sent += FServer->Slot(slot).BytesOut - FServer->Slot(slot).Waiting();
        return sent;
    }

private:
    FanOut()
    {
        // The statics keep argc and argv alive for as long as the application that refers to them.
        static int argc = 1;
        static char name[] = "kx_bench_fanout";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QCoreApplication>(argc, argv);
        char folder[] = "/tmp/kxbench.XXXXXX";
        FVolume = ::mkdtemp(folder);
        // The volume and the executable name are set before the server is made and loads its
        // settings.
        SetVolumeFolder(FVolume);
        std::filesystem::create_directories(FVolume + "/bin");
        SetExeFileName(FVolume + "/bin/ZiDEZozizu");
        SetSocketFactory(&FFactory);
        FServer = std::make_unique<TFormTCPServer>();
        // Settings are loaded under "Bench", real-time log saving is turned off, separator mode is
        // on, and the button handler starts the listener whose port is read next.
        FServer->LoadSettings("Bench", 0);
        FServer->RTLog.CheckBoxSave = false;
        FServer->SeparatorMode = true;
        FServer->ButtonServerClick();
        const int port = FServer->Listener().LocalPort();

        FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        for (int i = 0; i < kClients; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // These connects are blocking, so each client is connected on return; a refused one
            // aborts the run.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                std::abort();
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = fd;
            ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &e);
            FClients.push_back(fd);
        }
        // Events are processed until the server has accepted all 250 clients.
        while (FServer->LiveCount() < kClients)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The reader starts before the warm-up, whose 8 MiB per client would otherwise fill the
        // sockets and stall.
        FReader = std::thread([this] { Read(); });
        WarmUp();
    }

    // Lets the kernel's windows and buffers grow to their steady size before any figure.
    void WarmUp()
    {
        const std::string chunk(64 * 1024, 'w');
        std::vector<int64_t> taken(kClients + 1, 0);
        // 8 << 20 is 8 MiB per client.
        constexpr int64_t kPerClient = 8LL << 20;
        for (bool more = true; more;) {
            more = false;
            for (int id = 1; id <= kClients; ++id) {
                int64_t& t = taken[static_cast<size_t>(id)];
                if (t >= kPerClient)
                    continue;
                more = true;
                // Each round offers 64 KiB to each client still below 8 MiB, counting only what
                // the kernel took.
                const TSendResult r = FServer->Listener().Send(id, chunk.data(), static_cast<int32_t>(chunk.size()));
                t += r.Sent;
                FSentTotal += r.Sent;
            }
        }
        Drain();
    }
    ~FanOut()
    {
        // The reader stops and is joined before the sockets it watches are closed.
        FStop = true;
        FReader.join();
        FServer.reset();
        for (int fd : FClients)
            ::close(fd);
        ::close(FEpoll);
        SetSocketFactory(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(FVolume, ec);
    }

    void Read()
    {
        std::vector<char> buffer(1 << 16);
        epoll_event events[64];
        while (!FStop) {
            // The 50 ms timeout lets the reader see FStop within 50 ms even when no data arrives.
            const int n = ::epoll_wait(FEpoll, events, 64, 50);
            for (int i = 0; i < n; ++i) {
                const ssize_t got = ::recv(events[i].data.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got > 0)
                    FReceived.fetch_add(got, std::memory_order_relaxed);
            }
        }
    }

    std::unique_ptr<QCoreApplication> FApp;
    std::string FVolume;
    QtSocketFactory FFactory;
    std::unique_ptr<TFormTCPServer> FServer;
    int FEpoll = -1;
    std::vector<int> FClients;
    std::thread FReader;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FReceived{0};
    int64_t FSentTotal = 0;
};

std::string Frame(int32_t bodySize)
{
    const std::string body(static_cast<size_t>(bodySize), 'T');
    TMsgPacket writer;
    TMemoryStream packet;
    // A 24 KiB or 2 KiB body is framed with the LZO flag under one broadcast topic.
    writer.WritePacket(kFlagLzo, "bcast.ticks.r.20001", body.data(), bodySize, packet, 123456);
    return std::string(packet.View());
}

void BM_FanOutServer(benchmark::State& state)
{
    FanOut& f = FanOut::Get();
    // Bytes left by an earlier benchmark are drained first, so they do not fill this one's
    // buffers.
    f.Drain();
    TMemoryStream packet;
    const std::string frame = Frame(static_cast<int32_t>(state.range(0)));
    packet.Assign(frame.data(), frame.size());
    TFormTCPServer& server = f.Server();
    const int64_t before = f.ServerSent();
    for (auto _ : state) {
        for (int slot = 1; slot <= kClients; ++slot) {
            // As in the broadcast, a slot holding 512 KiB or more gets only a flush and no new
            // packet.
            if (server.Slot(slot).Waiting() >= kSendBufferLimit)
                server.FlushClient(slot);
            else
                server.SendStream(slot, packet);
        }
    }
    // The bytes come from the server's counters, read before and after the timed loop.
    const int64_t sent = f.ServerSent() - before;
    f.AddSent(sent);
    state.SetBytesProcessed(sent);
    state.counters["clients"] = kClients;
}

void BM_FanOutBareSend(benchmark::State& state)
{
    FanOut& f = FanOut::Get();
    f.Drain();
    // The separator is added by hand so the bare send carries the same bytes as the server path.
    const std::string bytes = Frame(static_cast<int32_t>(state.range(0))) + kPacketSeparator;
    TcpListener& listener = f.Server().Listener();
    std::vector<size_t> offset(kClients + 1, 0);
    int64_t sent = 0;
    for (auto _ : state) {
        for (int id = 1; id <= kClients; ++id) {
            size_t& at = offset[static_cast<size_t>(id)];
            const TSendResult r =
                listener.Send(id, bytes.data() + at, static_cast<int32_t>(bytes.size() - at));
            // The offset wraps to 0 at the end of a frame: with a 100-byte frame, at 60 and 40
            // sent, (60 + 40) % 100 = 0.
            at = (at + static_cast<size_t>(r.Sent)) % bytes.size();
            sent += r.Sent;
        }
    }
    state.SetBytesProcessed(sent);
    // A frame left half-sent is finished, untimed, so the clients' streams stay whole.
    for (int id = 1; id <= kClients; ++id) {
        size_t& at = offset[static_cast<size_t>(id)];
        while (at != 0) {
            const TSendResult r =
                listener.Send(id, bytes.data() + at, static_cast<int32_t>(bytes.size() - at));
            at = (at + static_cast<size_t>(r.Sent)) % bytes.size();
            sent += r.Sent;
        }
    }
    f.AddSent(sent);
    state.counters["clients"] = kClients;
}

} // namespace

// Two seconds minimum and wall time, since the kernel's sends and the reader thread do not show in
// this thread's CPU time.
BENCHMARK(BM_FanOutServer)->Arg(24 * 1024)->Arg(2 * 1024)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FanOutBareSend)->Arg(24 * 1024)->Arg(2 * 1024)->MinTime(2.0)->UseRealTime();
