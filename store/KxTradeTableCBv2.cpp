#include "store/KxTradeTableCBv2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "platform/xbase/XbKey.h"

namespace {

const std::vector<TXbFieldInfo> kTradeFields = {
    {"EXCH", 'C', 1},     {"TokenNo", 'I', 4}, {"TIMENO", 'I', 4}, {"BUYSELL", 'C', 1},
    {"TOTALQTY", 'I', 4, 0, true}, {"LASTRATE", 'I', 4}, {"MARK", 'C', 1}, {"OPENINT", 'I', 4},
};

const std::vector<TXbTagInfo> kTradeTags = {{"MAINKEY", "STR(TokenNo,7) + STR(TOTALQTY)"}};

// The flags a Tick2 builder gives the trades it makes from day records.
bool IsBuiltFlag(char flag) { return flag == 'O' || flag == 'H' || flag == 'L'; }

} // namespace

TTradeTable::TTradeTable() = default;

void TTradeTable::MakeKey(int32_t scrip, uint32_t totalQty, char (&key)[kTradeKeyLength])
{
    XbStrKey(scrip, kScripKeyLength, key);
    XbStrKey(totalQty, kTradeKeyLength - kScripKeyLength, key + kScripKeyLength);
}

int32_t TTradeTable::Open()
{
    if (OpenOrCreate("TradesV3", kTradeFields, kTradeTags) != 0)
        return -1;
    TXbField* handles[] = {&FExch, &FTokenNo, &FTimeNo, &FBuySell, &FTotalQty, &FLastRate, &FMark, &FOpenInt};
    for (size_t i = 0; i < kTradeFields.size(); ++i)
        *handles[i] = FieldByName(kTradeFields[i].Name.c_str());
    TableHandle->SelectTag("MAINKEY");
    return 0;
}

bool TTradeTable::SameKey(int32_t scrip, uint32_t totalQty, uint32_t length) const
{
    // A scrip's own records share its scrip key; the walks over a scrip's trades pass here.
    if (length <= kScripKeyLength && FTokenNo.AsInt() == scrip)
        return true;
    char key[kTradeKeyLength], current[kTradeKeyLength];
    MakeKey(scrip, totalQty, key);
    MakeKey(FTokenNo.AsInt(), FTotalQty.AsUInt(), current);
    return std::memcmp(key, current, length) == 0;
}

template <typename P>
bool TTradeTable::SkipToOwn(int32_t scrip, uint32_t totalQty, uint32_t length, P is)
{
    // A scrip number wider than 7 digits shares its key with the others as wide: the
    // records of the key are stepped through to the scrip's own.
    for (; !TableHandle->Eof() && SameKey(scrip, totalQty, length); TableHandle->Skip())
        if (FTokenNo.AsInt() == scrip && is())
            return true;
    return false;
}

bool TTradeTable::SeekOwn(int32_t scrip, uint32_t totalQty, uint32_t length)
{
    char key[kTradeKeyLength];
    MakeKey(scrip, totalQty, key);
    return IsOpen && TableHandle->SeekN(key, length) && SkipToOwn(scrip, totalQty, length, [] { return true; });
}

bool TTradeTable::SeekScrip(int32_t scrip) { return SeekOwn(scrip, 0, kScripKeyLength); }

bool TTradeTable::SeekTrade(int32_t scrip, uint32_t totalQty) { return SeekOwn(scrip, totalQty, kTradeKeyLength); }

template <typename F>
bool TTradeTable::ForEachTradeOf(int32_t scrip, F f)
{
    if (!SeekScrip(scrip))
        return false;
    // To the end of the scrip's key, or to the trade where f stops.
    SkipToOwn(scrip, 0, kScripKeyLength, [&f] { return !f(); });
    return true;
}

void TTradeTable::AppendTrade(char exch, int32_t scrip, int32_t time, char flag, uint32_t totalQty,
                              int32_t rate, char mark, int32_t openInt)
{
    if (!IsOpen || !TableHandle->AppendStart())
        return;
    FExch.AssignChar(exch);
    FTokenNo.AssignInt(scrip);
    FTimeNo.AssignInt(time);
    FBuySell.AssignChar(flag);
    FTotalQty.AssignUInt(totalQty);
    FLastRate.AssignInt(rate);
    FMark.AssignChar(mark);
    FOpenInt.AssignInt(openInt);
    TableHandle->Append();
}

