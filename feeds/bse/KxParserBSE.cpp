#include "feeds/bse/KxParserBSE.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "foundation/KxCounter.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

enum class TAction { Touchline, News, Prices, NormalSession, Picture, Sensex, Time, Index, Var, AuctionSession };

// What the decoder knows of a message type: its fixed part (header included), where its
// record count lies (-1: none; -2: as many records as fit), the records' size, and for
// market pictures the layout, for sensex values the source letter.
struct TMessageType {
    int32_t Type;
    const char* Name;
    TAction Action;
    int Fixed;
    int CountAt;
    int RecordSize;
    int Layout;
    char Source;
};

constexpr int kNoCount = -1, kWhatFits = -2;

constexpr TMessageType kTypes[] = {
    {1901, "Touchline", TAction::Touchline, 16, 14, 32, 0, 0},
    {1902, "News", TAction::News, 64, kNoCount, 0, 0, 0},
    {1903, "Open Price", TAction::Prices, 16, 14, 8, 0, 0},
    {1904, "Close Price", TAction::Prices, 16, 14, 8, 0, 0},
    {1905, "Normal Session", TAction::NormalSession, 14, kNoCount, 0, 0, 0},
    {1906, "Market Picture", TAction::Picture, 20, 16, 144, 0, 0},
    {1907, "Sensex", TAction::Sensex, 20, kNoCount, 0, 0, 'C'},
    {1908, "Time", TAction::Time, 18, kNoCount, 0, 0, 0},
    {1911, "Sensex", TAction::Sensex, 24, kNoCount, 0, 0, 'I'},
    {1947, "Index", TAction::Index, 24, 14, 32, 0, 0},
    {1948, "Index", TAction::Index, 24, 14, 32, 0, 0},
    {2007, "Market Picture", TAction::Picture, 36, kWhatFits, 152, 1, 0},
    {2011, "Index", TAction::Index, 36, 34, 40, 0, 0},
    {2012, "Index", TAction::Index, 36, 34, 40, 0, 0},
    {2020, "Market Picture", TAction::Picture, 36, 34, 264, 2, 0},
    {4444, "VaR", TAction::Var, 16, 14, 12, 0, 0},
    {10901, "Auction Session", TAction::AuctionSession, 14, kNoCount, 0, 0, 0},
};

constexpr int32_t kFirstType = 1900, kLastType = 10901;

const TMessageType* TypeOf(int32_t type)
{
    for (const TMessageType& t : kTypes)
        if (t.Type == type)
            return &t;
    return nullptr;
}

// Where the three market-picture layouts keep the fields that differ; the first ten
// fields (scrip code to last traded price) lie alike in all three. A depth level holds
// the bid price and quantity, then at Offer the offer price and quantity.
struct TPictureLayout {
    int TotalBuy;
    int Unit;
    int Extra;
    int Depth;
    int Stride;
    int Offer;
};
constexpr TPictureLayout kLayouts[] = {{40, 48, 52, 64, 16, 8}, {40, 48, 52, 72, 16, 8}, {64, 72, 76, 104, 32, 16}};

int32_t I32(const uint8_t* p, int offset) { return LoadLE<int32_t>(p + offset); }
float Price(const uint8_t* p, int offset) { return static_cast<float>(I32(p, offset) / 100.0); }

// The traded value in ten-thousandths of a rupee: hundredths of the unit, a lakh or a crore.
int64_t TradedValue(int32_t raw, char unit)
{
    const int64_t multiplier = unit == 'L' ? 100'000 : unit == 'C' ? 10'000'000 : 1;
    // |raw| < 2^31, so raw x 10^9 stays well inside the int64 range.
    return raw * multiplier * 100;
}

int32_t TickTime(TDateTime t) { return DateTimeToEpochSeconds(t); }

} // namespace

