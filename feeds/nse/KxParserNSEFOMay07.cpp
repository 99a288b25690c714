#include "feeds/nse/KxParserNSEFOMay07.h"

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"

TFormParserNSEFO::TFormParserNSEFO() : TFormParserNSEFO(GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.FO\\") {}

TFormParserNSEFO::TFormParserNSEFO(const std::string& bhavCopyFolder)
    : TParserNSEFOBase(kNSEFOPolicy, kNSEFORules, "FormParserNSEFO", "NSE Parser[FO]", bhavCopyFolder)
{
}

void TFormParserNSEFO::RaiseQuote(const uint8_t* wire)
{
    MBPToQuoteRecord(wire, kFOMBPLayout, 'F', ExchangeTime(), FQuote);
    if (OnMBPRecord)
        OnMBPRecord(FQuote);
}

void TFormParserNSEFO::RaiseTicker(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI,
                                   int32_t dayLowOI)
{
    if (OnTickerOI)
        OnTickerOI(token, openInterest, time, dayHighOI, dayLowOI);
}

void TFormParserNSEFO::StartBhavCopy(TDateTime receiveTime)
{
    const std::string day = FormatDateTime("ddmmyyyy", receiveTime);
    FuturesBhavCopyFile = BhavCopyFolder + "fo" + day + ".csv";
    OptionsBhavCopyFile = BhavCopyFolder + "op" + day + ".csv";
    StartBhavCopyFile(FuturesBhavCopyFile,
                      Format("%10s,%10s,%10s,%11s,%11s,%11s,%11s,%15s,%18s,%17s,%17s,%17s", "INSTRUMENT", "SYMBOL",
                             "EXP_DATE", "OPEN_PRICE", "HI_PRICE", "LO_PRICE", "CLOSE_PRICE", "OPEN_INT*", "TRD_VAL",
                             "TRD_QTY", "NO_OF_CONT", "NO_OF_TRADE"));
    StartBhavCopyFile(OptionsBhavCopyFile,
                      Format("%10s,%10s,%10s,%11s,%9s,%11s,%11s,%11s,%11s,%15s,%17s,%17s,%17s,%18s,%18s", "INSTRUMENT",
                             "SYMBOL", "EXP_DATE", "STR_PRICE", "OPT_TYPE", "OPEN_PRICE", "HI_PRICE", "LO_PRICE",
                             "CLOSE_PRICE", "OPEN_INT*", "TRD_QTY", "NO_OF_CONT", "NO_OF_TRADE", "NOTION_VAL",
                             "PR_VAL"));
}

void TFormParserNSEFO::BhavCopyLine(const TFOBhavCopyRecord& r)
{
    const std::string instrument(r.Instrument), symbol(r.Symbol), optionType(r.OptionType);
    const std::string expiry = FormatDateTime("dd/mm/yyyy", r.Expiry);
    // The feed sends no number of contracts, trades or premium value: those columns stay empty.
    if (instrument == "FUTIDX" || instrument == "FUTSTK")
        AppendBhavCopyLine(FuturesBhavCopyFile,
                           Format("%-10s,%-10s,%-10s,%11.2f,%11.2f,%11.2f,%11.2f,%.15d,%18.2f,%17d,,",
                                  instrument.c_str(), symbol.c_str(), expiry.c_str(), r.Open / 100.0, r.High / 100.0,
                                  r.Low / 100.0, r.Close / 100.0, r.OpenInterest, r.TradedValue / 100.0, r.TradedQty));
    else if (instrument == "OPTIDX" || instrument == "OPTSTK")
        AppendBhavCopyLine(OptionsBhavCopyFile,
                           Format("%-10s,%-10s,%-10s,%11.2f,%-9s,%11.2f,%11.2f,%11.2f,%11.2f,%15d,%17d,,,%18.2f,",
                                  instrument.c_str(), symbol.c_str(), expiry.c_str(), r.StrikePrice / 100.0,
                                  optionType.c_str(), r.Open / 100.0, r.High / 100.0, r.Low / 100.0, r.Close / 100.0,
                                  r.OpenInterest, r.TradedQty, r.TradedValue / 100.0));
}
