#include "tools/KxNSEScenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "feeds/nse/KxNSEFOStructuresConversions.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDump.h"
#include "foundation/KxUtilsFormat.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr TSimFeedInfo kFeeds[] = {
    {TSimFeed::Cash, "cash", &kNSECMPolicy, &kCashMBPLayout, 1, {"NSE", nullptr}, nullptr, false, "file.nse"},
    {TSimFeed::FO, "fo", &kNSEFOPolicy, &kFOMBPLayout, 1, {"NFO", "NOP"}, "VyNFOCNF.dat", true, "file.nfo"},
    {TSimFeed::CurFut, "cf", &kNSECurFutPolicy, &kFOMBPLayout, 100'000, {"NCF", "NCO"}, "VyNCFCNF.dat", true,
     "file.ncf"},
    {TSimFeed::NCX, "ncx", &kNCXPolicy, &kCashMBPLayout, 1, {"NCX", nullptr}, nullptr, true, "file.ncx"},
};

// Records a message of the derivatives feeds holds at the most.
constexpr size_t kOIPerMessage = 79;
constexpr size_t kTickersPerMessage = 17;

TDateTime At(TDateTime day, int hour, int minute, int second)
{
    return day + EncodeTime(hour, minute, second, 0);
}

TNSEScenarioMessage Message(int16_t transCode, TDateTime logTime, std::string text = {})
{
    TNSEScenarioMessage m;
    m.TransCode = transCode;
    m.LogTime = NSELogTime(logTime);
    m.Text = std::move(text);
    return m;
}

} // namespace

const TSimFeedInfo& SimFeedInfo(TSimFeed feed) { return kFeeds[static_cast<size_t>(feed)]; }

bool SimFeedByName(std::string_view name, TSimFeed& feed)
{
    for (const TSimFeedInfo& f : kFeeds)
        if (name == f.Name) {
            feed = f.Feed;
            return true;
        }
    return false;
}

TBytes TNSEScenarioMessage::Body(const TSimFeedInfo& feed) const
{
    switch (TransCode) {
    case 7208:
        return NSEMBPBody(Quotes, *feed.Layout);
    case 7207:
        return NSEIndexBody(Indexes);
    case 7130:
        return NSEOIBody(OpenInterest, feed.Feed == TSimFeed::NCX);
    case 7202:
        return NSETickerBody(Tickers);
    case 7211:
        return NSESpreadBody(Spread);
    case 6501:
        return NSEJournalBody(*feed.Policy, Action, Text);
    default:
        return NSEStatusBody(*feed.Policy, MarketKind, Text);
    }
}

TNSEScenario::TNSEScenario(const TNSEScenarioConfig& config) : FConfig(config)
{
    if (FConfig.Day == 0)
        FConfig.Day = std::floor(CurrentClock().Now());
    const TDateTime day = FConfig.Day;
    const int32_t unit = Feed().PriceUnit;
    std::mt19937 rng(FConfig.Seed);
    const auto jitter = [&rng](int range) { return static_cast<int32_t>(rng() % (2 * range + 1)) - range; };

    AddMessage(Message(6531, At(day, 9, 0, 0), "Preopen session has started"));
    TNSEScenarioMessage journal = Message(6501, At(day, 9, 0, 5), "Normal market will open at 09:15");
    journal.Action = "SYS";
    AddMessage(journal);
    AddMessage(Message(6511, At(day, 9, 15, 0), "Normal market has opened"));

    for (int round = 0; round < FConfig.Rounds; ++round) {
        const TDateTime time = At(day, 9, 15, 1) + round / 86400.0;
        const int32_t logTime = NSELogTime(time);
        TNSEScenarioMessage mbp = Message(7208, time);
        for (int i = 0; i < FConfig.Tokens; ++i) {
            const int32_t base = BasePrice(i);
            TSimQuote q;
            q.Token = FConfig.FirstToken + i;
            q.LastPrice = base + jitter(50);
            q.Volume = 1000 * (round + 1) + i;
            q.LastQty = 1 + static_cast<int32_t>(rng() % 100);
            q.LastTradeTime = logTime;
            q.AvgPrice = base;
            for (int l = 0; l < 5; ++l) {
                q.Bids[l] = {100 * (l + 1) + static_cast<int32_t>(rng() % 50), q.LastPrice - 5 * (l + 1),
                             static_cast<int16_t>(l + 1)};
                q.Offers[l] = {120 * (l + 1) + static_cast<int32_t>(rng() % 50), q.LastPrice + 5 * (l + 1),
                               static_cast<int16_t>(l + 2)};
            }
            // Now and then a level too deep for the compact depth record.
            if (i == 0 && round % 7 == 3)
                q.Bids[0].Qty = 70000;
            q.TotalBuy = 5000 + round * 10;
            q.TotalSell = 6000 + round * 10;
            q.Close = base - 100;
            q.Open = base - 20;
            q.High = base + 60;
            q.Low = base - 60;
            // Prices in the feed's own unit.
            for (int32_t* price : {&q.LastPrice, &q.AvgPrice, &q.Close, &q.Open, &q.High, &q.Low})
                *price *= unit;
            for (int l = 0; l < 5; ++l) {
                q.Bids[l].Price *= unit;
                q.Offers[l].Price *= unit;
            }
            mbp.Quotes.push_back(q);
            if (mbp.Quotes.size() == 2) {
                AddMessage(mbp);
                mbp.Quotes.clear();
            }
        }
        if (!mbp.Quotes.empty())
            AddMessage(mbp);
        if (FConfig.Feed == TSimFeed::Cash && round % 5 == 0) {
            const int32_t move = 100 * round;
            TNSEScenarioMessage index = Message(7207, time);
            index.Indexes = {{"S&P CNX NIFTY", 1500000 + move, 1510000, 1490000, 1495000, 1492000, 1600000, 1100000, 123456},
                             {"BANK NIFTY", 3500000 + move, 3600000, 0, 3450000, 3400000, 3900000, 2500000, 654321},
                             {kUnlistedIndex, 500000, 510000, 490000, 495000, 492000, 600000, 400000, 1}};
            AddMessage(index);
        }
        AddDerivatives(round, time);
    }
    AddMessage(Message(6521, At(day, 15, 30, 0), "Normal market has closed"));
    CutPackets();
}

