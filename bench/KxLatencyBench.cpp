// Latency from the feed to a client: the server runs as the program it is (headless, its
// own timers), the simulator's NSE cash session goes as datagrams into its NSE connection,
// one every 1, 2 or 5 milliseconds (the argument, in microseconds), and a subscribed client
// notes when each trade arrives. Every trade
// record is told apart by its scrip and total quantity, so each one gives the time from
// its datagram leaving to its broadcast arriving. Reported: median, 99th percentile and
// worst, in milliseconds.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "feeds/KxMasterFile.h"
#include "foundation/KxTick2.h"
#include "tests/console/KxServerParts.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"
#include "tools/KxTickClient.h"

namespace {

using TClock = std::chrono::steady_clock;

void BM_FeedToClientLatency(benchmark::State& state)
{
    TTestFolder volume;
    TNSEScenarioConfig config;
    config.Tokens = 2000; // each token once in ~700 ms: no trade is replaced before its broadcast
    config.Rounds = 3;
    const TNSEScenario scenario(config);
    const std::string masters = volume / "VarnholtSoftware/Data/masters";
    std::filesystem::create_directories(masters);
    WriteMasterFile(MasterFileName(masters + "/", "NSE"), scenario.MasterRecords());

    // Each trade's key: scrip and total quantity, to the datagram that carries it.
    std::map<std::pair<int32_t, uint32_t>, size_t> packetOf;
    for (size_t p = 0; p < scenario.Packets().size(); ++p)
        for (size_t m : scenario.Packets()[p].Messages)
            for (const TSimQuote& q : scenario.Messages()[m].Quotes)
                if (const int32_t scrip = scenario.ScripOf(q.Token))
                    packetOf[{scrip, static_cast<uint32_t>(q.Volume)}] = p;

    const int clientPort = FreeLoopbackPort(SOCK_STREAM), feedPort = FreeLoopbackPort(SOCK_DGRAM);
    for (auto _ : state) {
        TServerProcess server(volume.Path());
        server.SetInt("VOVoderoC1ServerPort", clientPort);
        server.SetInt("NSE CashUdpRPort", feedPort);
        server.SetInt("NSE Cash-UdpConnect", 1);
        server.SetInt("MakeRecords4NewHL", 0);
        server.Start();
        TTickClient client;
        std::string error;
        if (!server.Running() || !client.Connect("127.0.0.1", clientPort, 30'000, error)) {
            state.SkipWithError(("server: " + error).c_str());
            return;
        }
        std::vector<TClock::time_point> sent(scenario.Packets().size());
        std::vector<double> ms;
        std::map<std::pair<int32_t, uint32_t>, bool> seen;
        size_t records = 0;
        client.Reader.OnPacket = [&](const TClientPacket& p) {
            const auto now = TClock::now();
            records += p.Body.size() / sizeof(TTick2);
            for (size_t at = 0; at + sizeof(TTick2) <= p.Body.size(); at += sizeof(TTick2)) {
                TTick2 t;
                std::memcpy(&t, p.Body.data() + at, sizeof t);
                if (t.Kind != 'T')
                    continue;
                const std::pair<int32_t, uint32_t> key{t.ScripNo, Tick2Get<uint32_t>(t, T2::TTotalQty)};
                const auto it = packetOf.find(key);
                if (it != packetOf.end() && !seen[key]) {
                    seen[key] = true;
                    ms.push_back(std::chrono::duration<double, std::milli>(now - sent[it->second]).count());
                }
            }
        };
        client.Subscribe("bcast.ticks.", 0);
        // The feed connection opens once the server's loop runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));

        const int feed = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(feedPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const double cpuBefore = server.CpuMs();
        const auto start = TClock::now();
        auto next = start;
        const auto pace = std::chrono::microseconds(state.range(0));
        for (size_t p = 0; p < scenario.Packets().size(); ++p) {
            while (TClock::now() < next)
                client.Poll(0);
            const TBytes& bytes = scenario.Packets()[p].Bytes;
            sent[p] = TClock::now();
            ::sendto(feed, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            next += pace;
        }
        const double feedMs = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        const double cpuFeed = server.CpuMs() - cpuBefore;
        const auto until = TClock::now() + std::chrono::seconds(2);
        while (TClock::now() < until)
            client.Poll(10);
        ::close(feed);

        if (ms.empty()) {
            state.SkipWithError("no trade arrived");
            return;
        }
        std::sort(ms.begin(), ms.end());
        state.SetIterationTime(ms.back() / 1000.0);
        state.counters["trades"] = static_cast<double>(ms.size());
        state.counters["of_trades"] = static_cast<double>(packetOf.size());
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["max_ms"] = ms.back();
        // How busy the server's loop was, and how many records it numbered a second.
        state.counters["server_load"] = cpuFeed / feedMs;
        state.counters["records_per_s"] = static_cast<double>(records) * 1000.0 / feedMs;
    }
}
BENCHMARK(BM_FeedToClientLatency)->Arg(1000)->Arg(2000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
