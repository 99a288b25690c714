// TFormParserNCX ("NCX Parser"): the NCDEX decoder. Its framing is the NSE family's with the
// shorter message header (KxParserNSEBase, kNCXPolicy); here is what it does with each
// message: quotes as TShortQuoteRecord with the numbers of orders, open interest, and the
// status and news lines.
#pragma once

#include <cstdint>
#include <functional>

#include "feeds/KxShortQuoteRecord.h"
#include "feeds/nse/KxParserNSEBase.h"

class TFormParserNCX : public TParserNSEBase {
public:
    using TMBPRecordEvent = std::function<void(const TShortQuoteRecord& quote, const TQuoteOrders& orders)>;
    using TOIRecordEvent = std::function<void(int32_t token, int32_t openInterest, TDateTime time)>;

    static constexpr int kMaxMBPRecords = 2;
    static constexpr int kMaxOIRecords = 79;

    TFormParserNCX();

    // One per 7208 record while "Parse Market  By Price ?" is checked.
    TMBPRecordEvent OnMBPRecord;
    // One per 7130 record, at the exchange time of the message.
    TOIRecordEvent OnOIRecord;

protected:
    void DispatchMessage(const TNSEMessageHeader& header, const uint8_t* body, int32_t bodyLength,
                         TDateTime receiveTime) override;

private:
    void MarketByPrice(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void OpenInterest(const uint8_t* body, int32_t bodyLength);
    void MarketStatus(const uint8_t* body, int32_t bodyLength);

    TShortQuoteRecord FQuote{};
    TQuoteOrders FOrders{};
};
