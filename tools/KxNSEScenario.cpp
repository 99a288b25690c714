#include "tools/KxNSEScenario.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "feeds/KxNSEFamily.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDump.h"
#include "foundation/KxUtilsFormat.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr uint8_t kCashMarketType = 4;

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

TBytes TNSEScenarioMessage::Body() const
{
    switch (TransCode) {
    case 7208:
        return NSEMBPBody(Quotes);
    case 7207:
        return NSEIndexBody(Indexes);
    case 6501:
        return NSEJournalBody(Action, Text);
    default:
        return NSEStatusBody(MarketKind, Text);
    }
}

TNSEScenario::TNSEScenario(const TNSEScenarioConfig& config) : FConfig(config)
{
    if (FConfig.Day == 0)
        FConfig.Day = std::floor(CurrentClock().Now());
    const TDateTime day = FConfig.Day;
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
            const int32_t base = 10000 + 250 * i;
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
            mbp.Quotes.push_back(q);
            if (mbp.Quotes.size() == 2) {
                AddMessage(mbp);
                mbp.Quotes.clear();
            }
        }
        if (!mbp.Quotes.empty())
            AddMessage(mbp);
        if (round % 5 == 0) {
            const int32_t move = 100 * round;
            TNSEScenarioMessage index = Message(7207, time);
            index.Indexes = {{"S&P CNX NIFTY", 1500000 + move, 1510000, 1490000, 1495000, 1492000, 1600000, 1100000, 123456},
                             {"BANK NIFTY", 3500000 + move, 3600000, 0, 3450000, 3400000, 3900000, 2500000, 654321},
                             {kUnlistedIndex, 500000, 510000, 490000, 495000, 492000, 600000, 400000, 1}};
            AddMessage(index);
        }
    }
    AddMessage(Message(6521, At(day, 15, 30, 0), "Normal market has closed"));
    CutPackets();
}

void TNSEScenario::CutPackets()
{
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
            blocks.push_back({NSEMessage(kNSECMPolicy, kCashMarketType, m.TransCode, m.LogTime, m.Body()),
                              next % 3 != 0});
        }
        p.Bytes = NSEPacket(blocks);
        FPackets.push_back(std::move(p));
    }
}

int32_t TNSEScenario::ScripOf(int32_t token) const
{
    const int32_t i = token - FConfig.FirstToken;
    if (i < 0 || i >= FConfig.Tokens - FConfig.UnlistedTokens)
        return 0;
    return FConfig.FirstScripNo + i;
}

std::vector<TScripV3Record> TNSEScenario::MasterRecords() const
{
    std::vector<TScripV3Record> records;
    for (int i = 0; i < FConfig.Tokens - FConfig.UnlistedTokens; ++i)
        records.push_back(SimMasterRecord(FConfig.FirstScripNo + i, FConfig.FirstToken + i, Format("SIM%03d", i), "EQ"));
    return records;
}

TBytes NSEQuotePacket(const std::vector<TSimQuote>& quotes, TDateTime logTime)
{
    return NSEPacket({{NSEMessage(kNSECMPolicy, kCashMarketType, 7208, NSELogTime(logTime), NSEMBPBody(quotes)),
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
