// The dispatch the NSE F&O and currency decoders share: open interest, market watch,
// ticker, spread, journal, market status, the bhav-copy records and the codes each member
// drops. A member adds what is its own: the conversion of a market-by-price record, what a
// ticker record raises, and its bhav-copy files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "feeds/nse/KxNSEFOStructuresConversions.h"
#include "feeds/nse/KxParserNSEBase.h"

// Where the dispatch of the two members differs.
struct TNSEFORules {
    std::array<int16_t, 5> Ignored; // codes dropped without a word; 0 ends the list
    bool ShowListsCodes;            // "Show" also lists every TransCode but 7208 in the memo
};

extern const TNSEFORules kNSEFORules;
extern const TNSEFORules kNSECurFutRules;

// One record of a bhav-copy message (TransCode 1833), as read from the wire.
struct TFOBhavCopyRecord {
    std::string_view Instrument; // upper-cased and trimmed, as the symbol and option type
    std::string_view Symbol;
    std::string_view OptionType;
    TDateTime Expiry;
    int32_t StrikePrice;
    int32_t Open;
    int32_t High;
    int32_t Low;
    int32_t Close;
    int32_t TradedQty;
    double TradedValue;
    int32_t PrevClose;
    int32_t OpenInterest;
    int32_t PrevOpenInterest;
};

class TParserNSEFOBase : public TParserNSEBase {
public:
    using TOIRecordEvent = std::function<void(int32_t token, int32_t openInterest, TDateTime time)>;
    using TSpreadRecordEvent = std::function<void(const TSpreadRecord& record)>;

    // Records a message may hold; a message announcing more is ignored whole.
    static constexpr int kMaxMBPRecords = 2;
    static constexpr int kMaxMarketWatch = 5;
    static constexpr int kMaxTicker = 17;
    static constexpr int kMaxOIRecords = 79;
    static constexpr int kMaxBhavCopy = 7;

    // From 7130 and 7201 (and the currency decoder's 7202).
    TOIRecordEvent OnOIRecord;
    // One per 7211 message.
    TSpreadRecordEvent OnSpreadRecord;

protected:
    // The bhav-copy folder (a system path) is made when missing.
    TParserNSEFOBase(const TNSEFamilyPolicy& policy, const TNSEFORules& rules, const std::string& name,
                     const std::string& caption, const std::string& bhavCopyFolder);

    void DispatchMessage(const TNSEMessageHeader& header, const uint8_t* body, int32_t bodyLength,
                         TDateTime receiveTime) override;

    // One market-by-price wire record (214 bytes) into the member's quote event.
    virtual void RaiseQuote(const uint8_t* wire) = 0;
    // One ticker record, after its field posts.
    virtual void RaiseTicker(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI,
                             int32_t dayLowOI) = 0;
    // The member's files, started by the first journal message while bhav copy is on.
    virtual void StartBhavCopy(TDateTime receiveTime) = 0;
    // One line per record; throws when the line cannot be written.
    virtual void BhavCopyLine(const TFOBhavCopyRecord& record) = 0;

    const std::string BhavCopyFolder;

private:
    void MarketByPrice(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void OpenInterest(const uint8_t* body, int32_t bodyLength);
    void MarketWatch(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void Ticker(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void Spread(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void Journal(const uint8_t* body, int32_t bodyLength, TDateTime receiveTime);
    void MarketStatus(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    void BhavCopyLines(int16_t transCode, const uint8_t* body, int32_t bodyLength);
    bool Ignored(int16_t transCode) const;
    void ListCode(int16_t transCode);

    const TNSEFORules& FRules;
};
