// Memory of the server (the program itself, headless) while clients that never read keep
// asking for the version: what waits for each is bounded, a client past the bound is
// dropped, and a freed slot gives its memory back.
//
// BM_UnreadClientsMemory/<clients>: resident memory of the idle server with the clients
// connected, the most it grew over that while they asked, and what was left over it once
// every one was dropped (MiB); how many were dropped.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/KxMsgPacket.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"

namespace {

using TClock = std::chrono::steady_clock;

// A connection that sends the same requests again and again and never reads.
struct TUnreadClient {
    int Fd = -1;
    size_t Offset = 0;
    bool Dropped = false;
};

bool ConnectClient(TUnreadClient& c, int port)
{
    c.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(c.Fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 100; ++i) {
        if (::connect(c.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return ::fcntl(c.Fd, F_SETFL, ::fcntl(c.Fd, F_GETFL) | O_NONBLOCK) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Many version requests in a row, each followed by the packet separator.
std::string Requests()
{
    TMsgPacket writer;
    TMemoryStream packet;
    writer.WritePacket(kFlagRaw, "protocol.server.request.VersionNo", "1", 1, packet, 1);
    const std::string one = std::string(packet.View()) + "[-=**=-]";
    std::string many;
    for (int i = 0; i < 256; ++i)
        many += one;
    return many;
}

void BM_UnreadClientsMemory(benchmark::State& state)
{
    const auto clients = static_cast<size_t>(state.range(0));
    const std::string requests = Requests();
    for (auto _ : state) {
        const int port = FreeLoopbackPort(SOCK_STREAM);
        TTestFolder volume;
        TServerProcess server(volume.Path());
        server.SetInt("VOVoderoC1ServerPort", port);
        std::vector<TUnreadClient> all(clients);
        if (!server.Start()) {
            state.SkipWithError("the server does not start");
            return;
        }
        for (TUnreadClient& c : all)
            if (!ConnectClient(c, port)) {
                state.SkipWithError("cannot connect");
                return;
            }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long idle = server.RssKiB();
        long peak = idle;
        size_t dropped = 0;
        const auto until = TClock::now() + std::chrono::seconds(120);
        while (dropped < clients && TClock::now() < until) {
            for (TUnreadClient& c : all) {
                if (c.Dropped)
                    continue;
                const ssize_t n = ::send(c.Fd, requests.data() + c.Offset, requests.size() - c.Offset, MSG_NOSIGNAL);
                if (n > 0)
                    c.Offset = (c.Offset + static_cast<size_t>(n)) % requests.size();
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    c.Dropped = true;
                    ++dropped;
                }
            }
            peak = std::max(peak, server.RssKiB());
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long after = server.RssKiB();
        for (TUnreadClient& c : all)
            ::close(c.Fd);
        state.counters["idle_mib"] = static_cast<double>(idle) / 1024.0;
        state.counters["peak_over_idle_mib"] = static_cast<double>(peak - idle) / 1024.0;
        state.counters["after_over_idle_mib"] = static_cast<double>(after - idle) / 1024.0;
        state.counters["dropped"] = static_cast<double>(dropped);
    }
}
BENCHMARK(BM_UnreadClientsMemory)->Arg(20)->Arg(250)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
