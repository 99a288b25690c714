// The test client: connects to the server (trying again every second, and saying so, until
// one answers), subscribes to the tick stream from a sequence number or selects scrips, can
// ask for a scrip's trade history, and prints every packet it receives with its name, flag
// and 4-byte value, and each tick decoded. --seconds and Ctrl+C end it at once, connecting
// or not.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>

#include "foundation/KxTick2.h"
#include "foundation/KxUtilsDate.h"
#include "tools/KxTickClient.h"
#include "tools/KxTickLine.h"

namespace {

volatile std::sig_atomic_t Stop = 0;

void Usage()
{
    std::fprintf(stderr,
                 "usage: kx_tick_client [--server HOST:PORT] [--from N] [--scrips N,N,...]\n"
                 "                      [--trades SCRIP[:QTY]] [--oi] [--seconds N] [--quiet]\n"
                 "  --server   the server's client port (default 127.0.0.1:7005); tried again every\n"
                 "             second, and said so, until a server answers\n"
                 "  --from     subscribe to the tick stream from this sequence number (default 0: the\n"
                 "             day's first; negative: about the last N records)\n"
                 "  --scrips   select these scrips instead of subscribing (a selective client)\n"
                 "  --trades   ask for the scrip's trade history from a total quantity (default 0)\n"
                 "  --oi       ask for the history with open interest\n"
                 "  --seconds  stop after this long, connecting included (default: until Ctrl+C)\n"
                 "  --quiet    one line per packet, no ticks\n");
}

void PrintTradeHistory(const TClientPacket& p, bool withOI)
{
    // Records, then the reply's type byte.
    const size_t size = withOI ? 17 : 13;
    const size_t count = p.Body.empty() ? 0 : (p.Body.size() - 1) / size;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = p.Body.data() + i * size;
        int32_t time;
        float rate;
        uint32_t qty;
        std::memcpy(&time, r, 4);
        std::memcpy(&rate, r + 4, 4);
        std::memcpy(&qty, r + 8, 4);
        std::printf("  %s %10.2f %10u %c", FormatDateTime("hh:nn:ss", EpochSecondsToDateTime(time)).c_str(), rate,
                    qty, r[12] ? r[12] : ' ');
        if (withOI) {
            int32_t oi;
            std::memcpy(&oi, r + 13, 4);
            std::printf(" OI %d", oi);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    int port = 7005;
    int32_t from = 0;
    std::vector<int32_t> scrips;
    int32_t tradeScrip = 0, tradeQty = 0;
    bool withOI = false, quiet = false;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--oi") {
            withOI = true;
            continue;
        }
        if (arg == "--quiet") {
            quiet = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--server") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos) {
                Usage();
                return 2;
            }
            host = value.substr(0, colon);
            port = std::atoi(value.c_str() + colon + 1);
        } else if (arg == "--from") {
            from = std::atoi(value.c_str());
        } else if (arg == "--scrips") {
            for (const char* p = value.c_str(); *p;) {
                char* end = nullptr;
                const long scrip = std::strtol(p, &end, 10);
                if (end == p) {
                    Usage();
                    return 2;
                }
                scrips.push_back(static_cast<int32_t>(scrip));
                for (p = end; *p == ',' || *p == ' ';)
                    ++p;
            }
        } else if (arg == "--trades") {
            tradeScrip = std::atoi(value.c_str());
            if (const size_t colon = value.find(':'); colon != std::string::npos)
                tradeQty = std::atoi(value.c_str() + colon + 1);
        } else if (arg == "--seconds") {
            seconds = std::atof(value.c_str());
        } else {
            Usage();
            return 2;
        }
    }

    std::signal(SIGINT, [](int) { Stop = 1; });
    std::signal(SIGTERM, [](int) { Stop = 1; });
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // --seconds counts from the start, connecting included.
    using TClock = std::chrono::steady_clock;
    const TClock::time_point end =
        seconds > 0 ? TClock::now() + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds))
                    : TClock::time_point::max();
    const auto timeUp = [&] { return TClock::now() >= end; };
    TTickClient client;
    client.ShouldStop = [&] { return Stop != 0 || timeUp(); };
    std::printf("connecting to %s:%d\n", host.c_str(), port);
    std::string error;
    // A second's tries at a time, each second's failure on a line of its own; a failure that
    // comes at once (a name no lookup knows) waits out its second.
    for (;;) {
        const TClock::time_point second = std::min(TClock::now() + std::chrono::seconds(1), end);
        const auto msTo = [&] {
            return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(second - TClock::now()).count());
        };
        if (client.Connect(host, port, std::max(msTo(), 0), error))
            break;
        // A signal cuts the wait short.
        while (!Stop && TClock::now() < second)
            ::poll(nullptr, 0, std::clamp(msTo(), 1, 100));
        // Ctrl+C is the operator's stop, not a failure; running out of --seconds is.
        if (Stop) {
            std::printf("%s:%d: %s; stopped\n", host.c_str(), port, error.c_str());
            return 0;
        }
        if (timeUp()) {
            std::fprintf(stderr, "kx_tick_client: %s:%d: %s; no server within --seconds\n", host.c_str(), port,
                         error.c_str());
            return 1;
        }
        std::printf("%s:%d: %s; trying again\n", host.c_str(), port, error.c_str());
    }
    std::printf("connected to %s:%d\n", host.c_str(), port);
    if (!quiet)
        std::fputs(kTickLegend, stdout);
    int64_t ticks = 0;
    client.Reader.OnPacket = [&](const TClientPacket& p) {
        std::printf("%s %c value %d, %zu bytes\n", p.Name.c_str(), p.Flag, p.Value, p.Body.size());
        if (p.Name.rfind("ticks.reply.scrip.", 0) == 0) {
            if (!quiet)
                PrintTradeHistory(p, p.Name.find("WithOI") != std::string::npos);
            return;
        }
        if (p.Name.find("ticks.") == std::string::npos)
            return;
        for (size_t at = 0; at + sizeof(TTick2) <= p.Body.size(); at += sizeof(TTick2)) {
            TTick2 t;
            std::memcpy(&t, p.Body.data() + at, sizeof t);
            ++ticks;
            if (!quiet)
                std::printf("  %s\n", TickLine(t).c_str());
        }
    };
    const bool sent = scrips.empty() ? client.Subscribe("bcast.ticks.", from) : client.SelectScrips(scrips, 0);
    if (!sent || (tradeScrip != 0 && !client.RequestTrades(tradeScrip, tradeQty, withOI, 0))) {
        std::fprintf(stderr, "kx_tick_client: cannot send the request\n");
        return 1;
    }
    while (!Stop && !timeUp()) {
        if (!client.Poll(200)) {
            std::printf("the server closed the connection\n");
            break;
        }
    }
    std::printf("%lld ticks received\n", static_cast<long long>(ticks));
    return 0;
}
