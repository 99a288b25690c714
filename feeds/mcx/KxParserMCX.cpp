#include "feeds/mcx/KxParserMCX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "foundation/KxCounter.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

// 1970-01-01 00:00, from which the feeds count their trade times.
constexpr TDateTime kUnixEpoch = 25569.0;

// A value in hundredths as ten-thousandths (Currency), rounded; out of range saturates,
// NaN gives 0.
int64_t CurrencyOfHundredths(double hundredths)
{
    const double v = std::nearbyint(hundredths * 100.0);
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

} // namespace

int32_t MCXLengthField(const uint8_t* p)
{
    const auto* c = reinterpret_cast<const char*>(p);
    const std::string_view text = TrimView(FixedText(c, TParserMCX::kLengthChars));
    if (text.empty())
        return 0;
    int32_t n = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return 0;
        n = n * 10 + (ch - '0');
    }
    return n;
}

TParserMCX::TParserMCX(const TMCXFamilyPolicy& policy)
    : TFeedParser(policy.Name, TOwner::Application), Policy(policy), MemoLogs(policy.Caption),
      FArea(new uint8_t[kBlockArea])
{
    Caption = policy.Caption;
}

void TParserMCX::ProcessData(const std::string&, int32_t, TDateTime receiveTime, const uint8_t* data, int32_t length)
{
    length = CountDelivery(receiveTime, data, length);
    FQueue.Write(data, length);
    BlockLoop(receiveTime);
    ShowCounters();
}

void TParserMCX::BlockLoop(TDateTime receiveTime)
{
    for (int pass = 0; pass < kPassesPerDelivery; ++pass) {
        AddWrapping(Stats.PCount, 1);
        int32_t queued = 0;
        const uint8_t* p = FQueue.PeekPointer(queued);
        if (queued <= kLengthChars)
            break;
        const int32_t n = MCXLengthField(p);
        if (n < 1 || n > kMaxBlock) {
            LogLine("CheckHeader", Format("CompSize %d", n));
            Reject(queued);
            break;
        }
        if (queued < kLengthChars + n)
            break;
        // The compressed bytes are read where they lie in the queue.
        Block(p + kLengthChars, n, receiveTime);
        FQueue.Remove(kLengthChars + n);
        if (FQueue.DataLength() == 0)
            break;
    }
    // A block is never carried to the next delivery.
    if (const int32_t left = FQueue.DataLength(); left > 0) {
        LogLine("Removed", Format("%d", left));
        Reject(left);
    }
}

void TParserMCX::Reject(int32_t n)
{
    AddWrapping(Stats.RejectBytes, n);
    FQueue.Clear();
}

void TParserMCX::Block(const uint8_t* data, int32_t n, TDateTime receiveTime)
{
    int32_t written = 0;
    const int32_t code = FInflater.Decompress(data, n, FArea.get(), kBlockArea, written);
    if (code != 0) {
        MemoLogs.AddLine(FInflater.ErrorText(code));
        AddWrapping(Stats.RejectBytes, kLengthChars + n);
        return;
    }
    MessageLoop(FArea.get(), written, receiveTime);
}

void TParserMCX::MessageLoop(const uint8_t* p, int32_t n, TDateTime receiveTime)
{
    int32_t at = 0;
    while (n - at > kLengthChars) {
        const int32_t length = MCXLengthField(p + at);
        at += kLengthChars;
        // A message without its whole header has no code of its own to test.
        if (length < kMessageHeader || n - at < kMessageHeader) {
            Refused(0, length - kMessageHeader);
            return;
        }
        const int code = LoadLE<uint16_t>(p + at + 4);
        Stats.MsgName = code;
        at += kMessageHeader;
        const int32_t dataLength = length - kMessageHeader;
        if (n - at < dataLength || code != kMBPCode || dataLength > kMBPSize) {
            Refused(code, dataLength);
            return;
        }
        AddWrapping(Stats.MsgNo, 1);
        Stats.DataSize = dataLength;
        if (CheckBoxParseMBP) {
            if (dataLength == kMBPSize) {
                Convert(p + at, receiveTime);
            } else {
                // A short message's missing fields read 0, never an earlier message's.
                uint8_t whole[kMBPSize] = {};
                std::memcpy(whole, p + at, static_cast<size_t>(dataLength));
                Convert(whole, receiveTime);
            }
        }
        at += dataLength;
    }
}

void TParserMCX::Refused(int code, int32_t dataLength)
{
    MemoLogs.AddLine(Policy.RefusedLineWithCode ? Format("MsgCode %d Data %d ", code, dataLength)
                                                : Format("Data %d", dataLength));
}

void TParserMCX::Convert(const uint8_t* m, TDateTime receiveTime)
{
    const auto i32 = [m](int offset) { return LoadLE<int32_t>(m + offset); };
    const double divisor = Policy.PriceDivisor;
    const auto price = [&i32, divisor](int offset) { return static_cast<float>(i32(offset) / divisor); };
    TShortQuoteRecord& q = FQuote;
    q = TShortQuoteRecord{};
    q.Kind = 'M';
    q.Exch = 'M';
    q.Token = i32(1);
    const int32_t tradeTime = i32(19);
    const TDateTime time = tradeTime != 0 ? kUnixEpoch + tradeTime / 86400.0 : receiveTime;
    q.RecordTime = time;
    q.Close = price(185);
    q.Open = price(189);
    q.High = std::max(0.0f, price(193));
    q.Low = std::max(0.0f, price(197));
    q.LastPrice = price(11);
    q.LastQty = i32(15);
    q.Volume = i32(7);
    q.TradedValue = CurrencyOfHundredths(LoadLE<double>(m + 219));
    q.TradedValueCompanion = i32(207);
    q.AvgPrice = price(23);
    q.TotalBuyQty = RoundToInt32(LoadLE<double>(m + 167));
    q.TotalSellQty = RoundToInt32(LoadLE<double>(m + 175));
    for (int l = 0; l < 5; ++l) {
        q.BidQty[l] = i32(27 + 14 * l);
        q.BidPrice[l] = price(31 + 14 * l);
        q.OfferQty[l] = i32(97 + 14 * l);
        q.OfferPrice[l] = price(101 + 14 * l);
    }
    // The index's value has no volume: its trade number counts the seconds of its tick time,
    // before the session's start as after it, so each second's value is a trade of its own.
    if (Policy.IndexVolume && m[6] == 'I')
        q.Volume = SyntheticTradeNumber(DateTimeToEpochSeconds(time));
    try {
        if (OnMBPRecord)
            OnMBPRecord(q);
        if (OnOIRecord)
            OnOIRecord(q.Token, i32(203), time);
    } catch (const std::exception& e) {
        MemoLogs.AddLine(std::string("Error 2 ") + e.what());
    }
}

void TParserMCX::LogLine(std::string_view name, std::string_view text)
{
    std::string line = FormatDateTime("hh:nn:ss", Now());
    line.append(" ").append(name).append(" ").append(TrimView(text));
    MemoLogs.AddLine(line);
}
