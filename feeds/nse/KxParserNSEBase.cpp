#include "feeds/nse/KxParserNSEBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "feeds/nse/KxLZOZip.h"
#include "feeds/masters/KxMasterFile.h"
#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxCounter.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

void NoParserTrace(char, int32_t, const char*, int64_t, TDateTime, char, const void*) {}
void NoParserTrace2(char, const char*, const void*, int64_t, TDateTime) {}

namespace {

// A value in ten-thousandths, as the posts carry it.
int64_t ToCurrency(double value)
{
    const double v = std::nearbyint(value * 10000.0);
    if (!(v > -9.2e18 && v < 9.2e18))
        return 0;
    return static_cast<int64_t>(v);
}

constexpr uint8_t kNoContext[8] = {};

// Appends text to the file (made when missing, no link followed); false with the reason
// when any step failed.
bool AppendText(const std::string& path, const std::string& text, std::string& error)
{
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT, error);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && WriteAllAt(fd, text.data(), text.size(), static_cast<uint64_t>(st.st_size));
    if (!ok)
        error = path + ": " + std::strerror(errno);
    ::close(fd);
    return ok;
}

} // namespace

TParserNSEBase::TParserNSEBase(const TNSEFamilyPolicy& policy, const std::string& name, const std::string& caption)
    : TFeedParser(name, TOwner::MainForm), Policy(policy), ExchangeEpoch(EncodeDate(1980, 1, 1)), MemoLogs(caption),
      FQueue(5120), FBlockArea(new uint8_t[kBlockArea])
{
    Caption = caption;
    // A member with a cut of its own keeps the memo from the frame's 300-line rule.
    MemoLogs.Keep = Policy.MemoCut > 0;

    if (Policy.RawFolder) {
        const std::string day = FormatDateTime("yymmdd", Now());
        FrameDumpFileRaw.Name = Policy.RawFrameName;
        FrameDumpFileRaw.Folder = GetDataRootFolder() + Format(Policy.RawFolder, day.c_str());
        FrameDumpFileRaw.DatePattern = Policy.RawPattern;
        FrameDumpFileRaw.Suffix = ".dat";
        FrameDumpFileRaw.HeaderMode = true;
        FrameDumpFileRaw.RollOnNewDate = true;
    }
    FrameNewsDump.Name = "FrameNewsDump";
    FrameNewsDump.Suffix = Policy.DumpSuffix;
    FrameNewsDump.DatePattern = "yymmdd.";
    FrameNewsDump.GetFileName(true);
    FrameErrorDump.Name = "FrameErrorDump";
    FrameErrorDump.Suffix = Policy.DumpSuffix;
    FrameErrorDump.DatePattern = "yymmdd.hhnn";
    FrameErrorDump.GetFileName(true);
    for (TFrameDumpFile* f : {&FrameDumpFileRaw, &FrameNewsDump, &FrameErrorDump})
        f->OnLog = [this](const std::string& line) { MemoLogs.AddTimedLine(line); };

    if (Policy.SaveRawKey) {
        FSaveRaw = ReadUserInt(Policy.SaveRawKey, 0) != 0;
        FBhavCopyBox = ReadUserInt(Policy.BhavCopyKey, 0) != 0;
    }
}

TParserNSEBase::~TParserNSEBase() = default;

void TParserNSEBase::SetCheckBoxSaveRaw(bool checked)
{
    FSaveRaw = checked;
    if (Policy.SaveRawKey)
        WriteUserInt(Policy.SaveRawKey, checked ? 1 : 0);
}

void TParserNSEBase::EnableBhavCopy(bool flag)
{
    BhavCopyEnabled = flag;
    if (flag)
        CheckBoxBhavcopyVisible = true;
}

void TParserNSEBase::SetCheckBoxBhavcopy(bool checked)
{
    FBhavCopyBox = checked;
    if (Policy.BhavCopyKey)
        WriteUserInt(Policy.BhavCopyKey, checked ? 1 : 0);
}

bool TParserNSEBase::TakeFirstJournal()
{
    if (!BhavCopyOn() || !FirstJournal)
        return false;
    FirstJournal = false;
    return true;
}

TDateTime TParserNSEBase::ExchangeTime() const
{
    return ExchangeEpoch + LatestLogTime / 86400.0;
}

