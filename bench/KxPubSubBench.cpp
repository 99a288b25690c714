// The server as a program against a bare pub/sub broker carrying the same load.
//
// The server runs headless in a volume of its own; the simulator's NSE cash session goes as
// datagrams into its NSE connection, paced so that the producer makes <rate> Tick2 records
// a second, for KX_BENCH_SECONDS (30 by default); loopback clients subscribe to the tick
// stream, and connections that never send sit beside them. Reported from /proc: the
// server's CPU microseconds per 1,000 records delivered (records received, summed over the
// clients), its resident memory, and the time from a trade's datagram to its arrival at a
// client (p50, p99; every 25th client is timed).
//
// BM_ServerVsBroker/<rate>: 250 subscribed clients; beside it Debian's redis-server on a
// loopback port carries the same number of records to 250 subscribers twice: 100 to a
// 2,400-byte message (broker_), and in the server's own batch, one message a broadcast tick
// with as many records as the server's broadcast packets carried on average (batch_). Each
// run reports the same figures, the bytes its clients received per record (the server's
// packets LZO-packed, the broker's raw), and the ratio of the server's CPU cost to each.
// Without redis-server on the PATH the broker's part is skipped with a line saying so.
// BM_ServerIdleClients/<rate>/<idle>: one subscribed client and <idle> connected ones that
// receive nothing.
//
// KX_SERVER_EXE in the environment runs another build of the program (an older one, to
// compare).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "feeds/masters/KxMasterFile.h"
#include "foundation/KxTick2.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxSpawn.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"
#include "tools/KxTickClient.h"


