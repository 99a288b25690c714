#include "feeds/nse/KxParserNSEFOBase.h"

#include "feeds/nse/KxNSEFields.h"
#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"

const TNSEFORules kNSEFORules{{6541, 7732, 7733}, true};
const TNSEFORules kNSECurFutRules{{7207, 7213, 7214, 7215, 7216}, false};

namespace {

constexpr int kMBPSize = 214;
constexpr int kMarketWatchSize = 86;
constexpr int kTickerSize = 26;
constexpr int kOISize = 8;
constexpr int kBhavCopySize = 74;
constexpr int kSpreadSize = 164;
// "Show" clears the memo once it lists more codes than this.
constexpr size_t kListedCodes = 10;

} // namespace

TParserNSEFOBase::TParserNSEFOBase(const TNSEFamilyPolicy& policy, const TNSEFORules& rules, const std::string& name,
                                   const std::string& caption, const std::string& bhavCopyFolder)
    : TParserNSEBase(policy, name, caption), BhavCopyFolder(bhavCopyFolder), FRules(rules)
{
    CheckOrMakeFullPath(BhavCopyFolder);
}

bool TParserNSEFOBase::Ignored(int16_t transCode) const
{
    for (const int16_t code : FRules.Ignored)
        if (code != 0 && code == transCode)
            return true;
    return false;
}

void TParserNSEFOBase::ListCode(int16_t transCode)
{
    if (MemoLogs.Lines().size() > kListedCodes)
        MemoLogs.Clear1Click();
    MemoLogs.AddLine(Format("%d", transCode));
}

void TParserNSEFOBase::DispatchMessage(const TNSEMessageHeader& header, const uint8_t* body, int32_t bodyLength,
                                       TDateTime receiveTime)
{
    const int16_t code = header.TransCode;
    if (FRules.ShowListsCodes && CheckBoxShow && code != 7208)
        ListCode(code);
    if (Ignored(code))
        return;
    switch (code) {
    case 1833:
        if (BhavCopyOn())
            BhavCopyLines(code, body, bodyLength);
        break;
    case 6501:
        Journal(body, bodyLength, receiveTime);
        break;
    case 6511:
    case 6521:
    case 6522:
    case 6531:
    case 6571:
        MarketStatus(code, body, bodyLength);
        break;
    case 7130:
        OpenInterest(body, bodyLength);
        break;
    case 7201:
        if (CheckBoxParseRR)
            MarketWatch(code, body, bodyLength);
        break;
    case 7202:
        if (CheckBoxParseTicker)
            Ticker(code, body, bodyLength);
        break;
    case 7208:
        if (CheckBoxParseMBP)
            MarketByPrice(code, body, bodyLength);
        break;
    case 7210: // read and dropped
        break;
    case 7211:
        Spread(code, body, bodyLength);
        break;
    default:
        LogUnknownTransCode(header, bodyLength);
        break;
    }
}

void TParserNSEFOBase::MarketByPrice(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    const int count = RecordCount(transCode, body, bodyLength, {0, false, kMaxMBPRecords, kMBPSize});
    for (int i = 0; i < count; ++i)
        RaiseQuote(body + 2 + i * kMBPSize);
}

void TParserNSEFOBase::OpenInterest(const uint8_t* body, int32_t bodyLength)
{
    if (bodyLength > kMaxOIRecords * kOISize)
        return;
    const TDateTime time = ExchangeTime();
    for (int32_t at = 0; at + kOISize <= bodyLength; at += kOISize) {
        const int32_t token = LoadBELongInt(body + at);
        const int32_t oi = LoadBELongInt(body + at + 4);
        PostField(token, "OI", oi, 'I', time);
        if (OnOIRecord)
            OnOIRecord(token, oi, time);
    }
}

