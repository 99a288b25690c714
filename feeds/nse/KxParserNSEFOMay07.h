// TFormParserNSEFO ("NSE Parser[FO]"): the NSE futures-and-options decoder. The dispatch it
// shares with the currency decoder is KxParserNSEFOBase; here are its own: quotes as
// TQuoteRecord, the ticker's open-interest event and the futures and options bhav copies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "feeds/nse/KxParserNSEFOBase.h"

class TFormParserNSEFO : public TParserNSEFOBase {
public:
    using TMBPRecordEvent = std::function<void(const TQuoteRecord& quote)>;
    using TTickerOIEvent = std::function<void(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI,
                                              int32_t dayLowOI)>;

    // Bhav copies in the data root's "\Raw\BhavCopy\NSE.FO\".
    TFormParserNSEFO();
    explicit TFormParserNSEFO(const std::string& bhavCopyFolder);

    TMBPRecordEvent OnMBPRecord;
    TTickerOIEvent OnTickerOI;
    // The files the first journal message started; empty before.
    std::string FuturesBhavCopyFile;
    std::string OptionsBhavCopyFile;

protected:
    void RaiseQuote(const uint8_t* wire) override;
    void RaiseTicker(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI, int32_t dayLowOI) override;
    void StartBhavCopy(TDateTime receiveTime) override;
    void BhavCopyLine(const TFOBhavCopyRecord& record) override;

private:
    TQuoteRecord FQuote{};
};
