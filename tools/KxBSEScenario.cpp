#include "tools/KxBSEScenario.h"

#include <cmath>
#include <random>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr int32_t kPictureTypes[] = {1906, 2007, 2020};
constexpr size_t kPicturesPerMessage = 3;
constexpr char kUnits[] = {' ', 'L', 'C'};

TBSEScenarioMessage Message(int32_t type, int32_t value = 0)
{
    TBSEScenarioMessage m;
    m.Type = type;
    m.Value = value;
    return m;
}

} // namespace

TBytes TBSEScenarioMessage::Bytes() const
{
    switch (Type) {
    case 1901:
        return BSETouchlineMessage(Touchlines);
    case 1902:
        return BSENewsMessage(Text);
    case 1905:
    case 10901:
        return BSESessionMessage(Type, Value);
    case 1907:
    case 1911:
        return BSESensexMessage(Type, Value);
    case 1908:
        return BSETimeMessage(Value / 100, Value % 100);
    case 2011:
        return BSEIndexMessage(Type, Indexes);
    case 4444:
        return BSEVarMessage(Vars);
    default:
        return BSEPictureMessage(Type, Pictures);
    }
}

TBSEScenario::TBSEScenario(const TSimConfig& config) : FConfig(config)
{
    if (FConfig.Day == 0)
        FConfig.Day = std::floor(CurrentClock().Now());
    std::mt19937 rng(FConfig.Seed);
    const auto jitter = [&rng](int range) { return static_cast<int32_t>(rng() % (2 * range + 1)) - range; };
    const auto add = [this](TBSEScenarioMessage m) { FMessages.push_back(std::move(m)); };

    add(Message(1905, 1));
    TBSEScenarioMessage news = Message(1902);
    news.Text = "Trading session begins";
    add(news);
    // The first sensex value since the start is only noted.
    add(Message(1907, 1'800'000));
    for (int round = 0; round < FConfig.Rounds; ++round) {
        TBSEScenarioMessage pictures = Message(kPictureTypes[round % 3]);
        for (int i = 0; i < FConfig.Tokens; ++i) {
            const int32_t base = 10000 + 250 * i;
            TSimBSEPicture p;
            p.Code = FConfig.FirstToken + i;
            p.LastPrice = base + jitter(50);
            p.Volume = 1000 * (round + 1) + i;
            p.LastQty = 1 + static_cast<int32_t>(rng() % 100);
            p.TradedValue = 12345 + round;
            p.Unit = kUnits[i % 3];
            p.Companion = round;
            p.AvgPrice = base;
            p.Close = base - 100;
            p.Open = base - 20;
            p.High = base + 60;
            p.Low = base - 60;
            p.TotalBuy = 5000 + round * 10;
            p.TotalSell = 6000 + round * 10;
            p.Flag = 'A';
            p.Extra1 = base + 500;
            p.Extra2 = base - 500;
            for (int l = 0; l < 5; ++l)
                p.Levels[l] = {p.LastPrice - 5 * (l + 1), 100 * (l + 1) + static_cast<int32_t>(rng() % 50),
                               p.LastPrice + 5 * (l + 1), 120 * (l + 1) + static_cast<int32_t>(rng() % 50)};
            // Now and then a level too deep for the compact depth record.
            if (i == 0 && round % 7 == 3)
                p.Levels[0].BidQty = 70000;
            pictures.Pictures.push_back(p);
            if (pictures.Pictures.size() == kPicturesPerMessage) {
                add(pictures);
                pictures.Pictures.clear();
            }
        }
        if (!pictures.Pictures.empty())
            add(pictures);
        if (round % 2 == 0) {
            TBSEScenarioMessage touchlines = Message(1901);
            for (int i = 0; i < std::min(2, FConfig.Tokens); ++i) {
                const int32_t last = 10000 + 250 * i + round;
                touchlines.Touchlines.push_back({FConfig.FirstToken + i, last - 5, round % 4 == 0 && i == 1 ? 70000 : 300,
                                                 last + 5, 400, last, static_cast<uint32_t>(round * 10 + i)});
            }
            add(touchlines);
        }
        add(Message(round % 2 == 0 ? 1907 : 1911, 1'800'000 + 100 * round + 7));
        if (round % 4 == 1) {
            TBSEScenarioMessage index = Message(2011);
            for (int k = 0; k < 3; ++k)
                index.Indexes.push_back({kIndexCodes[k], 1'810'000 + 100 * k, 1'790'000, 1'795'000, 1'799'000,
                                         1'800'000 + 100 * round + k});
            add(index);
        }
        if (round == 2) {
            TBSEScenarioMessage var = Message(4444);
            var.Vars = {{FConfig.FirstToken, 1250, 1875}, {FConfig.FirstToken + 1, 990, 1500}};
            add(var);
            add(Message(1908, 915));
        }
    }
    add(Message(10901, 2));

    const TDateTime first = FConfig.Day + EncodeTime(9, 15, 0, 0);
    size_t next = 0;
    for (int packet = 0; next < FMessages.size(); ++packet) {
        TSimPacket p;
        p.ReceiveTime = first + packet * FConfig.PacketIntervalMs / 86'400'000.0;
        std::vector<TBytes> parts;
        for (size_t i = 0; i < static_cast<size_t>(1 + packet % 3) && next < FMessages.size(); ++i, ++next) {
            p.Messages.push_back(next);
            parts.push_back(FMessages[next].Bytes());
        }
        p.Bytes = Joined(parts);
        FPackets.push_back(std::move(p));
    }
}

int32_t TBSEScenario::ScripOf(int32_t code) const
{
    const int32_t i = code - FConfig.FirstToken;
    return i >= 0 && i < Listed() ? FConfig.FirstScripNo + i : 0;
}

std::vector<TSimMaster> TBSEScenario::Masters() const
{
    // The producer reads all five; the last listed code lies in the second map.
    std::vector<TSimMaster> masters{{"BSE", {}}, {"BFO", {}}, {"BOP", {}}, {"BCF", {}}, {"BCO", {}}};
    for (int i = 0; i < Listed(); ++i) {
        const bool second = i == Listed() - 1 && i >= 2;
        masters[second ? 1 : 0].Records.push_back(
            SimMasterRecord(FConfig.FirstScripNo + i, FConfig.FirstToken + i, Format("BSE%03d", i), "A"));
    }
    return masters;
}