void TParserNSEBase::ProcessData(const std::string& kind, int32_t, TDateTime receiveTime, const uint8_t* data,
                                 int32_t length)
{
    length = CountDelivery(receiveTime, data, length);

    // A datagram is a whole delivery: nothing of another delivery is joined to it.
    const bool datagram = kind == "UDP" || kind == "MCast";
    if (datagram)
        DropQueued();
    FQueue.Write(data, length);
    if (Policy.LoopWhileQueued) {
        while (FQueue.DataLength() >= 8)
            ParsePackets(receiveTime);
    } else {
        ParsePackets(receiveTime);
    }
    // From a stream (TCP, a dump replay) a remainder of fewer than 8 bytes waits at the
    // front for the next delivery; what is left of a datagram goes.
    if (datagram)
        DropQueued();
    FQueue.Compact();

    DeliveryDone();
    if (FSaveRaw && Policy.RawFolder)
        FrameDumpFileRaw.WriteData(data, length);
    ShowCounters();
}

void TParserNSEBase::DropQueued()
{
    AddWrapping(Stats.RejectBytes, FQueue.DataLength());
    FQueue.Clear();
}

void TParserNSEBase::ParsePackets(TDateTime receiveTime)
{
    const int32_t start = FQueue.DataLength();
    const int rounds = CheckBoxClearPkt ? Policy.RoundsChecked : Policy.RoundsUnchecked;
    for (int round = 0; round < rounds; ++round) {
        AddWrapping(Stats.PCount, 1);
        if (FQueue.DataLength() < Policy.HeaderCheckBytes)
            break;
        if (CheckPacketHeader()) {
            if (FQueue.DataLength() < Policy.ParseDataBytes)
                break;
            if (ParseData(receiveTime) < 0)
                break;
        }
        if (FQueue.DataLength() == 0)
            break;
    }

    const int32_t left = FQueue.DataLength();
    if (left == 0)
        return;
    const bool report = Policy.Leftover == TLeftoverRule::EmptyReported || !CheckBoxClearPkt;
    const bool count = Policy.Leftover != TLeftoverRule::Realign512 || !CheckBoxClearPkt;
    if (report)
        LogLine("Removed", Format("%d", left));
    if (count)
        AddWrapping(Stats.RejectBytes, left);
    // A pass that took nothing from the queue empties it, so the delivery always ends.
    if (Policy.Leftover != TLeftoverRule::Realign512 || left <= kMaxBlockLength || left == start)
        FQueue.Clear();
    else
        FQueue.Remove(left % kMaxBlockLength);
}

bool TParserNSEBase::CheckPacketHeader()
{
    int32_t n = 0;
    const uint8_t* p = FQueue.PeekPointer(n);
    const unsigned blocks = LoadBEWord(p + 2);
    const unsigned length = LoadBEWord(p + 4);
    if (blocks >= 1 && blocks <= 4 && length <= kMaxBlockLength && (!Policy.FirstByteIsOne || p[0] == 1))
        return true;
    LogLine("CheckHeader", Format("Records %u Length %u", blocks, length));
    AddWrapping(Stats.RejectBytes, Policy.FirstByteIsOne ? n + 1 : n);
    FQueue.Clear();
    return false;
}

int TParserNSEBase::ParseData(TDateTime receiveTime)
{
    FStage = "Top";
    try {
        int32_t n = 0;
        const uint8_t* p = FQueue.PeekPointer(n);
        const int blocks = LoadBEWord(p + 2);
        int length = LoadBEWord(p + 4);
        for (int block = 1; block <= blocks; ++block) {
            int prefix = 6;
            if (block > 1) {
                prefix = 2;
                p = FQueue.PeekPointer(n);
                if (n < prefix) {
                    LogLine(Format("Record%d", block), Format("error complen %d DataSize %d", 0, n));
                    return -3;
                }
                length = LoadBEWord(p);
            }
            if (length > kMaxBlockLength) {
                LogLine(Format("Record%d", block), Format("Bad complen %d ", length));
                return -1;
            }
            const int rc = length == 0 ? ParsePlainBlock(block, prefix, receiveTime)
                                       : ParseCompressedBlock(block, prefix, length, receiveTime);
            if (rc < 0)
                return rc;
        }
        return 0;
    } catch (const std::exception& e) {
        std::string stage = std::string("ParseData ") + FStage;
        if (std::string_view(FStage) == "ParseMessage ")
            stage += std::to_string(FStageCode);
        LogLine(stage, e.what());
        return -5;
    }
}

