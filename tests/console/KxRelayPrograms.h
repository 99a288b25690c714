// Two servers as programs on loopback: A decodes an NSE cash session played into its feed
// port as datagrams; B takes its ticks from A on receiver 1 (straight, or through a proxy
// that can cut the link). Clients connect to either. Shared by the relay's program tests
// and its benchmark.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "feeds/masters/KxMasterFile.h"
#include "foundation/KxTick2.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"
#include "tools/KxTickClient.h"

// The latest record of each key (scrip and kind label), as a client's view of a store.
using TTickState = std::map<std::pair<int32_t, std::string>, TTick2>;

inline void AddToState(TTickState& state, const std::vector<uint8_t>& body)
{
    for (size_t at = 0; at + sizeof(TTick2) <= body.size(); at += sizeof(TTick2)) {
        TTick2 t;
        std::memcpy(&t, body.data() + at, sizeof t);
        const int32_t scrip = t.ScripNo; // a copy: the record is packed
        state[{scrip, Tick2KindLabel(t)}] = t;
    }
}

inline bool SameState(const TTickState& a, const TTickState& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || std::memcmp(&i->second, &j->second, sizeof(TTick2)) != 0)
            return false;
    return true;
}

// Where two states part: the first key whose record differs, or the size.
inline std::string StateDifference(const TTickState& a, const TTickState& b)
{
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end(); ++i, ++j)
        if (i->first != j->first || std::memcmp(&i->second, &j->second, sizeof(TTick2)) != 0)
            return Tick2ToText(i->second) + " | " + Tick2ToText(j->second);
    return std::to_string(a.size()) + " keys | " + std::to_string(b.size()) + " keys";
}

// The flags of the trades a Tick2 builder makes from day records: they carry no sequence
// number.
inline bool BuiltTrade(char flag) { return flag == 'O' || flag == 'H' || flag == 'L'; }

// A server that takes its ticks on receiver 1 from the server at upstreamPort and serves its
// own clients on port.
inline void SetUpRelay(TServerProcess& server, int port, int upstreamPort)
{
    server.SetInt("VOVoderoC1ServerPort", port);
    server.SetInt("C:-ProcessDataFromReceiver", 1);
    server.SetInt("D JwBcast1TcpServerNo", 0);
    server.SetInt("D JwBcast1TcpPort", upstreamPort);
    server.SetInt("D JwBcast1-TcpConnect", 1);
}

// A client that keeps what it received: the packets' values, the state, every trade.
struct TRelayClient {
    TTickClient Client;
    std::vector<int32_t> Values;
    // For each of Values: whether its packet held nothing but built trades.
    std::vector<bool> BuiltOnly;
    TTickState State;
    std::vector<std::pair<int32_t, uint32_t>> Trades; // scrip and total quantity
    std::vector<TTick2> TradeRecords;
    std::vector<TClientPacket> Others;                // packets that carry no ticks
    // Trade-history replies: each trade as scrip and total quantity, and the replies.
    std::set<std::pair<int32_t, uint32_t>> History;
    int HistoryReplies = 0;
    bool VersionReplied = false;
    std::function<void(const TClientPacket&)> OnTicks;

    TRelayClient()
    {
        Client.Reader.OnPacket = [this](const TClientPacket& p) {
            if (p.Name.rfind("protocol.server.reply.VersionNo", 0) == 0) {
                VersionReplied = true;
                return;
            }
            if (p.Name.rfind("ticks.reply.scrip.trades.", 0) == 0) {
                const int32_t scrip = std::stoi(p.Name.substr(25));
                // 13-byte records: time, rate, total quantity, flag.
                for (size_t at = 0; at + 13 <= p.Body.size(); at += 13) {
                    uint32_t qty;
                    std::memcpy(&qty, p.Body.data() + at + 8, sizeof qty);
                    History.emplace(scrip, qty);
                }
                ++HistoryReplies;
                return;
            }
            if (p.Name.find("ticks.") == std::string::npos) {
                Others.push_back(p);
                return;
            }
            Values.push_back(p.Value);
            AddToState(State, p.Body);
            bool builtOnly = p.Body.size() >= sizeof(TTick2);
            for (size_t at = 0; at + sizeof(TTick2) <= p.Body.size(); at += sizeof(TTick2)) {
                TTick2 t;
                std::memcpy(&t, p.Body.data() + at, sizeof t);
                builtOnly = builtOnly && t.Kind == 'T' && BuiltTrade(static_cast<char>(t.Flag));
                if (t.Kind == 'T') {
                    const int32_t scrip = t.ScripNo; // a copy: the record is packed
                    Trades.emplace_back(scrip, Tick2Get<uint32_t>(t, T2::TTotalQty));
                    TradeRecords.push_back(t);
                }
            }
            BuiltOnly.push_back(builtOnly);
            if (OnTicks)
                OnTicks(p);
        };
    }
    bool Connect(int port, std::string& error) { return Client.Connect("127.0.0.1", port, 30'000, error); }
};

// A loopback proxy the test can cut: each connection to its port is joined to the target.
class TCutProxy {
public:
    explicit TCutProxy(int targetPort) : FTarget(targetPort)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = Loopback(0);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 4);
        socklen_t n = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &n);
        FPort = ntohs(a.sin_port);
    }
    ~TCutProxy()
    {
        Cut();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    // Connections joined so far, and the bytes that went from the client to the target.
    int Joined() const { return FJoined; }
    int64_t BytesUp() const { return FUp; }
    bool Linked() const { return FClient >= 0; }

    void Cut()
    {
        for (int* fd : {&FClient, &FServer})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
    // Accepts and forwards what is ready, without waiting.
    void Pump()
    {
        if (FClient < 0) {
            const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = Loopback(FTarget);
                if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    FClient = c;
                    FServer = s;
                    ++FJoined;
                } else {
                    ::close(c);
                    ::close(s);
                }
            }
        }
        if (FClient < 0)
            return;
        if (!Forward(FClient, FServer, FUp) || !Forward(FServer, FClient, FDown))
            Cut();
    }

