// TFormParserBSE ("BSE(IML) Parser"): the BSE broadcast decoder. The feed is a stream of
// little-endian messages behind a 12-byte header (0, size, type; the message is size + 8
// bytes long). Market pictures become TShortQuoteRecord quotes, index messages TIndexRecord
// records with the scrip number of "BSEIndexCodes.ini", touchlines and the sensex Tick2
// records of its own; news, session changes and errors go to dated text files, the VaR
// messages to a CSV file. Nothing of a delivery is carried to the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feeds/KxFeedParser.h"
#include "feeds/KxShortQuoteRecord.h"
#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "foundation/KxFrameDumpFile.h"
#include "foundation/KxLogLines.h"
#include "foundation/KxSockbuf.h"
#include "foundation/KxTick2.h"

// One (BSE index code, scrip number) pair of "BSEIndexCodes.ini".
struct TBSEIndexCode {
    int32_t Code;
    int32_t ScripNo;
};
// The table written to "BSEIndexCodes.ini" when that file does not exist, in its order.
const std::vector<TBSEIndexCode>& DefaultBSEIndexCodes();

class TFormParserBSE : public TFeedParser {
public:
    using TRecordEvent = std::function<void(const TShortQuoteRecord& quote)>;
    // The index code in decimal names an index the code table does not list.
    using TIndexRecordEvent = std::function<void(const TIndexRecord& index, std::string_view code)>;
    using TTick2Event = std::function<void(const TTick2& record)>;

    static constexpr int32_t kHeaderSize = 12;
    static constexpr int32_t kMaxSize = 7999;
    static constexpr int32_t kSensexScripNo = 13456;
    static constexpr int kFlowLines = 10;

    // "BSEIndexCodes.ini" beside the executable.
    TFormParserBSE();
    // The index codes from indexCodesFile (written with the built-in table when missing).
    explicit TFormParserBSE(const std::string& indexCodesFile);

    void ProcessData(const std::string& kind, int32_t sourceId, TDateTime receiveTime, const uint8_t* data,
                     int32_t length) override;

    // The error, news and VaR files in DumpFolder (set by the main form), named afresh.
    void CreateDumpFiles();
    // The scrip number of an index code: the first pair with the code; 0 when none.
    int32_t IndexScripNo(int32_t code) const;
    // Bytes waiting for the next delivery: none, as nothing is carried over.
    int32_t Queued() const { return FQueue.DataLength(); }
    const std::vector<TBSEIndexCode>& IndexCodes() const { return FIndexCodes; }
    // What a message type carries ("Touchline", "Market Picture", ...); "" for a type the
    // decoder does not handle.
    static const char* TypeName(int32_t type);

    // "Reset" on the summary page.
    void ButtonResetClick() { FQueue.Clear(); }
    // "Reset VAR File": closes the VaR file and offers to delete it.
    void ButtonResetVarFileClick();
    // "Clear" of the flow page.
    void ButtonClearClick() { MemoFlow.Clear(); }

    // One per market-picture record (1906, 2007, 2020).
    TRecordEvent OnRecord;
    // One per index record (1947, 1948, 2011, 2012).
    TIndexRecordEvent OnIndexRecord;
    // The touchline and sensex records built here.
    TTick2Event OnTick2;

    bool CheckBoxProcess = true;
    // "Show" of the "Messageflow" page: the flow lines.
    bool CheckBoxShowFlow = false;
    // "Set system clock": the clock is never set from feed data; the offset between the
    // exchange's time and the clock is shown (LabelClockOffset) and logged instead.
    bool CheckBoxSetClock = false;
    std::string LabelClockOffset;
    std::string DumpFolder;

    // The queue's positions at the end of the last delivery (panels "WrCount", "RdCount").
    int32_t WrCount = 0;
    int32_t RdCount = 0;
    // Headers that claimed a size too short for their type: skipped as invalid.
    int32_t ShortMessages = 0;
    int32_t PreviousType = 0;
    int32_t LastSensex = 0;

    TLogLines MemoFlow;
    TFrameDumpFile FrameErrorDump{"FrameErrorDump"};
    TFrameDumpFile FrameNewsDump{"FrameNewsDump"};
    TFrameDumpFile FrameVarDump{"FrameVarDump"};

private:
    struct TMessage {
        const uint8_t* P;
        int32_t Size; // size + 8: the whole message
        int32_t Type;
    };

    void LoadIndexCodes(const std::string& fileName);
    void MessageLoop(TDateTime receiveTime);
    // The queued bytes from the front form a valid header: 0, a size of at most kMaxSize
    // whose message covers the header and its type's fixed part, a type of the feed.
    bool ValidHeader(const uint8_t* p);
    // Handles one whole message at the front of the queue and consumes what it read.
    void Dispatch(const TMessage& m, TDateTime receiveTime);
    // How many records of recordSize follow the fixed part: the count the message gives
    // (countAt < 0: as many as fit), never more than fit in the message.
    static int32_t RecordCount(const TMessage& m, int fixed, int countAt, int recordSize);
    void Touchlines(const TMessage& m, int32_t count, TDateTime receiveTime);
    void MarketPictures(const TMessage& m, int layout, int fixed, int recordSize, int32_t count,
                        TDateTime receiveTime);
    void IndexRecords(const TMessage& m, int fixed, int recordSize, int32_t count, TDateTime receiveTime);
    void Sensex(int32_t value, char source, TDateTime receiveTime);
    void ExchangeTime(const TMessage& m, TDateTime receiveTime);
    void VarRecords(const TMessage& m, int32_t count);
    void SessionChanged(const char* what, const TMessage& m);
    // Takes n bytes off the front; counted as rejected when asked.
    void Consume(int32_t n, bool rejected);

    void ErrorLine(std::string_view name, std::string_view text);
    void NewsLine(std::string_view text);
    // Only while the flow page's "Show" is checked.
    void FlowLine(std::string_view first, std::string_view second);
    void AddFlow(const std::string& line) { MemoFlow.AddLine(line); }

    TBuffer FQueue{5120};
    std::vector<TBSEIndexCode> FIndexCodes;
    TShortQuoteRecord FQuote{};
};
