// Writing and cutting broadcast-like message packets, beside memcpy and bare liblzo2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <lzo/lzo1x.h>
#include <random>
#include <string>
#include <vector>

#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsLZO.h"

namespace {

// Each packet body holds 1,000 TTick2 records, so a raw body is 1,000 * sizeof(TTick2) bytes.
constexpr int kTicksPerPacket = 1000;
// Stream frames this many packets, and Parse checks that exactly iterations * 32 non-empty packets
// arrived.
constexpr int kPacketsPerStream = 32;

// 1,000 Tick2 records of a trading minute: trades and depth levels over 200 scrips.
std::vector<TTick2> BroadcastTicks(unsigned seed)
{
    // A fixed seed gives the same ticks on every call, so Body(i) and PackedBody(i) are repeatable
    // across benchmarks.
    std::mt19937 rng(seed);
    std::vector<TTick2> ticks(kTicksPerPacket);
    for (int i = 0; i < kTicksPerPacket; ++i) {
        TTick2& t = ticks[static_cast<size_t>(i)];
        InitTick2(t, 'N');
        // Time advances by one every 50 records: i = 0..49 gives 880000000, and i = 999 gives
        // 880000019.
        t.Time = 880'000'000 + i / 50;
        t.ScripNo = 1000 + static_cast<int32_t>(rng() % 200);
        // Every third record (i = 0, 3, 6, …) is a trade, which makes 334 trades in 1,000; the
        // rest are depth levels with Kind '1' to '5'.
        if (i % 3 == 0) {
            t.Kind = 'T';
            Tick2Set<float>(t, T2::TPrice, 100.0f + static_cast<float>(rng() % 1000) / 20.0f);
            Tick2Set<int32_t>(t, T2::TLastQty, static_cast<int32_t>(rng() % 500));
            Tick2Set<uint32_t>(t, T2::TTotalQty, 100'000 + rng() % 10'000);
            t.Flag = 'T';
        } else {
            t.Kind = static_cast<char>('1' + rng() % 5);
            Tick2Set<float>(t, T2::LBidPrice, 100.0f + static_cast<float>(rng() % 1000) / 20.0f);
            Tick2Set<float>(t, T2::LOfferPrice, 100.05f + static_cast<float>(rng() % 1000) / 20.0f);
            Tick2Set<uint16_t>(t, T2::LBidQty, static_cast<uint16_t>(rng() % 5000));
            Tick2Set<uint16_t>(t, T2::LOfferQty, static_cast<uint16_t>(rng() % 5000));
        }
    }
    return ticks;
}

std::string Body(unsigned seed)
{
    const auto ticks = BroadcastTicks(seed);
    // The body is the TTick2 array's memory taken byte for byte, padding included.
    return std::string(reinterpret_cast<const char*>(ticks.data()), ticks.size() * sizeof(TTick2));
}

std::string PackedBody(unsigned seed)
{
    const std::string raw = Body(seed);
    TMemoryStream packed;
    // The packed bytes come back as a copy of the stream's view, so the returned string outlives
    // the stream.
    LzoPack1X(raw.data(), raw.size(), packed);
    return std::string(packed.View());
}

// A stream of framed packets as a client link carries them.
std::string Stream(bool lzo)
{
    TMsgPacket writer;
    TMemoryStream s;
    std::string out;
    for (int i = 0; i < kPacketsPerStream; ++i) {
        // Seeding with i makes the 32 bodies differ, and lzo picks both the body and the packet
        // type, 'L' or 'R'.
        const std::string body = lzo ? PackedBody(static_cast<unsigned>(i)) : Body(static_cast<unsigned>(i));
        writer.WritePacket(lzo ? 'L' : 'R', "bcast.ticks.r." + std::to_string(20001 + i), body.data(),
                           static_cast<int32_t>(body.size()), s, 20001 + i);
        // The bytes are appended right after each write, before the next WritePacket call reuses
        // s.
        out.append(s.View());
    }
    return out;
}

void Report(benchmark::State& state, int64_t bytes, int64_t packets)
{
    state.SetBytesProcessed(bytes);
    // kIsRate divides the packet count by the run's time, which gives packets per second.
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state)
{
    const std::string stream = Stream(false);
    // range(0) is the feed size in bytes (1024 to 65536), and std::min shortens the last chunk.
    const size_t chunk = static_cast<size_t>(state.range(0));
    // The bytes land in a place of their own, as the parser's bodies do.
    std::vector<char> dst(stream.size());
    for (auto _ : state) {
        for (size_t pos = 0; pos < stream.size(); pos += chunk) {
            const size_t n = std::min(chunk, stream.size() - pos);
            std::memcpy(dst.data() + pos, stream.data() + pos, n);
            // ClobberMemory keeps each copy from being optimized away.
            benchmark::ClobberMemory();
        }
    }
    Report(state, state.iterations() * static_cast<int64_t>(stream.size()), state.iterations() * kPacketsPerStream);
}

void Parse(benchmark::State& state, bool lzo)
{
    const std::string stream = Stream(lzo);
    const size_t chunk = static_cast<size_t>(state.range(0));
    TProcessorPacket parser;
    parser.Init();
    // With Decompress following lzo, the 'L' bodies are unpacked before OnPacket sees them.
    parser.Decompress = lzo;
    int64_t delivered = 0;
    parser.OnPacket = [&](int32_t, const std::string&, char, int32_t size, int32_t, TMemoryStream&) {
        // Only packets with a body count, since a true comparison adds 1.
        delivered += size > 0;
    };
    for (auto _ : state) {
        for (size_t pos = 0; pos < stream.size(); pos += chunk) {
            const size_t n = std::min(chunk, stream.size() - pos);
            // Chunk edges fall anywhere in a packet, so the parser must carry partial frames
            // between Feed calls.
            parser.Feed(stream.data() + pos, static_cast<int32_t>(n));
        }
    }
    // A mismatch means some packet in some iteration was not delivered whole, and the run is
    // marked as failed.
    if (delivered != state.iterations() * kPacketsPerStream)
        state.SkipWithError("packets lost");
    // The packet rate uses the delivered count rather than the expected one.
    Report(state, state.iterations() * static_cast<int64_t>(stream.size()), delivered);
}

void BM_ParseRaw(benchmark::State& state) { Parse(state, false); }
void BM_ParseLzo(benchmark::State& state) { Parse(state, true); }

// The unpacking alone, for the parser's LZO figures.
void BM_BareLzoUnpack(benchmark::State& state)
{
    std::vector<std::string> bodies;
    int64_t bytes = 0;
    for (int i = 0; i < kPacketsPerStream; ++i) {
        bodies.push_back(PackedBody(static_cast<unsigned>(i)));
        bytes += static_cast<int64_t>(bodies.back().size());
    }
    // lzo_init must run before any lzo1x call.
    lzo_init();
    // The output has room for twice a raw body, more than any unpacked body needs.
    std::vector<unsigned char> out(kTicksPerPacket * sizeof(TTick2) * 2);
    for (auto _ : state) {
        for (const std::string& packed : bodies) {
            // len is reset to the capacity each time, because the call writes the unpacked length
            // into it.
            lzo_uint len = out.size();
            lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(), out.data(),
                                  &len, nullptr);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // The bytes counted here are packed sizes, whereas the parse figures count stream bytes.
    Report(state, state.iterations() * bytes, state.iterations() * kPacketsPerStream);
}

void BM_WritePacketRaw(benchmark::State& state)
{
    const std::string body = Body(1);
    TMsgPacket writer;
    TMemoryStream s;
    for (auto _ : state) {
        // The same 'R' packet, id 1, is written into s on every iteration.
        writer.WritePacket('R', "bcast.ticks.r.20001", body.data(), static_cast<int32_t>(body.size()), s, 1);
        benchmark::DoNotOptimize(s.Memory());
    }
    Report(state, state.iterations() * static_cast<int64_t>(body.size()), state.iterations());
}

void BM_PackBody(benchmark::State& state)
{
    const std::string body = Body(1);
    TMemoryStream src, dst;
    src.Assign(body.data(), body.size());
    bool compressed = false;
    std::string status;
    for (auto _ : state) {
        // compressed and status are set by each call; only the last call's flag is checked after
        // the loop.
        LZOCompressStream(src, dst, compressed, status);
        benchmark::DoNotOptimize(dst.Memory());
    }
    if (!compressed)
        state.SkipWithError("not compressed");
    Report(state, state.iterations() * static_cast<int64_t>(body.size()), state.iterations());
}

void BM_BareLzo1x1(benchmark::State& state)
{
    const std::string body = Body(1);
    lzo_init();
    // LzoWorstCase sizes the output so that even incompressible input fits.
    std::vector<unsigned char> out(LzoWorstCase(body.size()));
    // lzo1x_1_compress needs LZO1X_1_MEM_COMPRESS bytes of work memory.
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    for (auto _ : state) {
        lzo_uint len = 0;
        lzo1x_1_compress(reinterpret_cast<const unsigned char*>(body.data()), body.size(), out.data(), &len,
                         work.data());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, state.iterations() * static_cast<int64_t>(body.size()), state.iterations());
}

} // namespace

// Each Arg is the chunk size in bytes that is copied or fed per step.
BENCHMARK(BM_Memcpy)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536);
BENCHMARK(BM_ParseRaw)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536);
BENCHMARK(BM_ParseLzo)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536);
BENCHMARK(BM_BareLzoUnpack);
BENCHMARK(BM_WritePacketRaw);
BENCHMARK(BM_PackBody);
BENCHMARK(BM_BareLzo1x1);
