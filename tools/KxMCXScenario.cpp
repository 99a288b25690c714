#include "tools/KxMCXScenario.h"

#include <cmath>
#include <random>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr size_t kQuotesPerBlock = 3;

} // namespace

TBytes TMCXScenarioBlock::Bytes() const
{
    TBytes messages;
    for (const TSimMCXQuote& q : Quotes) {
        const TBytes m = MCXQuoteMessage(q);
        messages.insert(messages.end(), m.begin(), m.end());
    }
    if (Trailer) {
        const TBytes m = MCXMessage(TMCXScenario::kOtherCode, TBytes(40, 7));
        messages.insert(messages.end(), m.begin(), m.end());
    }
    return MCXBlock(messages, Raw);
}

TMCXScenario::TMCXScenario(const TSimConfig& config) : FConfig(config)
{
    if (FConfig.Day == 0)
        FConfig.Day = std::floor(CurrentClock().Now());
    std::mt19937 rng(FConfig.Seed);
    const auto jitter = [&rng](int range) { return static_cast<int32_t>(rng() % (2 * range + 1)) - range; };
    // MCX-SX prices are in ten-thousandths.
    const int32_t unit = SimFeedInfo(FConfig.Feed).PriceUnit;
    // The rounds start two seconds before 09:55:00: the MCX index has values from before then.
    const TDateTime start = FConfig.Day + EncodeTime(9, 54, 58, 0);

    TMCXScenarioBlock block;
    const auto close = [&] {
        block.Raw = FBlocks.size() % 2 == 1;
        block.Trailer = FBlocks.size() % 4 == 3;
        FBlocks.push_back(block);
        block.Quotes.clear();
    };
    for (int round = 0; round < FConfig.Rounds; ++round) {
        const int32_t tradeTime = MCXTradeTime(start + round / 86400.0);
        for (int i = 0; i < FConfig.Tokens; ++i) {
            const int32_t base = 10000 + 250 * i;
            TSimMCXQuote q;
            q.Token = FConfig.FirstToken + i;
            q.Instrument = IsMCX() && i == 0 ? 'I' : 'F';
            q.Volume = 1000 * (round + 1) + i;
            q.LastPrice = (base + jitter(50)) * unit;
            q.LastQty = 1 + static_cast<int32_t>(rng() % 100);
            // One quote without a trade time takes its receive time.
            q.LastTradeTime = round == 0 && i == 1 ? 0 : tradeTime;
            q.AvgPrice = base * unit;
            for (int l = 0; l < 5; ++l) {
                q.Buy[l] = {100 * (l + 1) + static_cast<int32_t>(rng() % 50), q.LastPrice - 5 * (l + 1) * unit};
                q.Sell[l] = {120 * (l + 1) + static_cast<int32_t>(rng() % 50), q.LastPrice + 5 * (l + 1) * unit};
            }
            // A level deep enough for the pair form once the quantity factor applies.
            if (i == 2 && round % 3 == 1)
                q.Buy[0].Qty = 30000;
            q.TotalBuy = 5000.4 + round * 10;
            q.TotalSell = 6000.6 + round * 10;
            q.Close = (base - 100) * unit;
            q.Open = (base - 20) * unit;
            q.High = (base + 60) * unit;
            q.Low = (base - 60) * unit;
            q.OpenInterest = round == 0 && i == 2 ? 0 : 1000 * (round + 1) + i;
            q.Companion = round;
            q.TradedValue = 123456789.0 + round;
            block.Quotes.push_back(q);
            if (block.Quotes.size() == kQuotesPerBlock)
                close();
        }
    }
    if (!block.Quotes.empty())
        close();

    const TDateTime first = start;
    size_t next = 0;
    for (int packet = 0; next < FBlocks.size(); ++packet) {
        TSimPacket p;
        p.ReceiveTime = first + packet * FConfig.PacketIntervalMs / 86'400'000.0;
        for (size_t i = 0; i < static_cast<size_t>(1 + packet % 3) && next < FBlocks.size(); ++i, ++next) {
            p.Messages.push_back(next);
            const TBytes b = FBlocks[next].Bytes();
            p.Bytes.insert(p.Bytes.end(), b.begin(), b.end());
        }
        FPackets.push_back(std::move(p));
    }
}

int32_t TMCXScenario::ScripOf(int32_t token) const
{
    const int32_t i = token - FConfig.FirstToken;
    return i >= 0 && i < Listed() ? FConfig.FirstScripNo + i : 0;
}

int32_t TMCXScenario::QtyFactorOf(int32_t token) const
{
    return IsMCX() ? 1 + (token - FConfig.FirstToken) % 3 : 1;
}

std::vector<TSimMaster> TMCXScenario::Masters() const
{
    const TSimFeedInfo& feed = Feed();
    std::vector<TSimMaster> masters{{feed.Segments[0], {}}};
    if (feed.Segments[1])
        masters.push_back({feed.Segments[1], {}});
    for (int i = 0; i < Listed(); ++i) {
        const int32_t token = FConfig.FirstToken + i;
        const bool second = feed.Segments[1] && i == Listed() - 1 && i >= 4;
        masters[second ? 1 : 0].Records.push_back(SimMasterRecord(FConfig.FirstScripNo + i, token, Format("MCX%03d", i),
                                                                  "FUTCOM", 2, 0, QtyFactorOf(token)));
    }
    return masters;
}
