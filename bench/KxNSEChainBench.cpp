// The NSE-family chains: LZO1Z-compressed packets of market-by-price records for 2,000
// tokens through each feed's decoder and Tick2 producer into its send accumulator (cash,
// F&O, currency futures, NCDEX), beside the bare decompression of the same blocks.
#include <benchmark/benchmark.h>

#include <lzo/lzo1z.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "feeds/KxFeedChain.h"
#include "feeds/nse/KxParserNSECM.h"
#include "foundation/KxUtilsDir.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimChain.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr int kTokens = 2000;
constexpr int32_t kFirstToken = 1001;

// One market picture of every token: two quotes a message, four compressed blocks a packet.
struct TWorkload {
    explicit TWorkload(TSimFeed feed) : Feed(SimFeedInfo(feed))
    {
        const TNSEFamilyPolicy& policy = *Feed.Policy;
        const int32_t unit = Feed.PriceUnit;
        std::mt19937 rng(7);
        std::vector<TNSEBlock> blocks;
        for (int i = 0; i < kTokens; i += 2) {
            std::vector<TSimQuote> quotes(2);
            for (int k = 0; k < 2; ++k) {
                TSimQuote& q = quotes[static_cast<size_t>(k)];
                // Currency rates lie close together; ten-millionths of them fit 32 bits.
                const int32_t base = feed == TSimFeed::CurFut ? 8000 + (i + k) % 500 : 10000 + 37 * (i + k);
                q.Token = kFirstToken + i + k;
                q.LastPrice = (base + static_cast<int32_t>(rng() % 100)) * unit;
                q.Volume = 100000 + static_cast<int32_t>(rng() % 100000);
                q.LastQty = 1 + static_cast<int32_t>(rng() % 500);
                q.LastTradeTime = 1'200'000'000;
                q.AvgPrice = base * unit;
                for (int l = 0; l < 5; ++l) {
                    q.Bids[l] = {static_cast<int32_t>(rng() % 5000), q.LastPrice - 5 * (l + 1) * unit,
                                 static_cast<int16_t>(1 + rng() % 20)};
                    q.Offers[l] = {static_cast<int32_t>(rng() % 5000), q.LastPrice + 5 * (l + 1) * unit,
                                   static_cast<int16_t>(1 + rng() % 20)};
                }
                q.TotalBuy = rng() % 1'000'000;
                q.TotalSell = rng() % 1'000'000;
                q.Close = (base - 50) * unit;
                q.Open = (base - 20) * unit;
                q.High = (base + 150) * unit;
                q.Low = (base - 150) * unit;
            }
            const TBytes message =
                NSEMessage(policy, NSEMarketType(policy), 7208, 1'200'000'000, NSEMBPBody(quotes, *Feed.Layout));
            Compressed.push_back(CompressLZO1Z(message));
            blocks.push_back({message, true});
            if (blocks.size() == 4) {
                Packets.push_back(NSEPacket(policy, blocks));
                blocks.clear();
            }
        }
        if (!blocks.empty())
            Packets.push_back(NSEPacket(policy, blocks));
    }
    const TSimFeedInfo& Feed;
    std::vector<TBytes> Compressed;
    std::vector<TBytes> Packets;
};

const TWorkload& Workload(TSimFeed feed)
{
    static std::map<TSimFeed, std::unique_ptr<TWorkload>> workloads;
    auto& w = workloads[feed];
    if (!w)
        w = std::make_unique<TWorkload>(feed);
    return *w;
}

// A decoder and producer on a scratch volume with the tokens in their masters.
struct TChain {
    explicit TChain(const TSimFeedInfo& feed)
    {
        std::vector<TScripV3Record> records;
        for (int i = 0; i < kTokens; ++i)
            records.push_back(SimMasterRecord(500000 + i, kFirstToken + i, "SYM", "EQ"));
        WriteVolumeMaster(feed.Segments[0], records);
        if (feed.Segments[1])
            WriteVolumeMaster(feed.Segments[1], {});
        Parser = MakeFeedParser(feed.Feed);
        // The cash decoder's time gate is open all day long.
        if (auto* cash = dynamic_cast<TFormParserNSECM*>(Parser.get()))
            cash->Latch = true;
        Producer = MakeFeedProducer(feed.Feed);
        try {
            Producer->Start();
        } catch (const std::exception&) {
            // No spread-group file: the token map is loaded, which is what the quotes need.
        }
        PlantProducer(*Parser, *Producer);
        Producer->OnTick2Packet = [this](uint8_t, char, const std::string&, TMemoryStream& s, int32_t, uint8_t&) {
            Records += static_cast<int64_t>(s.Size() / sizeof(TTick2));
        };
    }
    TTestVolume Volume;
    std::unique_ptr<TParserNSEBase> Parser;
    std::unique_ptr<TTick2Producer> Producer;
    int64_t Records = 0;
};

void BM_Chain(benchmark::State& state, TSimFeed feed)
{
    const TWorkload& w = Workload(feed);
    TChain chain(w.Feed);
    for (auto _ : state)
        for (const TBytes& p : w.Packets)
            chain.Parser->ProcessData("bench", 1, 46000.5, p.data(), static_cast<int32_t>(p.size()));
    benchmark::DoNotOptimize(chain.Records);
    const double quotes = static_cast<double>(state.iterations()) * kTokens;
    state.counters["quotes/s"] = benchmark::Counter(quotes, benchmark::Counter::kIsRate);
    state.counters["tick2/s"] = benchmark::Counter(static_cast<double>(chain.Records), benchmark::Counter::kIsRate);
    state.counters["tick2/quote"] = static_cast<double>(chain.Records) / quotes;
    if (chain.Parser->Stats.RejectBytes != 0 || chain.Parser->Stats.MsgNo == 0 || chain.Records == 0)
        state.SkipWithError("the decoder rejected the workload");
}

void BM_BareLZO1ZDecompression(benchmark::State& state, TSimFeed feed)
{
    const TWorkload& w = Workload(feed);
    std::vector<uint8_t> area(5120);
    for (auto _ : state)
        for (const TBytes& block : w.Compressed) {
            lzo_uint n = area.size();
            lzo1z_decompress_safe(block.data(), block.size(), area.data(), &n, nullptr);
            benchmark::DoNotOptimize(area.data());
        }
    state.counters["quotes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTokens, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(BM_Chain, cash, TSimFeed::Cash)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareLZO1ZDecompression, cash, TSimFeed::Cash)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Chain, fo, TSimFeed::FO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareLZO1ZDecompression, fo, TSimFeed::FO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Chain, cf, TSimFeed::CurFut)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareLZO1ZDecompression, cf, TSimFeed::CurFut)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Chain, ncx, TSimFeed::NCX)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareLZO1ZDecompression, ncx, TSimFeed::NCX)->Unit(benchmark::kMicrosecond);
