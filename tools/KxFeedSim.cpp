// The feed simulator: plays a short session of the NSE cash, F&O, currency or NCDEX feed
// (market status and news, market-by-price rounds for a few tokens, and the feed's index,
// open-interest, ticker and spread records), of the BSE feed (market pictures, touchlines,
// sensex, index, VaR and session messages) or of the MCX or MCX-SX feed (compressed blocks
// of market-by-price messages) as UDP datagrams to a host and port or as a raw dump file,
// and writes the master files that match its tokens.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "foundation/KxUtilsDate.h"
#include "tools/KxSimSession.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: kx_feedsim [--feed cash|fo|cf|ncx|bse|mcx|mcf] [--udp HOST:PORT] [--dump FILE]\n"
                 "                  [--masters DIR] [--tokens N] [--rounds N] [--unlisted N] [--seed N]\n"
                 "                  [--interval-ms N] [--date YYYY-MM-DD]\n"
                 "  --feed     NSE cash (default), F&O, currency futures, NCDEX, BSE, MCX or MCX-SX\n"
                 "  --udp      send each packet as one datagram, --interval-ms apart (default 20)\n"
                 "  --dump     write the packets as a raw dump (chunks stamped with receive times)\n"
                 "  --masters  write the feed's master files for the tokens into DIR\n"
                 "  --tokens   instruments quoted, tokens from 1001 (default 20)\n"
                 "  --unlisted the last N tokens are left out of the master files on purpose (default 1:\n"
                 "             of 20 tokens 19 are listed), so that the server's warning for a token\n"
                 "             missing from its masters (\"token 1020 is missing\") shows; for the same\n"
                 "             reason the NSE cash session plays the index CNX TESTINDEX and the BSE\n"
                 "             session the index code 99, which the server's index tables lack\n"
                 "             (\"index CNX TESTINDEX is missing\", \"index 99 is missing\")\n");
}

bool SendUdp(const std::string& target, const TSimSession& scenario)
{
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "--udp wants HOST:PORT\n");
        return false;
    }
    const std::string host = target.substr(0, colon), port = target.substr(colon + 1);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* address = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &address); rc != 0) {
        std::fprintf(stderr, "%s: %s\n", target.c_str(), gai_strerror(rc));
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0;
    for (size_t i = 0; ok && i < scenario.Packets().size(); ++i) {
        const TBytes& bytes = scenario.Packets()[i].Bytes;
        ok = sendto(fd, bytes.data(), bytes.size(), 0, address->ai_addr, address->ai_addrlen) ==
             static_cast<ssize_t>(bytes.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(scenario.Config().PacketIntervalMs));
    }
    if (!ok)
        std::perror("send");
    if (fd >= 0)
        close(fd);
    freeaddrinfo(address);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    TSimConfig config;
    std::string udp, dump, masters;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--feed") {
            if (!SimFeedByName(value, config.Feed)) {
                std::fprintf(stderr, "--feed wants cash, fo, cf, ncx, bse, mcx or mcf\n");
                return 2;
            }
        } else if (arg == "--udp")
            udp = value;
        else if (arg == "--dump")
            dump = value;
        else if (arg == "--masters")
            masters = value;
        else if (arg == "--tokens")
            config.Tokens = std::atoi(value.c_str());
        else if (arg == "--rounds")
            config.Rounds = std::atoi(value.c_str());
        else if (arg == "--unlisted")
            config.UnlistedTokens = std::atoi(value.c_str());
        else if (arg == "--seed")
            config.Seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (arg == "--interval-ms")
            config.PacketIntervalMs = std::atoi(value.c_str());
        else if (arg == "--date") {
            int y = 0, m = 0, d = 0;
            if (std::sscanf(value.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || !TryEncodeDate(y, m, d, config.Day)) {
                std::fprintf(stderr, "--date wants YYYY-MM-DD\n");
                return 2;
            }
        } else {
            Usage();
            return 2;
        }
    }
    if (udp.empty() && dump.empty() && masters.empty()) {
        Usage();
        return 2;
    }
    if (config.Tokens < 1 || config.Tokens > 65535 - 1001 || config.Rounds < 0 || config.UnlistedTokens < 0) {
        std::fprintf(stderr, "tokens 1 to 64534, rounds and unlisted 0 or more\n");
        return 2;
    }

    const std::unique_ptr<TSimSession> session = MakeSimSession(config);
    const TSimSession& scenario = *session;
    if (!masters.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(masters, ec);
        if (!scenario.WriteMasters(masters + "/")) {
            std::perror(masters.c_str());
            return 1;
        }
        for (const TSimMaster& m : scenario.Masters())
            std::printf("%s: %zu records\n", MasterFileName(masters + "/", m.Segment).c_str(), m.Records.size());
    }
    if (!dump.empty()) {
        if (!WriteSimDump(dump, scenario.Packets())) {
            std::perror(dump.c_str());
            return 1;
        }
        std::printf("%s: %zu packets\n", dump.c_str(), scenario.Packets().size());
    }
    if (!udp.empty()) {
        if (!SendUdp(udp, scenario))
            return 1;
        std::printf("%s: %zu datagrams\n", udp.c_str(), scenario.Packets().size());
    }
    return 0;
}