void TNSEScenario::AddDerivatives(int round, TDateTime time)
{
    const int32_t unit = Feed().PriceUnit;
    // Open interest of every token: the first round's second token has none yet.
    if (Feed().OpenInterest && round % 3 == 0) {
        TNSEScenarioMessage oi = Message(7130, time);
        for (int i = 0; i < FConfig.Tokens; ++i) {
            oi.OpenInterest.push_back({FConfig.FirstToken + i, round == 0 && i == 1 ? 0 : 1000 * (round + 1) + i});
            if (oi.OpenInterest.size() == kOIPerMessage || i + 1 == FConfig.Tokens) {
                AddMessage(oi);
                oi.OpenInterest.clear();
            }
        }
    }
    if (!Feed().CNFFile)
        return;
    if (round % 5 == 2) {
        TNSEScenarioMessage ticker = Message(7202, time);
        for (int i = 0; i < FConfig.Tokens; ++i) {
            ticker.Tickers.push_back({FConfig.FirstToken + i, BasePrice(i) * unit, 10 + i, 2000 * (round + 1) + i,
                                      2100 * (round + 1) + i, 1900 * (round + 1) + i});
            if (ticker.Tickers.size() == kTickersPerMessage || i + 1 == FConfig.Tokens) {
                AddMessage(ticker);
                ticker.Tickers.clear();
            }
        }
    }
    // A spread of the current and next month now and then, traded every other time.
    if (HasSpreads() && round % 4 == 1) {
        TNSEScenarioMessage spread = Message(7211, time);
        TSimSpread& s = spread.Spread;
        s.Token1 = FConfig.FirstToken;
        s.Token2 = FConfig.FirstToken + 1;
        s.TradedVolume = round % 8 == 1 ? 50 * (round + 1) : 0;
        s.Buy = {100 + round, (10 + round) * unit, 2};
        s.Sell = {120 + round, (14 + round) * unit, 3};
        s.Open = 12 * unit;
        s.High = (15 + round) * unit;
        s.Low = -5 * unit;
        s.LastPrice = (12 + round) * unit;
        s.LastUpdateTime = NSELogTime(time);
        AddMessage(spread);
    }
}

void TNSEScenario::CutPackets()
{
    const TNSEFamilyPolicy& policy = *Feed().Policy;
    const uint8_t marketType = NSEMarketType(policy);
    const TDateTime first = At(FConfig.Day, 9, 15, 0);
    size_t next = 0;
    for (int packet = 0; next < FMessages.size(); ++packet) {
        TNSEScenarioPacket p;
        p.ReceiveTime = first + packet * FConfig.PacketIntervalMs / 86'400'000.0;
        std::vector<TNSEBlock> blocks;
        const size_t count = std::min<size_t>(1 + packet % 4, FMessages.size() - next);
        for (size_t i = 0; i < count; ++i, ++next) {
            const TNSEScenarioMessage& m = FMessages[next];
            p.Messages.push_back(next);
            blocks.push_back({NSEMessage(policy, marketType, m.TransCode, m.LogTime, m.Body(Feed())), next % 3 != 0});
        }
        p.Bytes = NSEPacket(policy, blocks);
        FPackets.push_back(std::move(p));
    }
}