void TTradeTable::Overwrite(int32_t time, char flag, int32_t rate, char mark, int32_t openInt)
{
    FBuySell.AssignChar(flag);
    FTimeNo.AssignInt(time);
    FLastRate.AssignInt(rate);
    FMark.AssignChar(mark);
    FOpenInt.AssignInt(openInt);
}

bool TTradeTable::PutTrade(char exch, int32_t scrip, int32_t time, char flag, uint32_t totalQty,
                           int32_t rate, char mark, int32_t openInt)
{
    if (!IsOpen)
        return false;
    if (flag == 'O') {
        // The open becomes the scrip's first trade, or corrects the open trade of its quantity;
        // a real trade there keeps its row.
        if (!SeekScrip(scrip) || FTotalQty.AsUInt() > totalQty) {
            AppendTrade(exch, scrip, time, flag, totalQty, rate, mark, openInt);
            return true;
        }
        if (FTotalQty.AsUInt() == totalQty && FBuySell.AsChar() == 'O')
            Overwrite(time, flag, rate, mark, openInt);
        return false;
    }
    if (!SeekTrade(scrip, totalQty)) {
        AppendTrade(exch, scrip, time, flag, totalQty, rate, mark, openInt);
        return true;
    }
    // A trade the Tick2 builder made comes only to a number no record holds (TakesBuiltTrade),
    // so a trade reaching a stored one is a real trade or a correction: a correction goes
    // beside the trade it corrects, or over the correction already there (the reload and
    // another server bring it again), any other takes the number from the trade there, a built
    // one too (one that took the number of a trade that came late), never from a correction.
    if (flag == 'C') {
        if (SeekCorrection(scrip, totalQty))
            Overwrite(time, flag, rate, mark, openInt);
        else
            AppendTrade(exch, scrip, time, flag, totalQty, rate, mark, openInt);
    } else if (SkipToOwn(scrip, totalQty, kTradeKeyLength, [this] { return FBuySell.AsChar() != 'C'; })) {
        const char was = FBuySell.AsChar();
        const auto at = TableHandle->RecNo();
        Overwrite(time, flag, rate, mark, openInt);
        // A real trade over a built one is new among the trades a row counts, unless the
        // built one raised the day's number as it came and was counted then.
        if (IsBuiltFlag(was) && !IsBuiltFlag(flag))
            return CameBelowATrade(exch, scrip, totalQty, at);
    }
    // A correction alone under the key came before its trade: it is the later record and stays.
    return false;
}

bool TTradeTable::CameBelowATrade(char exch, int32_t scrip, uint32_t totalQty, uint32_t recNo)
{
    bool below = false;
    ForEachTradeOf(scrip, [&] {
        below = FExch.AsChar() == exch && TableHandle->RecNo() < recNo && FTotalQty.AsUInt() > totalQty;
        return !below;
    });
    return below;
}

bool TTradeTable::SeekCorrection(int32_t scrip, uint32_t totalQty)
{
    return SkipToOwn(scrip, totalQty, kTradeKeyLength, [this] { return FBuySell.AsChar() == 'C'; });
}

bool TTradeTable::GetTradeOI(char exch, int32_t scrip, uint32_t totalQty, int32_t& openInt)
{
    if (!IsOpen)
        return false;
    if (SeekTrade(scrip, totalQty)) {
        openInt = FOpenInt.AsInt();
        return true;
    }
    // The nearest earlier trade of the same exchange and scrip, back from where the seek
    // stopped; the walk ends at the scrip's key (a smaller scrip number).
    char key[kTradeKeyLength];
    MakeKey(scrip, totalQty, key);
    TableHandle->SeekN(key, kTradeKeyLength);
    for (TableHandle->Skip(-1); !TableHandle->Bof() && SameKey(scrip, 0, kScripKeyLength);
         TableHandle->Skip(-1)) {
        if (FTokenNo.AsInt() == scrip && FExch.AsChar() == exch) {
            openInt = FOpenInt.AsInt();
            return true;
        }
    }
    return false;
}

void TTradeTable::SetTradeOI(char, int32_t scrip, uint32_t totalQty, int32_t openInt)
{
    if (openInt > 0 && SeekTrade(scrip, totalQty))
        FOpenInt.AssignInt(openInt);
}

