// Latency from the feed to a client: the server runs as the program it is (headless, its
// own timers), the simulator's NSE cash session goes as datagrams into its NSE connection
// and a subscribed client notes when each trade arrives. Every trade record is told apart
// by its scrip and total quantity, so each one gives the time from its datagram leaving to
// its broadcast arriving.
//
// BM_FeedToClientLatency/<rate>: the session paced so that the server makes <rate> Tick2
// records a second; median, 99th percentile and worst in milliseconds, and how many of the
// session's trades arrived at all.
// BM_LoneTradeAfterSilence: a short session at the simulator's pace, 10 s without a
// datagram, then one quote with a new trade. How many of the scrips' last trades of the
// session reached the client during the silence, when the last of them came after the
// session's end (tail_ms; -1 when some never did), and the time until the lone trade
// reaches the client (lone_ms; arrived = 0 when it never does).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/KxTick2.h"
#include "foundation/KxUtilsDate.h"
#include "tests/console/KxFeedClientRig.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxTickClient.h"

namespace {

using TClock = std::chrono::steady_clock;

// The session of the measurements: listed tokens only, each quoted once a round.
TSimConfig SessionConfig(int tokens, int rounds)
{
    TSimConfig config;
    config.Tokens = tokens;
    config.Rounds = rounds;
    config.UnlistedTokens = 0;
    return config;
}

// The Tick2 records the producer makes of a packet: five per quote (close, trade, value,
// day range, one depth level), three per index (close, trade, day range).
size_t RecordsOf(const TNSEScenario& scenario, const TSimPacket& packet)
{
    size_t n = 0;
    for (size_t m : packet.Messages)
        n += 5 * scenario.Messages()[m].Quotes.size() + 3 * scenario.Messages()[m].Indexes.size();
    return n;
}

using TTradeKey = std::pair<int32_t, uint32_t>;

// Starts the rig's server and client; every trade record that arrives goes to onTrade with
// the time its packet arrived. False with the reason.
bool StartTrades(TFeedClientRig& rig, std::function<void(const TTradeKey&, TClock::time_point)> onTrade,
                 std::string& error)
{
    rig.OnPacket = [onTrade](const TClientPacket& p, TClock::time_point now) {
        for (size_t at = 0; at + sizeof(TTick2) <= p.Body.size(); at += sizeof(TTick2)) {
            TTick2 t;
            std::memcpy(&t, p.Body.data() + at, sizeof t);
            if (t.Kind == 'T')
                onTrade({t.ScripNo, Tick2Get<uint32_t>(t, T2::TTotalQty)}, now);
        }
    };
    return rig.Start(error);
}

void BM_FeedToClientLatency(benchmark::State& state)
{
    // 2,000 tokens, each quoted once a round: no trade is replaced before its broadcast.
    const TNSEScenario scenario(SessionConfig(2000, 3));
    const double rate = static_cast<double>(state.range(0));

    // Each trade's key: scrip and total quantity, to the datagram that carries it.
    std::map<TTradeKey, size_t> packetOf;
    for (size_t p = 0; p < scenario.Packets().size(); ++p)
        for (size_t m : scenario.Packets()[p].Messages)
            for (const TSimQuote& q : scenario.Messages()[m].Quotes)
                if (const int32_t scrip = scenario.ScripOf(q.Token))
                    packetOf[{scrip, static_cast<uint32_t>(q.Volume)}] = p;

    for (auto _ : state) {
        TFeedClientRig rig(scenario);
        std::vector<TClock::time_point> sent(scenario.Packets().size());
        std::vector<double> ms;
        std::map<TTradeKey, bool> seen;
        std::string error;
        const bool started = StartTrades(
            rig,
            [&](const TTradeKey& key, TClock::time_point now) {
                const auto it = packetOf.find(key);
                if (it != packetOf.end() && !seen[key]) {
                    seen[key] = true;
                    ms.push_back(std::chrono::duration<double, std::milli>(now - sent[it->second]).count());
                }
            },
            error);
        if (!started) {
            state.SkipWithError(("server: " + error).c_str());
            return;
        }
        const double cpuBefore = rig.Server.CpuMs();
        const size_t recordsBefore = rig.Records;
        const auto start = TClock::now();
        double made = 0;
        for (size_t p = 0; p < scenario.Packets().size(); ++p) {
            const auto due = start + std::chrono::duration_cast<TClock::duration>(
                                         std::chrono::duration<double>(made / rate));
            while (TClock::now() < due)
                rig.Client.Poll(0);
            sent[p] = TClock::now();
            rig.Send(scenario.Packets()[p].Bytes);
            made += static_cast<double>(RecordsOf(scenario, scenario.Packets()[p]));
        }
        const double feedMs = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        const double cpuFeed = rig.Server.CpuMs() - cpuBefore;
        rig.PollFor(std::chrono::seconds(2));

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
        // How busy the server's loop was, and the records it made and the client received
        // a second.
        state.counters["server_load"] = cpuFeed / feedMs;
        state.counters["fed_records_per_s"] = made * 1000.0 / feedMs;
        state.counters["client_records_per_s"] = static_cast<double>(rig.Records - recordsBefore) * 1000.0 / feedMs;
    }
}
BENCHMARK(BM_FeedToClientLatency)->Arg(3000)->Arg(7500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoneTradeAfterSilence(benchmark::State& state)
{
    // The demo's session: 20 tokens (one not in the master), 30 rounds.
    const TNSEScenario scenario{TSimConfig{}};
    for (auto _ : state) {
        TFeedClientRig rig(scenario);
        // The lone trade: the first token at a total quantity the session never had.
        TSimQuote lone;
        for (const TNSEScenarioMessage& m : scenario.Messages())
            if (!m.Quotes.empty()) {
                lone = m.Quotes.front();
                break;
            }
        lone.Volume = 1'000'000;
        lone.LastQty = 7;
        const TTradeKey key{scenario.ScripOf(lone.Token), static_cast<uint32_t>(lone.Volume)};
        TClock::time_point sentAt{}, arrivedAt{};
        // Each scrip's last trade of the session (the store keeps only a scrip's newest
        // trade until the next broadcast, so the earlier ones of a fast session may not go).
        std::map<int32_t, uint32_t> lastVolume;
        for (const TNSEScenarioMessage& m : scenario.Messages())
            for (const TSimQuote& q : m.Quotes)
                if (const int32_t scrip = scenario.ScripOf(q.Token))
                    lastVolume[scrip] = static_cast<uint32_t>(q.Volume);
        std::set<TTradeKey> sessionTrades, arrivedTrades;
        for (const auto& [scrip, volume] : lastVolume)
            sessionTrades.insert({scrip, volume});
        TClock::time_point lastArrival{};
        std::string error;
        if (!StartTrades(
                rig,
                [&](const TTradeKey& k, TClock::time_point now) {
                    if (sessionTrades.count(k) && arrivedTrades.insert(k).second)
                        lastArrival = now;
                    if (k == key && arrivedAt == TClock::time_point{})
                        arrivedAt = now;
                },
                error)) {
            state.SkipWithError(("server: " + error).c_str());
            return;
        }
        // Paced as the simulator plays it: a datagram every 20 ms.
        for (const TSimPacket& p : scenario.Packets()) {
            rig.Send(p.Bytes);
            rig.PollFor(std::chrono::milliseconds(scenario.Config().PacketIntervalMs));
        }
        const auto sessionEnd = TClock::now();
        rig.PollFor(std::chrono::seconds(10));
        // The session's trades that reached the client before the lone one was sent, and
        // when the last of them came after the session's last datagram (-1: some never did).
        const bool tailArrived = arrivedTrades.size() == sessionTrades.size();
        state.counters["session_trades"] = static_cast<double>(arrivedTrades.size());
        state.counters["of_session_trades"] = static_cast<double>(sessionTrades.size());
        state.counters["tail_ms"] =
            tailArrived ? std::chrono::duration<double, std::milli>(lastArrival - sessionEnd).count() : -1;
        sentAt = TClock::now();
        rig.Send(NSEQuotePacket({lone}, scenario.Config().Day + EncodeTime(9, 20, 0, 0)));
        rig.PollFor(std::chrono::seconds(3));
        const bool arrived = arrivedAt != TClock::time_point{};
        const double ms = arrived ? std::chrono::duration<double, std::milli>(arrivedAt - sentAt).count() : 3000.0;
        state.SetIterationTime(ms / 1000.0);
        state.counters["arrived"] = arrived ? 1 : 0;
        state.counters["lone_ms"] = arrived ? ms : -1;
    }
}
BENCHMARK(BM_LoneTradeAfterSilence)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