int32_t TNSEScenario::BasePrice(int i) const
{
    // Currency rates lie close together; ten-millionths of them must fit 32 bits.
    return FConfig.Feed == TSimFeed::CurFut ? 8000 + 5 * (i % 100) : 10000 + 250 * i;
}

int32_t TNSEScenario::ScripOf(int32_t token) const
{
    const int32_t i = token - FConfig.FirstToken;
    if (i < 0 || i >= Listed())
        return 0;
    return FConfig.FirstScripNo + i;
}

int32_t TNSEScenario::SpreadScripOf(int32_t token1, int32_t token2) const
{
    if (!HasSpreads())
        return 0;
    const int32_t a = token1 - FConfig.FirstToken, b = token2 - FConfig.FirstToken;
    const int series = a == 0 && b == 1 ? 0 : a == 0 && b == 2 ? 1 : a == 1 && b == 2 ? 2 : -1;
    return series < 0 ? 0 : FConfig.FirstScripNo + kSpreadScripOffset + series;
}

std::vector<TNSEScenarioMaster> TNSEScenario::Masters() const
{
    const TSimFeedInfo& feed = Feed();
    std::vector<TNSEScenarioMaster> masters{{feed.Segments[0], {}}};
    if (feed.Segments[1])
        masters.push_back({feed.Segments[1], {}});
    const int32_t group = FConfig.FirstScripNo;
    for (int i = 0; i < Listed(); ++i) {
        // The first three tokens make the spread group; the last listed one lies in the
        // second master when the feed has one.
        const bool second = feed.Segments[1] && i == Listed() - 1 && i >= 3;
        masters[second ? 1 : 0].Records.push_back(SimMasterRecord(FConfig.FirstScripNo + i, FConfig.FirstToken + i,
                                                                  Format("SIM%03d", i), feed.CNFFile ? "FUTSTK" : "EQ",
                                                                  2, HasSpreads() && i < 3 ? group : 0,
                                                                  feed.CNFFile ? 1 + i % 3 : 1));
    }
    if (HasSpreads())
        for (int s = 0; s < 3; ++s)
            masters[0].Records.push_back(
                SimMasterRecord(FConfig.FirstScripNo + kSpreadScripOffset + s, 0, "SIM000", kSpreadSeries[s]));
    return masters;
}

std::vector<TScripV3Record> TNSEScenario::MasterRecords() const { return Masters().front().Records; }

std::vector<TCNFRecord> TNSEScenario::CNFRecords() const
{
    if (!HasSpreads())
        return {};
    const int32_t s = FConfig.FirstScripNo;
    return {{s, s, s + 1, s + 2}};
}

bool WriteScenarioMasters(const TNSEScenario& scenario, const std::string& folder)
{
    for (const TNSEScenarioMaster& m : scenario.Masters())
        if (!WriteMasterFile(MasterFileName(folder, m.Segment), m.Records))
            return false;
    const char* cnf = scenario.Feed().CNFFile;
    return !cnf || WriteCNFFile(folder + cnf, scenario.CNFRecords());
}

TBytes NSEQuotePacket(const std::vector<TSimQuote>& quotes, TDateTime logTime)
{
    return NSEPacket({{NSEMessage(kNSECMPolicy, NSEMarketType(kNSECMPolicy), 7208, NSELogTime(logTime), NSEMBPBody(quotes)),
                       false}});
}

bool WriteNSEDump(const std::string& fileName, const std::vector<TNSEScenarioPacket>& packets)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    for (const TNSEScenarioPacket& p : packets) {
        TDumpChunkHeader header;
        InitDumpChunkHeader(header);
        header.Time = p.ReceiveTime;
        header.DataLength = static_cast<uint16_t>(p.Bytes.size());
        if (std::fwrite(&header, sizeof header, 1, file.get()) != 1 ||
            std::fwrite(p.Bytes.data(), 1, p.Bytes.size(), file.get()) != p.Bytes.size())
            return false;
    }
    // What stayed in the stream's buffer is written by the close.
    return std::fclose(file.release()) == 0;
}