namespace {

using TClock = std::chrono::steady_clock;

constexpr int kTokens = 2000;
// Every this many clients one is timed.
constexpr int kTimedEvery = 25;
constexpr size_t kRecordsPerMessage = 100;

int BenchSeconds()
{
    const char* s = std::getenv("KX_BENCH_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 30;
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

double SecondsSince(TClock::time_point t) { return std::chrono::duration<double>(TClock::now() - t).count(); }

// The session paced at a rate: when each datagram leaves, and which datagram carries each
// trade (its scrip and total quantity tell it apart).
struct TSession {
    TSession(double rate, int seconds) : Scenario(Config(rate, seconds))
    {
        double records = 0;
        for (size_t p = 0; p < Scenario.Packets().size(); ++p) {
            SendAt.push_back(records / rate);
            for (size_t m : Scenario.Packets()[p].Messages) {
                const TNSEScenarioMessage& message = Scenario.Messages()[m];
                // What the producer makes: five records a quote, three an index.
                records += static_cast<double>(5 * message.Quotes.size() + 3 * message.Indexes.size());
                for (const TSimQuote& q : message.Quotes)
                    if (const int32_t scrip = Scenario.ScripOf(q.Token))
                        PacketOf[{scrip, static_cast<uint32_t>(q.Volume)}] = p;
            }
        }
        Records = static_cast<size_t>(records);
    }
    static TSimConfig Config(double rate, int seconds)
    {
        TSimConfig c;
        c.Tokens = kTokens;
        c.UnlistedTokens = 0;
        c.Rounds = static_cast<int>(std::ceil(rate * seconds / (5.0 * kTokens)));
        return c;
    }
    TNSEScenario Scenario;
    std::vector<double> SendAt;
    std::map<std::pair<int32_t, uint32_t>, size_t> PacketOf;
    size_t Records = 0;
};

// Waits on many sockets in a thread of its own and hands each ready one to its reader.
class TReaderThread {
public:
    TReaderThread() : FEpoll(::epoll_create1(EPOLL_CLOEXEC)) {}
    ~TReaderThread()
    {
        Stop();
        ::close(FEpoll);
    }
    void Add(int fd, std::function<void()> read)
    {
        FReaders.push_back(std::move(read));
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = FReaders.size() - 1;
        ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &e);
    }
    void Start()
    {
        FThread = std::thread([this] {
            epoll_event ready[64];
            while (!FStop) {
                const int n = ::epoll_wait(FEpoll, ready, 64, 20);
                for (int i = 0; i < n; ++i)
                    FReaders[ready[i].data.u64]();
            }
        });
    }
    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }

private:
    int FEpoll;
    std::vector<std::function<void()>> FReaders;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// The figures of one run of the server or the broker.
struct TRunFigures {
    double CpuMs = 0;
    int64_t Delivered = 0;
    // Records a message carried on average (the server's broadcast packets), and the bytes
    // the clients received, summed.
    double RecordsPerMessage = 0;
    int64_t WireBytes = 0;
    double RssMiB = 0;
    std::vector<double> LatencyMs;
    double UsPer1k() const { return Delivered > 0 ? CpuMs * 1000.0 / (static_cast<double>(Delivered) / 1000.0) : -1; }
    double PerRecord(int64_t n) const { return Delivered > 0 ? static_cast<double>(n) / static_cast<double>(Delivered) : -1; }
};

// Sends the session's datagrams to the port at their times, then waits a little for the
// last broadcasts; sent[p] gets the moment datagram p left.
void PlaySession(const TSession& session, int port, std::vector<std::atomic<int64_t>>& sent)
{
    const int feed = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = TClock::now();
    const auto& packets = session.Scenario.Packets();
    for (size_t p = 0; p < packets.size(); ++p) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<TClock::duration>(
                                                  std::chrono::duration<double>(session.SendAt[p])));
        sent[p] = TClock::now().time_since_epoch().count();
        ::sendto(feed, packets[p].Bytes.data(), packets[p].Bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    ::close(feed);
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

// A plain connection to a loopback port, tried for a while; -1 when it cannot be made.
int ConnectLoopback(int port)
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

bool RunServer(const TSession& session, int subscribed, int idle, TRunFigures& out, std::string& error)
{
    const TTestFolder volume;
    TServerProcess server(volume.Path());
    const std::string masters = volume / "VarnholtSoftware/Data/masters";
    std::filesystem::create_directories(masters);
    WriteMasterFile(MasterFileName(masters + "/", "NSE"), session.Scenario.MasterRecords());
    const int clientPort = FreeLoopbackPort(SOCK_STREAM), feedPort = FreeLoopbackPort(SOCK_DGRAM);
    server.SetInt("VOVoderoC1ServerPort", clientPort);
    server.SetInt("NSE CashUdpRPort", feedPort);
    server.SetInt("NSE Cash-UdpConnect", 1);
    server.SetInt("MakeRecords4NewHL", 0);
    if (!server.Start()) {
        error = "the server did not start";
        return false;
    }

    std::vector<std::atomic<int64_t>> sent(session.Scenario.Packets().size());
    std::vector<std::unique_ptr<TTickClient>> clients;
    std::vector<int64_t> records(static_cast<size_t>(subscribed));
    std::vector<int64_t> broadcasts(static_cast<size_t>(subscribed)), broadcastRecords(static_cast<size_t>(subscribed));
    TReaderThread reader;
    for (int i = 0; i < subscribed; ++i) {
        auto c = std::make_unique<TTickClient>();
        if (!c->Connect("127.0.0.1", clientPort, 30'000, error))
            return false;
        const bool timed = i % kTimedEvery == 0;
        c->Reader.OnPacket = [&, i, timed](const TClientPacket& p) {
            if (p.Name.rfind("bcast.ticks.", 0) != 0)
                return;
            const auto now = TClock::now().time_since_epoch().count();
            const auto count = static_cast<int64_t>(p.Body.size() / sizeof(TTick2));
            records[static_cast<size_t>(i)] += count;
            if (p.Name.rfind("bcast.ticks.r.", 0) == 0) {
                ++broadcasts[static_cast<size_t>(i)];
                broadcastRecords[static_cast<size_t>(i)] += count;
            }
            for (size_t at = 0; timed && at + sizeof(TTick2) <= p.Body.size(); at += sizeof(TTick2)) {
                TTick2 t;
                std::memcpy(&t, p.Body.data() + at, sizeof t);
                const auto it = t.Kind == 'T' ? session.PacketOf.find({t.ScripNo, Tick2Get<uint32_t>(t, T2::TTotalQty)})
                                              : session.PacketOf.end();
                if (it != session.PacketOf.end() && sent[it->second] != 0)
                    out.LatencyMs.push_back(static_cast<double>(now - sent[it->second]) / 1e6);
            }
        };
        c->Subscribe("bcast.ticks.", 0);
        TTickClient* client = c.get();
        reader.Add(client->Fd(), [client] { client->Poll(0); });
        clients.push_back(std::move(c));
    }
    std::vector<int> idlers;
    for (int i = 0; i < idle; ++i) {
        const int fd = ConnectLoopback(clientPort);
        if (fd < 0) {
            error = "an idle client could not connect";
            return false;
        }
        idlers.push_back(fd);
    }
    reader.Start();
    // The feed connection opens once the server's loop runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    const double cpuBefore = server.CpuMs();
    PlaySession(session, feedPort, sent);
    out.CpuMs = server.CpuMs() - cpuBefore;
    out.RssMiB = static_cast<double>(server.RssKiB()) / 1024.0;
    reader.Stop();
    for (int64_t n : records)
        out.Delivered += n;
    int64_t packets = 0, packed = 0;
    for (size_t i = 0; i < broadcasts.size(); ++i) {
        packets += broadcasts[i];
        packed += broadcastRecords[i];
    }
    out.RecordsPerMessage = packets > 0 ? static_cast<double>(packed) / static_cast<double>(packets) : 0;
    for (const auto& c : clients)
        out.WireBytes += c->BytesReceived;
    for (int fd : idlers)
        ::close(fd);
    return true;
}

// ---- the broker

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return {};
}

// redis-server on a loopback port, without persistence, stopped at the end.
class TBroker {
public:
    TBroker(const std::string& program, int port)
    {
        FPid = SpawnProgram({program, "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                             "--appendonly", "no", "--daemonize", "no"},
                            TSpawnFiles().Quiet());
    }
    ~TBroker()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
    bool Running() const { return FPid > 0; }
    // utime and stime of /proc/<pid>/stat, fields 14 and 15, in milliseconds.
    double CpuMs() const
    {
        std::ifstream in("/proc/" + std::to_string(FPid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(all.substr(all.rfind(')') + 2));
        std::vector<std::string> f(13);
        for (std::string& v : f)
            fields >> v;
        return 1000.0 * (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    double RssMiB() const
    {
        std::ifstream in("/proc/" + std::to_string(FPid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }

private:
    pid_t FPid = -1;
};

bool SendAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The session's records published in messages of recordsPerMessage records, at the session's rate.
bool RunBroker(const std::string& program, const TSession& session, int subscribers, size_t recordsPerMessage,
               TRunFigures& out, std::string& error)
{
    const int port = FreeLoopbackPort(SOCK_STREAM);
    TBroker broker(program, port);
    const size_t messages = (session.Records + recordsPerMessage - 1) / recordsPerMessage;
    const std::string payload(recordsPerMessage * sizeof(TTick2), 'r');
    const std::string length = "$" + std::to_string(payload.size()) + "\r\n";
    const std::string publish = "*3\r\n$7\r\nPUBLISH\r\n$5\r\nticks\r\n" + length + payload + "\r\n";
    // What each subscriber receives per message, and its answer to the subscription.
    const size_t frame = std::string("*3\r\n$7\r\nmessage\r\n$5\r\nticks\r\n").size() + length.size() + payload.size() + 2;
    const std::string subscribed = "*3\r\n$9\r\nsubscribe\r\n$5\r\nticks\r\n:1\r\n";

    std::vector<std::atomic<int64_t>> sent(messages);
    std::vector<int> fds;
    std::vector<int64_t> received(static_cast<size_t>(subscribers));
    TReaderThread reader;
    std::vector<char> area(1 << 16);
    for (int i = 0; i < subscribers; ++i) {
        const int fd = ConnectLoopback(port);
        char answer[64] = {};
        if (fd < 0 || !SendAll(fd, "SUBSCRIBE ticks\r\n") ||
            ::recv(fd, answer, subscribed.size(), MSG_WAITALL) != static_cast<ssize_t>(subscribed.size())) {
            error = "redis-server did not take the subscription";
            return false;
        }
        fds.push_back(fd);
        const bool timed = i % kTimedEvery == 0;
        int64_t* got = &received[static_cast<size_t>(i)];
        reader.Add(fd, [&, fd, timed, got] {
            const ssize_t n = ::recv(fd, area.data(), area.size(), MSG_DONTWAIT);
            if (n <= 0)
                return;
            const auto now = TClock::now().time_since_epoch().count();
            const int64_t before = *got / static_cast<int64_t>(frame);
            *got += n;
            for (int64_t m = before; timed && m < *got / static_cast<int64_t>(frame); ++m)
                out.LatencyMs.push_back(static_cast<double>(now - sent[static_cast<size_t>(m)]) / 1e6);
        });
    }
    const int publisher = ConnectLoopback(port);
    if (publisher < 0) {
        error = "no connection to redis-server";
        return false;
    }
    reader.Start();

    const double cpuBefore = broker.CpuMs();
    const auto start = TClock::now();
    const double rate = static_cast<double>(session.Records) / session.SendAt.back();
    std::vector<char> answers(4096);
    for (size_t m = 0; m < messages; ++m) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(
                                                  static_cast<double>(m * recordsPerMessage) / rate)));
        sent[m] = TClock::now().time_since_epoch().count();
        SendAll(publisher, publish);
        // The publisher's answers (the number of receivers) are not needed.
        while (::recv(publisher, answers.data(), answers.size(), MSG_DONTWAIT) > 0) {
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    out.CpuMs = broker.CpuMs() - cpuBefore;
    out.RssMiB = broker.RssMiB();
    reader.Stop();
    for (int64_t bytes : received) {
        out.Delivered += bytes / static_cast<int64_t>(frame) * static_cast<int64_t>(recordsPerMessage);
        out.WireBytes += bytes;
    }
    out.RecordsPerMessage = static_cast<double>(recordsPerMessage);
    for (int fd : fds)
        ::close(fd);
    ::close(publisher);
    return true;
}

void Report(benchmark::State& state, const std::string& prefix, const TRunFigures& f)
{
    state.counters[prefix + "us_per_1k"] = f.UsPer1k();
    state.counters[prefix + "rss_mib"] = f.RssMiB;
    state.counters[prefix + "p50_ms"] = Quantile(f.LatencyMs, 0.50);
    state.counters[prefix + "p99_ms"] = Quantile(f.LatencyMs, 0.99);
    state.counters[prefix + "delivered"] = static_cast<double>(f.Delivered);
    state.counters[prefix + "records_per_msg"] = f.RecordsPerMessage;
    state.counters[prefix + "wire_bytes_per_rec"] = f.PerRecord(f.WireBytes);
}

void BM_ServerVsBroker(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const TSession session(rate, BenchSeconds());
    for (auto _ : state) {
        const auto start = TClock::now();
        TRunFigures server;
        std::string error;
        if (!RunServer(session, 250, 0, server, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Report(state, "", server);
        const std::string program = FindOnPath("redis-server");
        if (program.empty()) {
            std::fprintf(stderr, "redis-server is not on the PATH: the broker's figures are left out "
                                 "(Debian: apt-get install redis-server)\n");
        } else {
            // 100 records a message, then the server's own batch.
            const size_t batch = std::max<size_t>(1, static_cast<size_t>(std::lround(server.RecordsPerMessage)));
            const std::pair<const char*, size_t> runs[] = {{"broker_", kRecordsPerMessage}, {"batch_", batch}};
            for (const auto& [prefix, records] : runs) {
                TRunFigures broker;
                if (!RunBroker(program, session, 250, records, broker, error)) {
                    state.SkipWithError(error.c_str());
                    return;
                }
                Report(state, prefix, broker);
                state.counters[std::string(prefix) + "ratio"] = server.UsPer1k() / broker.UsPer1k();
            }
        }
        state.SetIterationTime(SecondsSince(start));
    }
}
BENCHMARK(BM_ServerVsBroker)->Arg(3000)->Arg(6000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ServerIdleClients(benchmark::State& state)
{
    const TSession session(static_cast<double>(state.range(0)), BenchSeconds());
    for (auto _ : state) {
        const auto start = TClock::now();
        TRunFigures server;
        std::string error;
        if (!RunServer(session, 1, static_cast<int>(state.range(1)), server, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Report(state, "", server);
        state.SetIterationTime(SecondsSince(start));
    }
}
BENCHMARK(BM_ServerIdleClients)
    ->Args({3000, 0})
    ->Args({3000, 250})
    ->Args({6000, 0})
    ->Args({6000, 250})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