const std::vector<TBSEIndexCode>& DefaultBSEIndexCodes()
{
    static const std::vector<TBSEIndexCode> codes = {
        {1, 13456},    {2, 13457},    {3, 13458},    {4, 13460},    {5, 13461},    {6, 13462},    {7, 13463},
        {8, 13464},    {9, 13465},    {10, 13467},   {11, 13466},   {12, 44155},   {13, 33266},   {14, 33267},
        {15, 33268},   {16, 48967},   {17, 49017},   {18, 13468},   {19, 35727},   {20, 13459},   {21, 38739},
        {22, 8500},    {23, 665344},  {24, 899047},  {25, 1319234}, {26, 1577886}, {27, 1578289}, {28, 2332308},
        {29, 2504226}, {30, 48967},   {31, 49017},   {32, 13462},   {33, 13465},   {34, 13461},   {35, 3251302},
    };
    return codes;
}

TFormParserBSE::TFormParserBSE() : TFormParserBSE(GetExePath() + "BSEIndexCodes.ini") {}

TFormParserBSE::TFormParserBSE(const std::string& indexCodesFile)
    : TFeedParser("FormParserBSE", TOwner::Application), MemoFlow(kFlowLines, "BSE(IML) Parser")
{
    Caption = "BSE(IML) Parser";
    FrameErrorDump.Suffix = "BSE.txt";
    FrameErrorDump.DatePattern = "yymmdd.hhnn";
    FrameNewsDump.Suffix = "BSE.txt";
    FrameNewsDump.DatePattern = "yymmdd.";
    FrameVarDump.Suffix = "BSEVAR.csv";
    FrameVarDump.DatePattern = "yymmdd";
    for (TFrameDumpFile* f : {&FrameErrorDump, &FrameNewsDump, &FrameVarDump})
        f->OnLog = [this](const std::string& line) { AddFlow(FormatDateTime("hh:nn:ss:zzz ", Now()) + line); };
    LoadIndexCodes(indexCodesFile);
}

void TFormParserBSE::LoadIndexCodes(const std::string& fileName)
{
    FIndexCodes.clear();
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec)) {
        const TIniFile ini(fileName);
        for (const auto& [key, value] : ini.ReadSectionValues("BSEIndex"))
            FIndexCodes.push_back({StrToIntDef(key, 0), StrToIntDef(value, 0)});
        return;
    }
    FIndexCodes = DefaultBSEIndexCodes();
    try {
        TIniFile ini(fileName);
        for (const TBSEIndexCode& c : FIndexCodes)
            ini.WriteInteger("BSEIndex", std::to_string(c.Code), c.ScripNo);
    } catch (const std::exception& e) {
        AddFlow(FormatDateTime("hh:nn:ss:zzz ", Now()) + "BSEIndexCodes," + e.what());
    }
}

const char* TFormParserBSE::TypeName(int32_t type)
{
    const TMessageType* t = TypeOf(type);
    return t ? t->Name : "";
}

int32_t TFormParserBSE::IndexScripNo(int32_t code) const
{
    for (const TBSEIndexCode& c : FIndexCodes)
        if (c.Code == code)
            return c.ScripNo;
    return 0;
}

void TFormParserBSE::CreateDumpFiles()
{
    for (TFrameDumpFile* f : {&FrameErrorDump, &FrameNewsDump, &FrameVarDump}) {
        f->Folder = DumpFolder;
        f->GetFileName(true);
    }
}

void TFormParserBSE::ButtonResetVarFileClick()
{
    FrameVarDump.CloseFile();
    FrameVarDump.SpeedButtonResetClick();
}

void TFormParserBSE::ProcessData(const std::string&, int32_t, TDateTime receiveTime, const uint8_t* data,
                                 int32_t length)
{
    length = CountDelivery(receiveTime, data, length);
    if (CheckBoxProcess) {
        FQueue.Write(data, length);
        MessageLoop(receiveTime);
    }
    ShowCounters();
}

