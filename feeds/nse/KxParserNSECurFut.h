// TFormParserNSECurFut ("NSE Parser[Cur]"): the NSE currency-futures decoder, built as the
// F&O decoder (KxParserNSEFOBase) with its own: quotes as TShortQuoteRecord with the
// numbers of orders beside them (prices in ten-millionths), the ticker's open interest
// raised as a plain open-interest event, and one bhav-copy file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "feeds/nse/KxParserNSEFOBase.h"

class TFormParserNSECurFut : public TParserNSEFOBase {
public:
    using TMBPRecordEvent = std::function<void(const TShortQuoteRecord& quote, const TQuoteOrders& orders)>;

    // Bhav copies in the data root's "\Raw\BhavCopy\NSE.CD\".
    TFormParserNSECurFut();
    explicit TFormParserNSECurFut(const std::string& bhavCopyFolder);

    TMBPRecordEvent OnMBPRecord;
    // The file the first journal message started; empty before.
    std::string BhavCopyFile;

protected:
    void RaiseQuote(const uint8_t* wire) override;
    void RaiseTicker(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI, int32_t dayLowOI) override;
    void StartBhavCopy(TDateTime receiveTime) override;
    void BhavCopyLine(const TFOBhavCopyRecord& record) override;

private:
    TShortQuoteRecord FQuote{};
    TQuoteOrders FOrders{};
};
