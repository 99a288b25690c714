// The NSE-family broadcast framing shared by the cash, F&O, currency and NCDEX decoders:
// the feed entry, the byte queue, packets of one to four plain or LZO1Z blocks, the message
// header, the common start of dispatch, the operator's log and news lines, the counters and
// the raw dump. Where the family differs, TNSEFamilyPolicy says how; each decoder adds its
// own dispatch of the transaction codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "feeds/nse/KxNSEFamily.h"
#include "foundation/KxForm.h"
#include "foundation/KxFrameDumpFile.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxSockbuf.h"
#include "foundation/KxUtilsDump.h"
#include "platform/Clock.h"

// The host-order fields of a message header.
struct TNSEMessageHeader {
    int32_t LogTime;   // seconds since 1980-01-01 00:00
    int16_t TransCode;
    int16_t ErrorCode;
    int16_t Length;    // header plus body
};

// The do-nothing posts the hooks hold unless someone plants others.
using TFieldPostProc = void (*)(char exch, int32_t key, const char* fieldCode, int64_t value, TDateTime time,
                                char kind, const void* context);
using TStatusPostProc = void (*)(char exch, const char* topic, const void* context, int64_t value, TDateTime time);
void NoParserTrace(char exch, int32_t key, const char* fieldCode, int64_t value, TDateTime time, char kind,
                   const void* context);
void NoParserTrace2(char exch, const char* topic, const void* context, int64_t value, TDateTime time);

class TParserNSEBase : public TForm {
public:
    // Decompressed blocks land here: max(4,096, 10 x 512) bytes, enough for any block.
    static constexpr int32_t kBlockArea = 5120;
    static constexpr int32_t kMaxBlockLength = 512;

    using TPostTextEvent = std::function<void(char exch, const std::string& topic, int32_t number,
                                              const std::string& text)>;

    // The main form owns the decoders.
    TParserNSEBase(const TNSEFamilyPolicy& policy, const std::string& name, const std::string& caption);
    ~TParserNSEBase() override;
    TParserNSEBase(const TParserNSEBase&) = delete;
    TParserNSEBase& operator=(const TParserNSEBase&) = delete;

    // The feed entry (TFeedDataEvent): any number of packets in one delivery. The kind tells
    // a datagram ("UDP", "MCast"), whose remainder is never joined to the next delivery, from
    // a stream; the source id is not read. Never fails to its caller.
    void ProcessData(const std::string& kind, int32_t sourceId, TDateTime receiveTime, const uint8_t* data,
                     int32_t length);

    // Panels: a copy of the statistics, taken only while "Show" is checked.
    void ShowCounters();
    // "Clear".
    void SpeedButtonClearClick() { MemoLogs.Clear1Click(); }
    // "Save Raw ?": saved as the decoder's integer setting.
    void SetCheckBoxSaveRaw(bool checked);
    bool CheckBoxSaveRaw() const { return FSaveRaw; }
    // The main form turns bhav copy on after start-up; the box shows only then.
    void EnableBhavCopy(bool flag);
    // "Dump BhavCopy?": saved as the decoder's integer setting.
    void SetCheckBoxBhavcopy(bool checked);
    bool CheckBoxBhavcopy() const { return FBhavCopyBox; }
    // Bytes waiting for the next delivery.
    int32_t Queued() const { return FQueue.DataLength(); }
    // The exchange time of the current message: the epoch plus LatestLogTime seconds.
    TDateTime ExchangeTime() const;
    // A log time more than this after the receive time is taken for a damaged header: it
    // does not move LatestLogTime, which stamps every later quote.
    static constexpr double kLogTimeAheadDays = 1.0;

    const TNSEFamilyPolicy& Policy;
    TDateTime ExchangeEpoch;
    int32_t LatestLogTime = 0;
    TFeedStats Stats;
    TFeedStats Panels;

    bool CheckBoxProcess = true;
    bool CheckBoxParseMBP = true;
    bool CheckBoxParseRR = false;
    bool CheckBoxParseTicker = true;
    bool CheckBoxClearPkt = true;
    bool CheckBoxShow = false;
    bool FiveBidOffers = false;
    bool CheckBoxBhavcopyVisible = false;
    bool BhavCopyEnabled = false;
    // Cleared when the first journal message starts the bhav-copy files.
    bool FirstJournal = true;

    TFrameMemo MemoLogs;
    TFrameDumpFile FrameDumpFileRaw;
    TFrameDumpFile FrameErrorDump;
    TFrameDumpFile FrameNewsDump;

    TFieldPostProc FieldPostHook = NoParserTrace;
    TStatusPostProc StatusPostHook = NoParserTrace2;
    TPostTextEvent OnPostText;

protected:
    // The decoder's own dispatch of one message. The body is valid during the call only.
    virtual void DispatchMessage(const TNSEMessageHeader& header, const uint8_t* body, int32_t bodyLength,
                                 TDateTime receiveTime) = 0;
    // After the packet loop of each delivery, before the raw dump.
    virtual void DeliveryDone() {}

    void LogLine(std::string_view name, std::string_view text);
    void NewsLine(std::string_view name, std::string_view text);
    // "TransCode", "%d MS %d DS %d".
    void LogUnknownTransCode(const TNSEMessageHeader& header, int32_t bodyLength);
    void PostField(int32_t key, const char* fieldCode, double value, char kind, TDateTime time);
    void PostStatus(const char* topic, double value);
    // A market-watch level's best prices ("B", "O" + level, / divisor) and quantities ("M",
    // "N" + level), kind 'R', from its four int32: buy quantity, buy price, sell quantity,
    // sell price.
    void PostBestPrices(int32_t token, int level, const uint8_t* fields, double divisor, TDateTime time);

    // Where a message keeps its record count (int16, signed unless said) and the records
    // after it. Quiet: a body too short for its count is skipped without a report.
    struct TRecordList {
        int CountAt;
        bool Unsigned;
        int Max;
        int Size;
        bool Quiet = false;
    };
    // The count of records to read: 0 when there are none, more than Max, or more than the
    // body holds.
    int RecordCount(int16_t transCode, const uint8_t* body, int32_t bodyLength, const TRecordList& list);

    // Bhav-copy files (system paths): a file is made afresh with its header line, and each
    // line is appended by an open, write and close of its own; both throw on failure.
    static void StartBhavCopyFile(const std::string& file, const std::string& header);
    static void AppendBhavCopyLine(const std::string& file, const std::string& line);

    // Bhav copy enabled and its box checked.
    bool BhavCopyOn() const { return BhavCopyEnabled && FBhavCopyBox; }
    // True once: for the first journal message that arrives while bhav copy is on.
    bool TakeFirstJournal();

private:
    void ParsePackets(TDateTime receiveTime);
    // Counts what waits in the queue as rejected and empties it.
    void DropQueued();
    bool CheckPacketHeader();
    int ParseData(TDateTime receiveTime);
    int ParsePlainBlock(int block, int prefix, TDateTime receiveTime);
    int ParseCompressedBlock(int block, int prefix, int length, TDateTime receiveTime);
    void ParseMessage(const uint8_t* header, const uint8_t* body, int32_t bodyLength, TDateTime receiveTime);

    TBuffer FQueue;
    bool FSaveRaw = false;
    bool FBhavCopyBox = false;
    const char* FStage = "";
    int FStageCode = 0; // TransCode of the "ParseMessage " stage
    std::unique_ptr<uint8_t[]> FBlockArea;
};
