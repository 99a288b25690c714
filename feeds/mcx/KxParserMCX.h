// TParserMCX: the decoder of the MCX commodity feed and the MCX-SX currency feed, one loop
// with a row of TMCXFamilyPolicy per member. The feed is blocks behind a 5-character ASCII
// length, each block compressed (TBlockInflater); a block inflates into messages behind a
// 5-character length and a 16-byte header. The market-by-price message (31038) becomes a
// TShortQuoteRecord and an open-interest triple. Nothing of a delivery is carried to the
// next one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "feeds/KxFeedParser.h"
#include "feeds/KxShortQuoteRecord.h"
#include "feeds/mcx/KxMCXFamily.h"
#include "feeds/mcx/KxMCXInflate.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxSockbuf.h"

class TParserMCX : public TFeedParser {
public:
    using TMBPRecordEvent = std::function<void(const TShortQuoteRecord& quote)>;
    using TOIRecordEvent = std::function<void(int32_t token, int32_t openInterest, TDateTime time)>;

    static constexpr int32_t kMaxBlock = 65'535;
    // What one block may inflate to; a larger one is refused.
    static constexpr int32_t kBlockArea = 1 << 20;
    static constexpr int kPassesPerDelivery = 3;
    static constexpr int32_t kLengthChars = 5;
    static constexpr int32_t kMessageHeader = 16;
    static constexpr int kMBPCode = 31038;
    static constexpr int32_t kMBPSize = 227;

    explicit TParserMCX(const TMCXFamilyPolicy& policy);

    void ProcessData(const std::string& kind, int32_t sourceId, TDateTime receiveTime, const uint8_t* data,
                     int32_t length) override;

    // Bytes waiting for the next delivery: none, as nothing is carried over.
    int32_t Queued() const { return FQueue.DataLength(); }
    // "Clear".
    void SpeedButtonClearClick() { MemoLogs.Clear1Click(); }

    const TMCXFamilyPolicy& Policy;
    // One per market-by-price message while "Parse Market  By Price ?" is checked, then
    // its open interest.
    TMBPRecordEvent OnMBPRecord;
    TOIRecordEvent OnOIRecord;
    bool CheckBoxParseMBP = true;
    TFrameMemo MemoLogs;

private:
    void BlockLoop(TDateTime receiveTime);
    void Block(const uint8_t* data, int32_t n, TDateTime receiveTime);
    void MessageLoop(const uint8_t* p, int32_t n, TDateTime receiveTime);
    void Convert(const uint8_t* data, TDateTime receiveTime);
    void Refused(int code, int32_t dataLength);
    void Reject(int32_t n);
    void LogLine(std::string_view name, std::string_view text);

    TBuffer FQueue{5120};
    TBlockInflater FInflater;
    std::unique_ptr<uint8_t[]> FArea;
    TShortQuoteRecord FQuote{};
};

// "MCX Exch Feed Parser": prices in hundredths, index quotes with their volume rule.
class TFormParserMCXExchFeed : public TParserMCX {
public:
    TFormParserMCXExchFeed() : TParserMCX(kMCXPolicy) {}
};

// "MCX-Cur Parser": prices in ten-thousandths.
class TFormParserMCXSX : public TParserMCX {
public:
    TFormParserMCXSX() : TParserMCX(kMCXSXPolicy) {}
};

// The value of a length field: up to five ASCII characters ending at the first zero byte,
// blanks around them allowed; 0 when they are no number.
int32_t MCXLengthField(const uint8_t* p);