void TParserNSEFOBase::MarketWatch(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    const int count = RecordCount(transCode, body, bodyLength, {0, false, kMaxMarketWatch, kMarketWatchSize});
    const TDateTime messageTime = ExchangeTime();
    const int levels = FiveBidOffers ? 3 : 1;
    const double d = Policy.PostPriceDivisor;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 2 + i * kMarketWatchSize;
        const int32_t token = LoadBELongInt(p);
        const int32_t oi = LoadBELongInt(p + 82);
        for (int level = 0; level < levels; ++level) {
            const uint8_t* l = p + 6 + level * 26;
            const int32_t tradeTime = LoadBELongInt(l + 20);
            const TDateTime time = tradeTime > 0 ? ExchangeSecondsToDateTime(tradeTime) : messageTime;
            PostBestPrices(token, level + 1, l, d, time);
            if (level == 0)
                PostField(token, "LR", LoadBELongInt(l + 16) / d, 'R', time);
            PostField(token, "OI", oi, 'R', time);
            if (OnOIRecord)
                OnOIRecord(token, oi, time);
        }
    }
}

void TParserNSEFOBase::Ticker(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    const int count = RecordCount(transCode, body, bodyLength, {0, false, kMaxTicker, kTickerSize});
    const TDateTime time = ExchangeTime();
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 2 + i * kTickerSize;
        const int32_t token = LoadBELongInt(p);
        const int32_t oi = LoadBELongInt(p + 14);
        const int32_t high = LoadBELongInt(p + 18);
        const int32_t low = LoadBELongInt(p + 22);
        PostField(token, "FP", LoadBELongInt(p + 6), 'T', time);
        PostField(token, "FQ", LoadBELongInt(p + 10), 'T', time);
        PostField(token, "OI", oi, 'T', time);
        PostField(token, "OH", high, 'T', time);
        PostField(token, "OL", low, 'T', time);
        RaiseTicker(token, oi, time, high, low);
    }
}

void TParserNSEFOBase::Spread(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    if (bodyLength < kSpreadSize) {
        LogLine(Format("%d", transCode), Format("Short body %d for %d records", bodyLength, 1));
        return;
    }
    TSpreadRecord record;
    ReadSpreadRecord(body, record);
    if (OnSpreadRecord)
        OnSpreadRecord(record);
}

void TParserNSEFOBase::Journal(const uint8_t* body, int32_t bodyLength, TDateTime receiveTime)
{
    const TFixedRead<279> r(body, bodyLength);
    NewsLine(r.Text(7, 3), r.Text(40, 239));
    if (TakeFirstJournal())
        StartBhavCopy(receiveTime);
}

void TParserNSEFOBase::MarketStatus(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    const TFixedRead<279> r(body, bodyLength);
    NewsLine("Status", r.Text(40, 239));
    struct TStatusPost {
        int Kind;
        int16_t TransCode;
        const char* Topic;
    };
    static constexpr TStatusPost kPosts[] = {
        {0, 6511, "normal.open."},     {0, 6521, "normal.close."},          {0, 6522, "normal.postclose."},
        {0, 6531, "normal.preopen."},  {0, 6571, "normal.preopenClose."},   {3, 6511, "auction.open."},
        {3, 6521, "auction.close."},
    };
    const int kind = r.SmallInt(34);
    for (const auto& post : kPosts)
        if (post.Kind == kind && post.TransCode == transCode)
            PostStatus((std::string(Policy.StatusTopic) + post.Topic).c_str(), 1);
}

void TParserNSEFOBase::BhavCopyLines(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    const int count = RecordCount(transCode, body, bodyLength, {2, false, kMaxBhavCopy, kBhavCopySize});
    std::array<char, 6> instrument{};
    std::array<char, 10> symbol{};
    std::array<char, 2> optionType{};
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = body + 4 + i * kBhavCopySize;
        const auto i32 = [p](int offset) { return LoadBELongInt(p + offset); };
        const TFOBhavCopyRecord r{UpperTrimmed(p, instrument),
                                  UpperTrimmed(p + 6, symbol),
                                  UpperTrimmed(p + 24, optionType),
                                  ExchangeSecondsToDateTime(i32(16)),
                                  i32(20),
                                  i32(30),
                                  i32(34),
                                  i32(38),
                                  i32(42),
                                  i32(46),
                                  LoadBEDouble(p + 50),
                                  i32(58),
                                  i32(62),
                                  i32(66)};
        BhavCopyLine(r);
    }
}
