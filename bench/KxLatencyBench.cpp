// Latency from the feed to a client: the server runs as the program it is (headless, its
// own timers), the simulator's NSE cash session goes as datagrams into its NSE connection,
// one every 1, 2 or 5 milliseconds (the argument, in microseconds), and a subscribed client
// notes when each trade arrives. Every trade
// record is told apart by its scrip and total quantity, so each one gives the time from
// its datagram leaving to its broadcast arriving. Reported: median, 99th percentile and
// worst, in milliseconds.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "feeds/masters/KxMasterFile.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxTick2.h"
#include "tests/console/KxServerParts.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"
#include "tools/KxTickClient.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

// The server, headless, in its own volume, with a copy of the program beside its settings.
class TServerProcess {
public:
    TServerProcess(const TTestFolder& volume, int clientPort, int feedPort)
    {
        const std::string bin = volume / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(KX_SERVER_EXE, bin + "/ZiDEZozizu");
        TIniFile settings(bin + "/PersonalDetails_Reg.sdc");
        settings.WriteInteger("MUSR", "VOVoderoC1ServerPort", clientPort);
        settings.WriteInteger("MUSR", "NSE CashUdpRPort", feedPort);
        settings.WriteInteger("MUSR", "NSE Cash-UdpConnect", 1);
        settings.WriteInteger("MUSR", "MakeRecords4NewHL", 0);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ZIDEZOZIZU_", 11) != 0)
                env.emplace_back(*e);
        env.push_back("ZIDEZOZIZU_VOLUME=" + volume.Path());
        env.push_back("ZIDEZOZIZU_HEADLESS=1");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = bin + "/ZiDEZozizu";
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (volume / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        if (posix_spawn(&FPid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TServerProcess()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    bool Running() const { return FPid > 0; }
    // The CPU time the server used so far, in milliseconds.
    double CpuMs() const
    {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(FPid) + "/stat").c_str(), "r");
        if (!f)
            return 0;
        char line[1024] = {};
        const size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        // The fields after the command's closing parenthesis; utime and stime are 14 and 15.
        const char* p = std::strrchr(line, ')');
        unsigned long utime = 0, stime = 0;
        if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
            return 0;
        return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    pid_t FPid = -1;
};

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
        TServerProcess server(volume, clientPort, feedPort);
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