TTradeHistoryRecord TTradeTable::CurrentHistory() const
{
    TTradeHistoryRecord r;
    r.TimeNo = FTimeNo.AsInt();
    r.Rate = static_cast<float>(FLastRate.AsInt() / 10000.0);
    r.TotalQty = FTotalQty.AsUInt();
    r.BuySell = FBuySell.AsChar();
    return r;
}

int32_t TTradeTable::ReadTradeHistory(char, int32_t scrip, uint32_t fromQty, TMemoryStream& stream, bool withOI)
{
    const int32_t limit = DateTimeToEpochSeconds(std::floor(Now()) + 1);
    int32_t count = 0;
    const bool found = ForEachTradeOf(scrip, [&] {
        if (TableHandle->Deleted())
            return true;
        const TTradeHistoryOIRecord r{CurrentHistory(), FOpenInt.AsInt()};
        if (r.Trade.TotalQty < fromQty || r.Trade.TimeNo >= limit)
            return true;
        stream.Write(&r, withOI ? sizeof(TTradeHistoryOIRecord) : sizeof(TTradeHistoryRecord));
        fromQty = r.Trade.TotalQty;
        ++count;
        return true;
    });
    if (!found)
        return 0;
    stream.SetPosition(0);
    if (OnLog)
        OnLog(Format("Reply Sent => ScripNo: %d | Records: %d | TotalQty: %u", scrip, count, fromQty));
    return count;
}

void TTradeTable::GetLastTrade(int32_t scrip, TTradeHistoryRecord& out)
{
    if (!IsOpen)
        return;
    // Past every key of the scrip, then one back.
    char key[kTradeKeyLength];
    MakeKey(scrip, 0, key);
    std::memset(key + kScripKeyLength, 0xFF, kTradeKeyLength - kScripKeyLength);
    TableHandle->SeekN(key, kTradeKeyLength);
    for (TableHandle->Skip(-1); !TableHandle->Bof() && !TableHandle->Eof() && SameKey(scrip, 0, kScripKeyLength);
         TableHandle->Skip(-1)) {
        if (FTokenNo.AsInt() == scrip) {
            out = CurrentHistory();
            return;
        }
    }
}

bool TTradeTable::DeleteTradeByKey(char, int32_t scrip, uint32_t totalQty)
{
    if (!SeekTrade(scrip, totalQty))
        return false;
    // A corrected trade's correction sits beside it under its key: both go. Marked already
    // counts as deleted.
    const bool failed =
        SkipToOwn(scrip, totalQty, kTradeKeyLength, [this] { return !TableHandle->Deleted() && !TableHandle->Delete(); });
    return !failed;
}

bool TTradeTable::DeleteScripRange(int32_t scrip, int32_t fromTime, int32_t toTime, int32_t& count)
{
    count = 0;
    ForEachTradeOf(scrip, [&] {
        const int32_t t = FTimeNo.AsInt();
        if (TableHandle->Deleted() || t < fromTime || t > toTime)
            return true;
        if (!TableHandle->Delete())
            return false;
        ++count;
        return true;
    });
    return count > 0;
}

bool TTradeTable::DeleteExchRange(char exch, int32_t fromTime, int32_t toTime, int32_t& count)
{
    count = 0;
    if (!IsOpen)
        return false;
    for (TableHandle->Top(); !TableHandle->Eof(); TableHandle->Skip()) {
        const int32_t t = FTimeNo.AsInt();
        if (TableHandle->Deleted() || FExch.AsChar() != exch || t < fromTime || t > toTime)
            continue;
        if (!TableHandle->Delete())
            break;
        ++count;
    }
    return count > 0;
}

bool TTradeTable::ReadTradeByRecNo(int32_t recNo, char& exch, int32_t& scrip, int32_t& time, char& flag,
                                   int64_t& rate, uint32_t& totalQty, int32_t& openInt, bool* marked)
{
    if (!IsOpen || recNo < 1 || recNo > RecordCount() || !TableHandle->Go(static_cast<uint32_t>(recNo)))
        return false;
    exch = FExch.AsChar();
    scrip = FTokenNo.AsInt();
    time = FTimeNo.AsInt();
    flag = FBuySell.AsChar();
    rate = FLastRate.AsInt();
    totalQty = FTotalQty.AsUInt();
    openInt = FOpenInt.AsInt();
    if (marked)
        *marked = TableHandle->Deleted();
    return true;
}

