#include "feeds/nse/KxParserNSECurFut.h"

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"

TFormParserNSECurFut::TFormParserNSECurFut() : TFormParserNSECurFut(GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CD\\") {}

TFormParserNSECurFut::TFormParserNSECurFut(const std::string& bhavCopyFolder)
    : TParserNSEFOBase(kNSECurFutPolicy, kNSECurFutRules, "FormParserNSECurFut", "NSE Parser[Cur]", bhavCopyFolder)
{
}

void TFormParserNSECurFut::RaiseQuote(const uint8_t* wire)
{
    MBPToShortQuoteRecord(wire, kFOMBPLayout, 'F', Policy.PriceDivisor, Policy.TradedValueFactor, ExchangeTime(), FQuote,
                          FOrders);
    if (OnMBPRecord)
        OnMBPRecord(FQuote, FOrders);
}

void TFormParserNSECurFut::RaiseTicker(int32_t token, int32_t openInterest, TDateTime time, int32_t, int32_t)
{
    if (OnOIRecord)
        OnOIRecord(token, openInterest, time);
}

void TFormParserNSECurFut::StartBhavCopy(TDateTime receiveTime)
{
    BhavCopyFile = BhavCopyFolder + "cf" + FormatDateTime("ddmmmyyyy", receiveTime) + "bhavcopy.csv";
    // A name for every value a line carries.
    StartBhavCopyFile(BhavCopyFile, "INSTRUMENT,SYMBOL,EXPIRY_DT,STRIKE_PR,OPTION_TYP,OPEN,HIGH,LOW,CLOSE,PREVCLOSE,"
                                    "TOTTRDQTY,TOTTRDVAL,OPENINT,PREVOPENINT");
}

void TFormParserNSECurFut::BhavCopyLine(const TFOBhavCopyRecord& r)
{
    const std::string instrument(r.Instrument), symbol(r.Symbol), optionType(r.OptionType);
    AppendBhavCopyLine(BhavCopyFile,
                       Format("%s,%s,%s,%.2f,%s,%.2f,%.2f,%.2f,%.2f,%.2f,%d,%.2f,%d,%d", instrument.c_str(),
                              symbol.c_str(), FormatDateTime("dd-mmm-yyyy", r.Expiry).c_str(), r.StrikePrice / 100.0,
                              optionType.c_str(), r.Open / 100.0, r.High / 100.0, r.Low / 100.0, r.Close / 100.0,
                              r.PrevClose / 100.0, r.TradedQty, r.TradedValue / 100.0, r.OpenInterest,
                              r.PrevOpenInterest));
}