void TFormParserBSE::MessageLoop(TDateTime receiveTime)
{
    try {
        while (FQueue.DataLength() >= kHeaderSize) {
            int32_t queued = 0;
            const uint8_t* p = FQueue.PeekPointer(queued);
            if (!ValidHeader(p)) {
                Consume(1, true);
                continue;
            }
            const int32_t size = I32(p, 4), type = I32(p, 8);
            Stats.MsgName = type;
            if (queued < size + 8) {
                if (CheckBoxShowFlow)
                    FlowLine("Bad Header", Format("%d %d %d %d", type, size, I32(p, 0), queued));
                break;
            }
            Dispatch({p, size + 8, type}, receiveTime);
        }
    } catch (const std::exception& e) {
        ErrorLine("Error ", e.what());
    }
    WrCount = FQueue.WriteIndex;
    RdCount = FQueue.ReadIndex;
    // A message is never carried to the next delivery.
    if (const int32_t left = FQueue.DataLength(); left > 0) {
        if (CheckBoxShowFlow)
            FlowLine("Removed", Format("%d", left));
        Consume(left, true);
    }
    FQueue.Clear();
}

bool TFormParserBSE::ValidHeader(const uint8_t* p)
{
    const int32_t size = I32(p, 4), type = I32(p, 8);
    if (I32(p, 0) != 0 || size < -kMaxSize || size > kMaxSize || type < kFirstType || type > kLastType)
        return false;
    const TMessageType* t = TypeOf(type);
    // A size that would not cover its own fixed part cannot be skipped by: it is no header.
    if (size + 8 < (t ? t->Fixed : kHeaderSize)) {
        AddWrapping(ShortMessages, 1);
        return false;
    }
    return true;
}

int32_t TFormParserBSE::RecordCount(const TMessage& m, int fixed, int countAt, int recordSize)
{
    const int32_t fit = (m.Size - fixed) / recordSize;
    if (countAt == kWhatFits)
        return fit;
    return std::min<int32_t>(LoadLE<uint16_t>(m.P + countAt), fit);
}

void TFormParserBSE::Consume(int32_t n, bool rejected)
{
    FQueue.Remove(n);
    if (rejected)
        AddWrapping(Stats.RejectBytes, n);
}

void TFormParserBSE::Dispatch(const TMessage& m, TDateTime receiveTime)
{
    AddWrapping(Stats.MsgNo, 1);
    const int32_t size = m.Size - 8;
    if (CheckBoxShowFlow)
        FlowLine("Parse", Format("Msg %d size %d ", m.Type, size));
    if ((m.Type < 1901 || m.Type > 2050) && m.Type != 4444)
        ErrorLine("Parse", Format("Msg %d size %d ", m.Type, size));
    if (PreviousType == 4444 && m.Type != 4444)
        FlowLine("VAR % ", "Over");

    const TMessageType* t = TypeOf(m.Type);
    if (!t) {
        Consume(m.Size, true);
        ErrorLine("BSE", Format("Msg %d size %d not processed", m.Type, size));
        PreviousType = m.Type;
        return;
    }
    const int32_t count = t->RecordSize > 0 ? RecordCount(m, t->Fixed, t->CountAt, t->RecordSize) : 0;
    // The types with a record count keep what follows their records queued, where it is
    // skipped as invalid headers; market pictures drop the rest of their message.
    int32_t used = t->RecordSize > 0 ? t->Fixed + count * t->RecordSize : m.Size;
    switch (t->Action) {
    case TAction::Touchline:
        Touchlines(m, count, receiveTime);
        break;
    case TAction::News: {
        const std::string text = LogSafeText(TrimView(FixedText(m.P + 24, 40)));
        NewsLine(text);
        FlowLine("BSE", text);
        break;
    }
    case TAction::Prices:
        break;
    case TAction::NormalSession:
        SessionChanged("Normal Session Changed to  : ", m);
        break;
    case TAction::AuctionSession:
        SessionChanged("Auction Session Changed to  : ", m);
        break;
    case TAction::Picture:
        MarketPictures(m, t->Layout, t->Fixed, t->RecordSize, count, receiveTime);
        Consume(used, false);
        Consume(m.Size - used, true);
        used = 0;
        break;
    case TAction::Sensex:
        Sensex(I32(m.P, 16), t->Source, receiveTime);
        break;
    case TAction::Time:
        ExchangeTime(m, receiveTime);
        break;
    case TAction::Index:
        IndexRecords(m, t->Fixed, t->RecordSize, count, receiveTime);
        break;
    case TAction::Var:
        if (PreviousType != 4444)
            FlowLine("VAR % ", "Started");
        VarRecords(m, count);
        break;
    }
    if (used > 0)
        Consume(used, false);
    PreviousType = m.Type;
}