void TTradeTable::BuildRowFromTrades(char exch, int32_t scrip, TOHLCRowRecord& row)
{
    row.Exch = exch;
    row.Scrip = scrip;
    row.QtyFactor = 1;
    // A trade's record number is when it first came: the order the live rule saw them in.
    struct TArrival {
        uint32_t RecNo;
        uint32_t Qty;
        int32_t Time;
        int64_t Price;
        int32_t OpenInt;
        char Flag;
        bool Real; // unmarked, and no trade a builder made
    };
    std::vector<TArrival> arrivals;
    ForEachTradeOf(scrip, [&] {
        if (FExch.AsChar() != exch)
            return true;
        const bool live = !TableHandle->Deleted();
        const int64_t price = FLastRate.AsInt();
        arrivals.push_back({TableHandle->RecNo(), FTotalQty.AsUInt(), FTimeNo.AsInt(), price, FOpenInt.AsInt(),
                            FBuySell.AsChar(), live});
        if (!live)
            return true;
        row.PCloseRate = 0;
        row.OCloseRate = 0;
        if (row.OpenRate <= 0)
            row.OpenRate = price;
        if (price > row.HighRate)
            row.HighRate = price;
        if (price < row.LowRate || row.LowRate <= 0)
            row.LowRate = price;
        return true;
    });
    std::sort(arrivals.begin(), arrivals.end(),
              [](const TArrival& a, const TArrival& b) { return a.RecNo < b.RecNo; });
    // An open, high or low trade that came below a number already there (deleted or not) is
    // one a Tick2 builder made from a day record: never the close, nor counted. One that
    // raised the number is a trade the row took as its last, as the live rule did (a row's
    // first trades, a real trade the international rule marked).
    uint32_t came = 0;
    for (TArrival& a : arrivals) {
        if (came > a.Qty && IsBuiltFlag(a.Flag))
            a.Real = false;
        came = std::max(came, a.Qty);
    }
    std::erase_if(arrivals, [](const TArrival& a) { return !a.Real; });
    // A late trade moved none of these, as it did not live.
    for (const TArrival& a : arrivals) {
        const uint32_t p = row.TotalQty;
        if (p > a.Qty)
            continue;
        if (a.Time > 0 && a.Time > row.Time)
            row.Time = a.Time;
        row.LastRate = a.Price;
        row.TotalQty = a.Qty;
        if (a.Qty > 0) {
            row.AvgRate = AverageRate(p, row.AvgRate, a.Qty - p, a.Price, a.Qty);
            row.OpenInt = a.OpenInt;
        }
    }
    // The count is of the trades held, late ones too, a corrected one once.
    std::sort(arrivals.begin(), arrivals.end(), [](const TArrival& a, const TArrival& b) { return a.Qty < b.Qty; });
    row.Trades = static_cast<int32_t>(
        std::unique(arrivals.begin(), arrivals.end(), [](const TArrival& a, const TArrival& b) { return a.Qty == b.Qty; }) -
        arrivals.begin());
}

bool TTradeTable::TradeDeleted(int32_t scrip, uint32_t totalQty)
{
    return SeekTrade(scrip, totalQty) &&
           !SkipToOwn(scrip, totalQty, kTradeKeyLength, [this] { return !TableHandle->Deleted(); });
}

bool TTradeTable::TakesBuiltTrade(int32_t scrip, uint32_t totalQty, char flag)
{
    // 0 is no number: such a trade reached clients as one numbered 0.
    if (!IsOpen || totalQty == 0)
        return false;
    if (flag == 'O')
        return !SeekScrip(scrip) || FTotalQty.AsUInt() > totalQty ||
               (FTotalQty.AsUInt() == totalQty && FBuySell.AsChar() == 'O' && !TableHandle->Deleted());
    // A marked record holds its key too: a trade put there would stay deleted.
    return !SeekTrade(scrip, totalQty);
}

uint32_t TTradeTable::FreeBuiltTradeQty(int32_t scrip, uint32_t from, uint32_t under)
{
    uint32_t tries = kBuiltTradeTries;
    for (uint32_t qty = from; qty >= 1 && tries > 0; --qty, --tries)
        if (!SeekTrade(scrip, qty))
            return qty;
    // Each one down to 1 held (a row of one or two lots, its open trade at the lowest): the
    // numbers between the start and the row's quantity.
    for (uint32_t qty = from + 1; qty < under && tries > 0; ++qty, --tries)
        if (!SeekTrade(scrip, qty))
            return qty;
    return 0;
}