private:
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // False once either side closed.
    static bool Forward(int from, int to, int64_t& count)
    {
        char buffer[65536];
        for (;;) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return true;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                if (w <= 0)
                    return false;
                sent += w;
            }
            count += n;
        }
    }

    int FTarget;
    int FListen = -1;
    int FPort = 0;
    int FClient = -1, FServer = -1;
    int FJoined = 0;
    int64_t FUp = 0, FDown = 0;
};

// Server A with its feed and server B receiving from it, each in a volume of its own.
class TRelayPrograms {
public:
    TRelayPrograms(const TSimConfig& config, bool throughProxy)
        : Scenario(config), A(VolumeA.Path()), B(VolumeB.Path())
    {
        const std::string masters = VolumeA / "VarnholtSoftware/Data/masters";
        std::filesystem::create_directories(masters);
        WriteMasterFile(MasterFileName(masters + "/", "NSE"), Scenario.MasterRecords());
        PortA = FreeLoopbackPort(SOCK_STREAM);
        PortB = FreeLoopbackPort(SOCK_STREAM);
        FeedPort = FreeLoopbackPort(SOCK_DGRAM);
        A.SetInt("VOVoderoC1ServerPort", PortA);
        A.SetInt("NSE CashUdpRPort", FeedPort);
        A.SetInt("NSE Cash-UdpConnect", 1);
        // The synthetic open, high and low trades on both servers, as they are by default:
        // A's reach B's clients once, and B makes none of its own from A's day records.
        A.SetInt("MakeRecords4NewHL", 1);
        if (throughProxy)
            Proxy = std::make_unique<TCutProxy>(PortA);
        SetUpRelay(B, PortB, Proxy ? Proxy->Port() : PortA);
        B.SetInt("MakeRecords4NewHL", 1);
        FFeed = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    ~TRelayPrograms()
    {
        Clients.clear();
        B.Stop();
        A.Stop();
        ::close(FFeed);
    }

    // Starts the server and waits until its loop answers on its client port (its saved
    // switches, the feed's receiver among them, are restored by then).
    bool StartAndWait(TServerProcess& server, int port, std::string& error)
    {
        if (!server.Start()) {
            error = "cannot start";
            return false;
        }
        TRelayClient probe;
        if (!probe.Connect(port, error))
            return false;
        probe.Client.SendText("protocol.server.request.VersionNo", "1", 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!probe.VersionReplied && std::chrono::steady_clock::now() < until)
            if (!probe.Client.Poll(10))
                break;
        if (!probe.VersionReplied)
            error = "no answer on port " + std::to_string(port);
        return probe.VersionReplied;
    }

    // A client of the port, subscribed from the start of the day.
    TRelayClient* AddClient(int port, std::string& error)
    {
        auto c = std::make_unique<TRelayClient>();
        if (!c->Connect(port, error))
            return nullptr;
        c->Client.Subscribe("bcast.ticks.", 0);
        Clients.push_back(std::move(c));
        return Clients.back().get();
    }

    // Reads every client and moves the proxy's bytes for about ms milliseconds.
    void Pump(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            if (Proxy)
                Proxy->Pump();
            for (auto& c : Clients)
                c->Client.Poll(0);
            ::usleep(500);
        } while (std::chrono::steady_clock::now() < until);
    }
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            Pump(5);
            if (done())
                return true;
        }
        return false;
    }
    // Packets [from, to) of the session into A's feed port, one every paceMs.
    void Play(size_t from, size_t to, int paceMs)
    {
        for (size_t p = from; p < to && p < Scenario.Packets().size(); ++p) {
            Send(Scenario.Packets()[p].Bytes);
            if (OnSent)
                OnSent(p);
            Pump(paceMs);
        }
    }
    // One datagram into A's feed port.
    void Send(const TBytes& bytes)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(FeedPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(FFeed, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    TNSEScenario Scenario;
    TTestFolder VolumeA, VolumeB;
    TServerProcess A, B;
    int PortA = 0, PortB = 0, FeedPort = 0;
    std::unique_ptr<TCutProxy> Proxy;
    std::vector<std::unique_ptr<TRelayClient>> Clients;
    // Called as each datagram leaves.
    std::function<void(size_t packet)> OnSent;

private:
    int FFeed = -1;
};