void TFormParserBSE::Touchlines(const TMessage& m, int32_t count, TDateTime receiveTime)
{
    const int32_t time = TickTime(receiveTime);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = m.P + 16 + i * 32;
        const int32_t code = I32(r, 0), bidQty = I32(r, 8), offerQty = I32(r, 20);
        const uint32_t traded = LoadLE<uint32_t>(r + 28);
        TTick2 t;
        InitTick2(t, 'B');
        t.Time = time;
        t.ScripNo = code;
        if (traded != 0) {
            t.Kind = 'T';
            Tick2Set<float>(t, T2::TPrice, Price(r, 24));
            Tick2Set<uint32_t>(t, T2::TTotalQty, traded);
            t.Flag = 'T';
            if (OnTick2)
                OnTick2(t);
        }
        if (bidQty <= 65000 && offerQty <= 65000) {
            InitTick2(t, 'B');
            t.Time = time;
            t.ScripNo = code;
            t.Kind = '1';
            Tick2Set<float>(t, T2::LBidPrice, Price(r, 4));
            Tick2Set<float>(t, T2::LOfferPrice, Price(r, 16));
            Tick2Set<uint16_t>(t, T2::LBidQty, static_cast<uint16_t>(bidQty));
            Tick2Set<uint16_t>(t, T2::LOfferQty, static_cast<uint16_t>(offerQty));
            if (OnTick2)
                OnTick2(t);
        }
    }
}

void TFormParserBSE::MarketPictures(const TMessage& m, int layout, int fixed, int recordSize, int32_t count,
                                    TDateTime receiveTime)
{
    const TPictureLayout& l = kLayouts[layout];
    TShortQuoteRecord& q = FQuote;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = m.P + fixed + i * recordSize;
        q.Kind = 'M';
        q.ScripNo = 0;
        q.Exch = 'B';
        q.Token = I32(r, 0);
        q.RecordTime = receiveTime;
        q.Open = Price(r, 4);
        q.Close = Price(r, 8);
        q.High = std::max(0.0f, Price(r, 12));
        q.Low = std::max(0.0f, Price(r, 16));
        q.TradedValueCompanion = I32(r, 20);
        q.Volume = I32(r, 24);
        q.TradedValue = TradedValue(I32(r, 28), static_cast<char>(r[l.Unit]));
        q.LastQty = I32(r, 32);
        q.LastPrice = Price(r, 36);
        q.TotalBuyQty = I32(r, l.TotalBuy);
        q.TotalSellQty = I32(r, l.TotalBuy + 4);
        q.Flag = static_cast<char>(r[l.Unit + 1]);
        // The two extra prices travel as floats in the record's two 4-byte fields.
        const float extra1 = Price(r, l.Extra), extra2 = Price(r, l.Extra + 4);
        std::memcpy(&q.Extra1, &extra1, sizeof extra1);
        std::memcpy(&q.Extra2, &extra2, sizeof extra2);
        q.AvgPrice = Price(r, l.Extra + 8);
        for (int k = 0; k < 5; ++k) {
            const uint8_t* level = r + l.Depth + k * l.Stride;
            q.BidPrice[k] = Price(level, 0);
            q.BidQty[k] = I32(level, 4);
            q.OfferPrice[k] = Price(level, l.Offer);
            q.OfferQty[k] = I32(level, l.Offer + 4);
        }
        if (OnRecord)
            OnRecord(q);
    }
}