int TParserNSEBase::ParsePlainBlock(int block, int prefix, TDateTime receiveTime)
{
    FStage = "normalData";
    int32_t n = 0;
    const uint8_t* p = FQueue.PeekPointer(n);
    const int headerSize = Policy.MessageHeaderSize;
    // The block is read only when all its bytes are queued.
    if (n < prefix + 8 + headerSize) {
        LogLine(Format("Record%d", block), Format("error complen %d DataSize %d", 8 + headerSize, n));
        return -3;
    }
    const uint8_t marketType = p[prefix];
    const uint8_t* header = p + prefix + 8;
    const int length = LoadBESmallInt(header + Policy.LengthOffset);
    if (length < headerSize) {
        FQueue.Remove(prefix + 8 + headerSize);
        LogLine(Format("Record%d", block), Format("wrong MessageHeader.Length %d", length));
        return -2;
    }
    if (n < prefix + 8 + length) {
        LogLine(Format("Record%d", block), Format("error complen %d DataSize %d", 8 + length, n));
        return -3;
    }
    FStage = "normal ParseMessages";
    if (Policy.PlainMarketType >= 0 && marketType != Policy.PlainMarketType)
        LogLine(Format("Record%d", block), Format("wrong markettype %d", marketType));
    else
        ParseMessage(header, header + headerSize, length - headerSize, receiveTime);
    FQueue.Remove(prefix + 8 + length);
    return 0;
}

int TParserNSEBase::ParseCompressedBlock(int block, int prefix, int length, TDateTime receiveTime)
{
    FStage = "CompData";
    int32_t n = 0;
    const uint8_t* p = FQueue.PeekPointer(n);
    if (n < prefix + length) {
        LogLine(Format("Record%d", block), Format("error complen %d DataSize %d", length, n));
        return -3;
    }
    FStage = "zUnCompsafe";
    int32_t area = std::max(4096, 10 * length);
    int32_t error = 0;
    const int32_t got = zUnCompsafe(p + prefix, length, FBlockArea.get(), area, error);
    FQueue.Remove(prefix + length);
    if (error != 0) {
        LogLine(Format("Record%d", block), Format("Error : %d Inbuffer length is :%d", error, length));
        return -4;
    }
    FStage = "MoveData";
    const int headerEnd = 8 + Policy.MessageHeaderSize;
    if (got < headerEnd) {
        LogLine("compData", Format("short block %d", got));
        return 0;
    }
    const uint8_t* a = FBlockArea.get();
    if (Policy.CompressedMarketType >= 0 && a[0] != Policy.CompressedMarketType) {
        LogLine("compData", Format("wrong markettype %d", a[0]));
        return 0;
    }
    FStage = "ParseMessage ";
    FStageCode = LoadBESmallInt(a + 8 + Policy.TransCodeOffset);
    ParseMessage(a + 8, a + headerEnd, got - headerEnd, receiveTime);
    return 0;
}

void TParserNSEBase::ParseMessage(const uint8_t* header, const uint8_t* body, int32_t bodyLength,
                                  TDateTime receiveTime)
{
    TNSEMessageHeader h;
    h.LogTime = LoadBELongInt(header + Policy.LogTimeOffset);
    h.TransCode = LoadBESmallInt(header + Policy.TransCodeOffset);
    h.ErrorCode = LoadBESmallInt(header + Policy.TransCodeOffset + 2);
    h.Length = LoadBESmallInt(header + Policy.LengthOffset);

    AddWrapping(Stats.MsgNo, 1);
    if (h.LogTime > LatestLogTime && ExchangeSecondsToDateTime(h.LogTime) <= receiveTime + kLogTimeAheadDays)
        LatestLogTime = h.LogTime;
    if (h.LogTime < 0)
        LogLine("Parse", Format("%d Bad LogTime", h.TransCode));
    if (Policy.MsgNameBeforeDispatch)
        Stats.MsgName = h.TransCode;
    try {
        DispatchMessage(h, body, bodyLength, receiveTime);
    } catch (const std::exception& e) {
        LogLine(Format("%d", h.TransCode), std::string("Exception ") + e.what());
    }
    if (!Policy.MsgNameBeforeDispatch)
        Stats.MsgName = h.TransCode;
}

