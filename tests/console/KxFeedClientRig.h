// The server as the program it is (headless, its own timers) with a connected client: the
// simulator's NSE cash session goes as datagrams into its NSE connection, and a subscribed
// client gets every packet the server sends, with the time it arrived. The server starts
// with Start, so a caller may first put files and settings into its volume.
//
// Gaps plays the session paced and gives the longest time between two packets the client
// got: while records come, the broadcast sends every 0.2 s, so anything that holds
// the server's loop shows as a gap that long and more. Shared by the program tests that
// bound a hold and by the benchmarks of latency and holds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "feeds/masters/KxMasterFile.h"
#include "foundation/KxTick2.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"
#include "tools/KxTickClient.h"

class TFeedClientRig {
    // First: the server's volume.
    TTestFolder FVolume;

public:
    using TClock = std::chrono::steady_clock;

    explicit TFeedClientRig(const TNSEScenario& scenario)
        : Server(FVolume.Path()), FClientPort(FreeLoopbackPort(SOCK_STREAM)), FFeedPort(FreeLoopbackPort(SOCK_DGRAM))
    {
        const std::string masters = FVolume / "VarnholtSoftware/Data/masters";
        std::filesystem::create_directories(masters);
        WriteMasterFile(MasterFileName(masters + "/", "NSE"), scenario.MasterRecords());
        Server.SetInt("VOVoderoC1ServerPort", FClientPort);
        Server.SetInt("NSE CashUdpRPort", FFeedPort);
        Server.SetInt("NSE Cash-UdpConnect", 1);
        Server.SetInt("MakeRecords4NewHL", 0);
        FFeed = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        FTo.sin_family = AF_INET;
        FTo.sin_port = htons(static_cast<uint16_t>(FFeedPort));
        FTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TFeedClientRig()
    {
        if (FFeed >= 0)
            ::close(FFeed);
    }
    TFeedClientRig(const TFeedClientRig&) = delete;
    TFeedClientRig& operator=(const TFeedClientRig&) = delete;

    const TTestFolder& Volume() const { return FVolume; }

    // Starts the server, connects and subscribes, and reads for settleMs (the feed
    // connection opens once the server's loop runs); every packet that arrives goes to
    // OnPacket with the time it arrived. False with the reason.
    bool Start(std::string& error, int settleMs = 1500)
    {
        if (!Server.Start()) {
            error = "the server did not start";
            return false;
        }
        Client.ShouldStop = [this] { return Server.WaitForExit(std::chrono::milliseconds(0)) != -1; };
        if (!Client.Connect("127.0.0.1", FClientPort, ConnectTimeoutMs, error))
            return false;
        Client.Reader.OnPacket = [this](const TClientPacket& p) {
            Records += p.Body.size() / sizeof(TTick2);
            if (OnPacket)
                OnPacket(p, TClock::now());
        };
        Client.Subscribe("bcast.ticks.", 0);
        PollFor(std::chrono::milliseconds(settleMs));
        return true;
    }
    void Send(const TBytes& bytes)
    {
        ::sendto(FFeed, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&FTo), sizeof FTo);
    }
    // Reads what arrives for the span, Pump called between reads.
    void PollFor(std::chrono::milliseconds span)
    {
        const auto until = TClock::now() + span;
        while (TClock::now() < until) {
            Client.Poll(5);
            if (Pump)
                Pump();
        }
    }

    struct TGaps {
        // The longest time between two packets, the span's start and end counting as packets.
        double LongestMs = 0;
        // From the span's start to the first packet (the whole span when none came).
        double FirstMs = 0;
    };
    // The session's packets one every intervalMs while the client reads (and Pump runs), for
    // the span (a session that runs out before shows its silence as a gap), in milliseconds.
    TGaps Gaps(const TNSEScenario& scenario, std::chrono::milliseconds span, int intervalMs = 20)
    {
        const auto ms = [](TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        TClock::time_point last = TClock::now();
        const TClock::time_point start = last;
        TGaps gaps;
        const auto previous = OnPacket;
        OnPacket = [&](const TClientPacket& p, TClock::time_point at) {
            if (last == start)
                gaps.FirstMs = ms(at - start);
            gaps.LongestMs = std::max(gaps.LongestMs, ms(at - last));
            last = at;
            if (previous)
                previous(p, at);
        };
        for (size_t i = 0; TClock::now() - start < span; ++i) {
            if (i < scenario.Packets().size())
                Send(scenario.Packets()[i].Bytes);
            PollFor(std::chrono::milliseconds(intervalMs));
        }
        OnPacket = previous;
        gaps.LongestMs = std::max(gaps.LongestMs, ms(TClock::now() - last));
        if (last == start)
            gaps.FirstMs = gaps.LongestMs;
        return gaps;
    }

    TServerProcess Server;
    TTickClient Client;
    // How long Start waits for the server to take the client's connection.
    int ConnectTimeoutMs = 30'000;
    size_t Records = 0;
    std::function<void(const TClientPacket&, TClock::time_point)> OnPacket;
    // Runs between reads: a loop of the caller's own (a test's HTTP server).
    std::function<void()> Pump;

private:
    int FClientPort, FFeedPort;
    int FFeed = -1;
    sockaddr_in FTo{};
};
