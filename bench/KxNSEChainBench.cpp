// The NSE cash chain: LZO1Z-compressed packets of market-by-price records for 2,000 tokens
// through the decoder and the Tick2 producer into its send accumulator, beside the bare
// decompression of the same blocks.
#include <benchmark/benchmark.h>

#include <lzo/lzo1z.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "feeds/producers/KxTick2Producers.h"
#include "feeds/nse/KxParserNSECM.h"
#include "foundation/KxUtilsDir.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEPacketBuilder.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr int kTokens = 2000;
constexpr int32_t kFirstToken = 1001;

// One market picture of every token: two quotes a message, four compressed blocks a packet.
struct TWorkload {
    TWorkload()
    {
        std::mt19937 rng(7);
        std::vector<TNSEBlock> blocks;
        for (int i = 0; i < kTokens; i += 2) {
            std::vector<TSimQuote> quotes(2);
            for (int k = 0; k < 2; ++k) {
                TSimQuote& q = quotes[static_cast<size_t>(k)];
                const int32_t base = 10000 + 37 * (i + k);
                q.Token = kFirstToken + i + k;
                q.LastPrice = base + static_cast<int32_t>(rng() % 100);
                q.Volume = 100000 + static_cast<int32_t>(rng() % 100000);
                q.LastQty = 1 + static_cast<int32_t>(rng() % 500);
                q.LastTradeTime = 1'200'000'000;
                q.AvgPrice = base;
                for (int l = 0; l < 5; ++l) {
                    q.Bids[l] = {static_cast<int32_t>(rng() % 5000), q.LastPrice - 5 * (l + 1), static_cast<int16_t>(1 + rng() % 20)};
                    q.Offers[l] = {static_cast<int32_t>(rng() % 5000), q.LastPrice + 5 * (l + 1), static_cast<int16_t>(1 + rng() % 20)};
                }
                q.TotalBuy = rng() % 1'000'000;
                q.TotalSell = rng() % 1'000'000;
                q.Close = base - 50;
                q.Open = base - 20;
                q.High = base + 150;
                q.Low = base - 150;
            }
            const TBytes message = NSEMessage(kNSECMPolicy, 4, 7208, 1'200'000'000, NSEMBPBody(quotes));
            Messages.push_back(message);
            Compressed.push_back(CompressLZO1Z(message));
            blocks.push_back({message, true});
            if (blocks.size() == 4) {
                Packets.push_back(NSEPacket(blocks));
                blocks.clear();
            }
        }
        if (!blocks.empty())
            Packets.push_back(NSEPacket(blocks));
    }
    std::vector<TBytes> Messages;
    std::vector<TBytes> Compressed;
    std::vector<TBytes> Packets;
};

const TWorkload& Workload()
{
    static const TWorkload w;
    return w;
}

// A decoder and producer on a scratch volume with the tokens in their master.
struct TChain {
    TChain()
    {
        std::vector<TScripV3Record> records;
        for (int i = 0; i < kTokens; ++i)
            records.push_back(SimMasterRecord(500000 + i, kFirstToken + i, "SYM", "EQ"));
        WriteVolumeMaster("NSE", records);

        Parser = std::make_unique<TFormParserNSECM>();
        Producer = std::make_unique<TFormNseCM2Tick2>();
        Producer->Start();
        Parser->Latch = true;
        Parser->OnMBPRecord = [this](const TQuoteRecord& q) { Producer->HandleMBPRecord(q); };
        Parser->OnPacketEvent = [this](const std::string& e, const std::string& t) { Producer->HandlePacketEvent(e, t); };
        Producer->OnTick2Packet = [this](uint8_t, char, const std::string&, TMemoryStream& s, int32_t, uint8_t&) {
            Records += static_cast<int64_t>(s.Size() / sizeof(TTick2));
        };
    }
    TTestVolume Volume;
    std::unique_ptr<TFormParserNSECM> Parser;
    std::unique_ptr<TFormNseCM2Tick2> Producer;
    int64_t Records = 0;
};

void BM_NSECashChain(benchmark::State& state)
{
    const TWorkload& w = Workload();
    TChain chain;
    for (auto _ : state)
        for (const TBytes& p : w.Packets)
            chain.Parser->ProcessData("bench", 1, 46000.5, p.data(), static_cast<int32_t>(p.size()));
    benchmark::DoNotOptimize(chain.Records);
    const double quotes = static_cast<double>(state.iterations()) * kTokens;
    state.counters["quotes/s"] = benchmark::Counter(quotes, benchmark::Counter::kIsRate);
    state.counters["tick2/s"] = benchmark::Counter(static_cast<double>(chain.Records), benchmark::Counter::kIsRate);
    state.counters["tick2/quote"] = static_cast<double>(chain.Records) / quotes;
    if (chain.Parser->Stats.RejectBytes != 0 || chain.Parser->Stats.MsgNo == 0)
        state.SkipWithError("the decoder rejected the workload");
}

void BM_BareLZO1ZDecompression(benchmark::State& state)
{
    const TWorkload& w = Workload();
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

BENCHMARK(BM_NSECashChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLZO1ZDecompression)->Unit(benchmark::kMicrosecond);