void TFormParserBSE::IndexRecords(const TMessage& m, int fixed, int recordSize, int32_t count,
                                  TDateTime receiveTime)
{
    TIndexRecord x;
    x.Exch = 'B';
    x.RecordTime = receiveTime;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = m.P + fixed + i * recordSize;
        const int32_t code = I32(r, 0);
        x.ScripNo = IndexScripNo(code);
        x.High = Price(r, 4);
        x.Low = Price(r, 8);
        x.Open = Price(r, 12);
        x.Close = Price(r, 16);
        x.Current = Price(r, 20);
        if (OnIndexRecord) {
            char digits[12];
            const int n = std::snprintf(digits, sizeof digits, "%d", code);
            OnIndexRecord(x, std::string_view(digits, static_cast<size_t>(n)));
        }
    }
}

void TFormParserBSE::Sensex(int32_t value, char source, TDateTime receiveTime)
{
    if (value == LastSensex)
        return;
    const int32_t last = LastSensex;
    LastSensex = value;
    if (last == 0) {
        ErrorLine("sensex", Format("ignoring 1st value %9.2f", value / 100.0));
        return;
    }
    TTick2 t;
    InitTick2(t, 'R');
    t.Time = TickTime(receiveTime);
    t.ScripNo = kSensexScripNo;
    t.Kind = 'T';
    Tick2Set<float>(t, T2::TPrice, static_cast<float>(value / 100.0));
    // The sensex has no volume: its trade number counts the seconds of its time, as the
    // tick store's numbers for trades without one do.
    Tick2Set<int32_t>(t, T2::TTotalQty, SyntheticTradeNumber(t.Time));
    t.Flag = 'T';
    if (OnTick2)
        OnTick2(t);
    AddFlow(Format("%s sensex %8.2f Src %c", FormatDateTime("hh:nn:ss:zzz ", Now()).c_str(), value / 100.0, source));
}

void TFormParserBSE::ExchangeTime(const TMessage& m, TDateTime)
{
    if (!CheckBoxSetClock)
        return;
    const unsigned hour = LoadLE<uint16_t>(m.P + 14), minute = LoadLE<uint16_t>(m.P + 16);
    TDateTime time = 0;
    if (!TryEncodeTime(static_cast<int>(hour), static_cast<int>(minute), 0, 0, time)) {
        ErrorLine("Time", Format("%u:%u is no time of day", hour, minute));
        return;
    }
    const TDateTime now = Now();
    const double offset = std::nearbyint((std::floor(now) + time - now) * 86400.0);
    LabelClockOffset = Format("Exchange time %02u:%02u, clock %+.0f s", hour, minute, offset);
    AddFlow(FormatDateTime("hh:nn:ss:zzz ", now) + "Clock," + LabelClockOffset);
}

void TFormParserBSE::VarRecords(const TMessage& m, int32_t count)
{
    const std::string time = FormatDateTime("hh:nn:ss", Now());
    // A message's records reach the file in one write.
    FrameVarDump.BeginBatch();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = m.P + 16 + i * 12;
        FrameVarDump.WriteLine(Format("%d,%5.2f,%5.2f,", I32(r, 0), I32(r, 4) / 100.0, I32(r, 8) / 100.0) + time);
    }
    FrameVarDump.EndBatch();
}

void TFormParserBSE::SessionChanged(const char* what, const TMessage& m)
{
    const std::string text = what + std::to_string(LoadLE<uint16_t>(m.P + 12));
    NewsLine(text);
    FlowLine("BSE", text);
}

void TFormParserBSE::ErrorLine(std::string_view name, std::string_view text)
{
    std::string line = FormatDateTime("hh:nn:ss", Now());
    line.append(" ").append(TrimView(text));
    AppendFormat(line, " Last %d", PreviousType);
    FrameErrorDump.WriteLine(line);
    AddFlow(std::string(name) + "," + line);
}

void TFormParserBSE::NewsLine(std::string_view text)
{
    FrameNewsDump.WriteLine(FormatDateTime("hh:nn:ss", Now()) + " " + std::string(text));
}

void TFormParserBSE::FlowLine(std::string_view first, std::string_view second)
{
    if (!CheckBoxShowFlow)
        return;
    std::string line = FormatDateTime("hh:nn:ss:zzz ", Now());
    line.append(first).append(",").append(second);
    AddFlow(line);
}
