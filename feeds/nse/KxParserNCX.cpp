#include "feeds/nse/KxParserNCX.h"

#include <string>

#include "feeds/nse/KxNSEFOStructuresConversions.h"
#include "feeds/nse/KxNSEFields.h"
#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsFormat.h"

namespace {

constexpr int kOISize = 6;

} // namespace

TFormParserNCX::TFormParserNCX() : TParserNSEBase(kNCXPolicy, "FormParserNCX", "NCX Parser") {}

void TFormParserNCX::DispatchMessage(const TNSEMessageHeader& header, const uint8_t* body, int32_t bodyLength,
                                     TDateTime)
{
    switch (header.TransCode) {
    case 6501: {
        const TFixedRead<277> r(body, bodyLength);
        NewsLine(r.Text(7, 3), r.Text(38, 239));
        break;
    }
    case 6511:
    case 6521:
    case 6522:
    case 6531:
    case 6571:
        MarketStatus(body, bodyLength);
        break;
    case 7130:
        OpenInterest(body, bodyLength);
        break;
    case 7208:
        if (CheckBoxParseMBP)
            MarketByPrice(header.TransCode, body, bodyLength);
        break;
    case 7201: // market watch, ticker, index and 7210 hand nothing on
    case 7202:
    case 7207:
    case 7210:
        break;
    default:
        LogUnknownTransCode(header, bodyLength);
        break;
    }
}

void TFormParserNCX::MarketStatus(const uint8_t* body, int32_t bodyLength)
{
    const TFixedRead<277> r(body, bodyLength);
    const std::string message(r.Text(38, 239));
    LogLine("StatusNews", Format("%3d %s %s %d %d %d %s", r.SmallInt(32), std::string(r.Text(10, 10)).c_str(),
                                 std::string(r.Text(20, 2)).c_str(), r.Bytes[34], r.Bytes[35], r.SmallInt(36),
                                 message.c_str()));
    NewsLine("Status", message);
}

void TFormParserNCX::OpenInterest(const uint8_t* body, int32_t bodyLength)
{
    // More records than a message holds: refused whole.
    if (bodyLength > kMaxOIRecords * kOISize)
        return;
    const TDateTime time = ExchangeTime();
    for (int32_t at = 0; at + kOISize <= bodyLength; at += kOISize)
        if (OnOIRecord)
            OnOIRecord(LoadBEWord(body + at), LoadBELongInt(body + at + 2), time);
}

void TFormParserNCX::MarketByPrice(int16_t transCode, const uint8_t* body, int32_t bodyLength)
{
    const int count =
        RecordCount(transCode, body, bodyLength, {0, false, kMaxMBPRecords, kCashMBPLayout.Size, true});
    // Every record carries the exchange time of the newest message, not its own trade time.
    const TDateTime time = ExchangeTime();
    for (int i = 0; i < count; ++i) {
        MBPToShortQuoteRecord(body + 2 + i * kCashMBPLayout.Size, kCashMBPLayout, 'C', Policy.PriceDivisor,
                              Policy.TradedValueFactor, time, FQuote, FOrders);
        if (OnMBPRecord)
            OnMBPRecord(FQuote, FOrders);
    }
}