void TParserNSEBase::LogLine(std::string_view name, std::string_view text)
{
    std::string line = FormatDateTime("hh:nn:ss", Now());
    const std::string_view shown = Policy.LogStyle == TLogStyle::Trimmed ? TrimView(text) : text;
    AppendFormat(line, " %.*s %.*s", static_cast<int>(name.size()), name.data(), static_cast<int>(shown.size()),
                 shown.data());
    if (Policy.LogStyle == TLogStyle::WithLast)
        AppendFormat(line, " Last %d", Stats.MsgName);
    if (Policy.MemoCut > 0 && MemoLogs.Lines().size() > static_cast<size_t>(Policy.MemoCut))
        MemoLogs.Clear1Click();
    MemoLogs.AddLine(line);
    if (Policy.LogToErrorFile)
        FrameErrorDump.WriteLine(line);
    if (OnPostText)
        OnPostText(Policy.Letter, std::string(Policy.PostTopic).append(name), Stats.MsgNo, std::string(text));
}

void TParserNSEBase::NewsLine(std::string_view name, std::string_view text)
{
    std::string line = "\"" + FormatDateTime("hh:nn:ss", Now()) + "\",\"";
    line.append(name).append("\",\"").append(TrimView(text)).append("\"");
    FrameNewsDump.WriteLine(line);
    if (OnPostText)
        OnPostText(Policy.Letter, std::string(Policy.NewsTopic).append(name), 0, std::string(text));
}

int TParserNSEBase::RecordCount(int16_t transCode, const uint8_t* body, int32_t bodyLength, const TRecordList& list)
{
    if (bodyLength < list.CountAt + 2)
        return 0;
    const int count = list.Unsigned ? LoadBEWord(body + list.CountAt) : LoadBESmallInt(body + list.CountAt);
    if (count <= 0 || count > list.Max)
        return 0;
    if (list.CountAt + 2 + static_cast<int64_t>(count) * list.Size > bodyLength) {
        if (!list.Quiet)
            LogLine(Format("%d", transCode), Format("Short body %d for %d records", bodyLength, count));
        return 0;
    }
    return count;
}

void TParserNSEBase::LogUnknownTransCode(const TNSEMessageHeader& header, int32_t bodyLength)
{
    LogLine("TransCode", Format("%d MS %d DS %d", header.TransCode, header.Length, bodyLength));
}

void TParserNSEBase::PostField(int32_t key, const char* fieldCode, double value, char kind, TDateTime time)
{
    FieldPostHook(Policy.FieldLetter, key, fieldCode, ToCurrency(value), time, kind, kNoContext);
}

void TParserNSEBase::PostBestPrices(int32_t token, int level, const uint8_t* fields, double divisor, TDateTime time)
{
    char code[3] = {'B', static_cast<char>('0' + level), 0};
    PostField(token, code, LoadBELongInt(fields + 4) / divisor, 'R', time);
    code[0] = 'M';
    PostField(token, code, LoadBELongInt(fields), 'R', time);
    code[0] = 'O';
    PostField(token, code, LoadBELongInt(fields + 12) / divisor, 'R', time);
    code[0] = 'N';
    PostField(token, code, LoadBELongInt(fields + 8), 'R', time);
}

void TParserNSEBase::PostStatus(const char* topic, double value)
{
    StatusPostHook(Policy.Letter, topic, kNoContext, ToCurrency(value), Now());
}

void TParserNSEBase::StartBhavCopyFile(const std::string& file, const std::string& header)
{
    std::string error;
    if (!WriteWholeFile(VolumePath(file), header + "\r\n", error))
        throw std::runtime_error("Cannot create file " + error);
}

void TParserNSEBase::AppendBhavCopyLine(const std::string& file, const std::string& line)
{
    if (file.empty())
        throw std::runtime_error("Bhav copy file not started");
    std::string error;
    if (!AppendText(VolumePath(file), line + "\r\n", error))
        throw std::runtime_error("Cannot append to " + error);
}
