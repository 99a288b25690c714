// The two-server chain: server A decodes an NSE cash session played into its feed port
// (one datagram every 1 or 2 milliseconds, the argument in microseconds) and server B takes
// its ticks from A on receiver 1; a client subscribes on each. Both servers run as the
// program. Every trade is told apart by its scrip and total quantity, so each one that
// reaches both clients gives the hop's latency (B's arrival minus A's) beside A's own
// (datagram to A's client). Reported: p50, p99 and worst of each in milliseconds, the
// records per second B's client received, and the share of A's trades that reached B's
// client (B's broadcast, like A's, sends only a scrip's latest trade of each interval).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "tests/console/KxRelayPrograms.h"

namespace {

using TClock = std::chrono::steady_clock;
using TKey = std::pair<int32_t, uint32_t>;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Percentiles(benchmark::State& state, const char* name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters[std::string(name) + "_max_ms"] = ms.back();
}

void BM_RelayHop(benchmark::State& state)
{
    TSimConfig config;
    config.Tokens = 2000; // each token once in a round: a trade is rarely replaced before its broadcast
    config.Rounds = 3;
    for (auto _ : state) {
        TRelayPrograms p(config, false);
        // The exchange's trades alone are timed.
        p.A.SetInt("MakeRecords4NewHL", 0);
        p.B.SetInt("MakeRecords4NewHL", 0);
        std::string error;
        if (!p.StartAndWait(p.A, p.PortA, error) || !p.StartAndWait(p.B, p.PortB, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Each trade's key to the datagram that carries it.
        std::map<TKey, size_t> packetOf;
        for (size_t i = 0; i < p.Scenario.Packets().size(); ++i)
            for (size_t m : p.Scenario.Packets()[i].Messages)
                for (const TSimQuote& q : p.Scenario.Messages()[m].Quotes)
                    if (const int32_t scrip = p.Scenario.ScripOf(q.Token))
                        packetOf[{scrip, static_cast<uint32_t>(q.Volume)}] = i;

        std::map<TKey, TClock::time_point> atA, atB;
        size_t recordsAtB = 0;
        TClock::time_point firstAtB{}, lastAtB{};
        TRelayClient* a = p.AddClient(p.PortA, error);
        TRelayClient* b = p.AddClient(p.PortB, error);
        if (!a || !b) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto note = [](std::map<TKey, TClock::time_point>& seen, const TClientPacket& packet) {
            const auto now = TClock::now();
            for (size_t at = 0; at + sizeof(TTick2) <= packet.Body.size(); at += sizeof(TTick2)) {
                TTick2 t;
                std::memcpy(&t, packet.Body.data() + at, sizeof t);
                if (t.Kind == 'T')
                    seen.emplace(TKey{t.ScripNo, Tick2Get<uint32_t>(t, T2::TTotalQty)}, now);
            }
        };
        a->OnTicks = [&](const TClientPacket& packet) { note(atA, packet); };
        b->OnTicks = [&](const TClientPacket& packet) {
            note(atB, packet);
            lastAtB = TClock::now();
            if (recordsAtB == 0)
                firstAtB = lastAtB;
            recordsAtB += packet.Body.size() / sizeof(TTick2);
        };
        // B's receiver subscribes a quarter of a second after it connected.
        p.Pump(1000);

        std::vector<TClock::time_point> sent(p.Scenario.Packets().size());
        p.OnSent = [&](size_t i) { sent[i] = TClock::now(); };
        const auto pace = std::chrono::microseconds(state.range(0));
        auto next = TClock::now();
        for (size_t i = 0; i < p.Scenario.Packets().size(); ++i) {
            while (TClock::now() < next)
                p.Pump(0);
            p.Play(i, i + 1, 0);
            next += pace;
        }
        p.Pump(3000);

        std::vector<double> feedToA, hop;
        for (const auto& [key, when] : atA) {
            const auto packet = packetOf.find(key);
            if (packet != packetOf.end())
                feedToA.push_back(Ms(when - sent[packet->second]));
            const auto relayed = atB.find(key);
            if (relayed != atB.end())
                hop.push_back(Ms(relayed->second - when));
        }
        if (hop.empty()) {
            state.SkipWithError("no trade reached B");
            return;
        }
        Percentiles(state, "a", feedToA);
        Percentiles(state, "hop", hop);
        state.SetIterationTime(*std::max_element(hop.begin(), hop.end()) / 1000.0);
        state.counters["trades_at_a"] = static_cast<double>(atA.size());
        state.counters["trades_at_b"] = static_cast<double>(atB.size());
        state.counters["b_records_per_s"] =
            lastAtB > firstAtB ? static_cast<double>(recordsAtB) * 1000.0 / Ms(lastAtB - firstAtB) : 0;
    }
}
BENCHMARK(BM_RelayHop)->Arg(1000)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
