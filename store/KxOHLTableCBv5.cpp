#include "store/KxOHLTableCBv5.h"

#include <cstring>

namespace {

const std::vector<TXbFieldInfo>& OHLCFields()
{
    static const std::vector<TXbFieldInfo> fields = {
        {"ScripNo", 'I', 4},    {"Exch", 'C', 1},      {"Timeno", 'I', 4},     {"PCloseRate", 'Y', 8, 4},
        {"OpenRate", 'Y', 8, 4}, {"HighRate", 'Y', 8, 4}, {"LowRate", 'Y', 8, 4}, {"LastRate", 'Y', 8, 4},
        {"OCloseRate", 'Y', 8, 4}, {"AvgRate", 'Y', 8, 4}, {"QtyFactor", 'I', 4}, {"TotalQty", 'I', 4, 0, true},
        {"Trades", 'I', 4},     {"OpenInt", 'I', 4},   {"BidRate", 'Y', 8, 4}, {"OfferRate", 'Y', 8, 4},
        {"OpenQty", 'I', 4},    {"HighQty", 'I', 4},   {"LowQty", 'I', 4},
    };
    return fields;
}

const std::vector<TXbTagInfo> kOHLCTags = {{"Mainkey", "ScripNo"}};

constexpr int64_t kScale = 10'000;

} // namespace

void ClearOHLCRow(TOHLCRowRecord& row)
{
    std::memset(&row, 0, sizeof row);
    row.Exch = ' ';
}

struct TOHLCTable::TCode {
    char Code[3];
    TXbField TOHLCTable::*Field;
    bool Quantity; // kept as a whole number, passed x 10,000
    bool Unsigned;
};

TOHLCTable::TOHLCTable() = default;

const TOHLCTable::TCode* TOHLCTable::FindCode(std::string_view code)
{
    static const TCode codes[] = {
        {"PC", &TOHLCTable::FPCloseRate, false, false}, {"OP", &TOHLCTable::FOpenRate, false, false},
        {"HI", &TOHLCTable::FHighRate, false, false},   {"LO", &TOHLCTable::FLowRate, false, false},
        {"LR", &TOHLCTable::FLastRate, false, false},   {"OC", &TOHLCTable::FLastRate, false, false},
        {"AR", &TOHLCTable::FAvgRate, false, false},    {"TQ", &TOHLCTable::FTotalQty, true, true},
        {"TC", &TOHLCTable::FTrades, true, false},      {"OI", &TOHLCTable::FOpenInt, true, false},
        {"B1", &TOHLCTable::FBidRate, false, false},    {"O1", &TOHLCTable::FOfferRate, false, false},
        {"OQ", &TOHLCTable::FOpenQty, true, false},     {"HQ", &TOHLCTable::FHighQty, true, false},
        {"LQ", &TOHLCTable::FLowQty, true, false},
    };
    for (const TCode& c : codes) {
        if (code == c.Code)
            return &c;
    }
    return nullptr;
}

int32_t TOHLCTable::Open()
{
    if (OpenOrCreate("OHLCV6", OHLCFields(), kOHLCTags) != 0)
        return -1;
    TXbField* handles[] = {&FScripNo, &FExch,      &FTimeno,   &FPCloseRate, &FOpenRate, &FHighRate, &FLowRate,
                           &FLastRate, &FOCloseRate, &FAvgRate, &FQtyFactor, &FTotalQty, &FTrades,  &FOpenInt,
                           &FBidRate,  &FOfferRate, &FOpenQty, &FHighQty,    &FLowQty};
    for (size_t i = 0; i < OHLCFields().size(); ++i)
        *handles[i] = FieldByName(OHLCFields()[i].Name.c_str());
    TableHandle->SelectTag("Mainkey");
    return 0;
}

bool TOHLCTable::SeekScrip(int32_t scrip) { return IsOpen && TableHandle->SeekDouble(scrip); }

void TOHLCTable::ReadRow(TOHLCRowRecord& row)
{
    row.Exch = FExch.AsChar();
    row.Scrip = FScripNo.AsInt();
    row.Time = FTimeno.AsInt();
    row.PCloseRate = FPCloseRate.AsCurrency();
    row.OpenRate = FOpenRate.AsCurrency();
    row.HighRate = FHighRate.AsCurrency();
    row.LowRate = FLowRate.AsCurrency();
    row.LastRate = FLastRate.AsCurrency();
    row.OCloseRate = FOCloseRate.AsCurrency();
    row.AvgRate = FAvgRate.AsCurrency();
    row.TotalQty = FTotalQty.AsUInt();
    row.Trades = FTrades.AsInt();
    row.OpenInt = FOpenInt.AsInt();
    row.QtyFactor = FQtyFactor.AsInt();
    row.BidRate = FBidRate.AsCurrency();
    row.OfferRate = FOfferRate.AsCurrency();
    row.OpenQty = FOpenQty.AsInt();
    row.HighQty = FHighQty.AsInt();
    row.LowQty = FLowQty.AsInt();
    if (row.AvgRate > row.HighRate || row.AvgRate < row.LowRate)
        row.AvgRate = row.LastRate;
}

void TOHLCTable::WriteRow(const TOHLCRowRecord& row)
{
    const int64_t pclose = row.PCloseRate > 0 ? row.PCloseRate : FOCloseRate.AsCurrency();
    FExch.AssignChar(row.Exch);
    FScripNo.AssignInt(row.Scrip);
    FTimeno.AssignInt(row.Time);
    FPCloseRate.AssignCurrency(pclose);
    FOpenRate.AssignCurrency(row.OpenRate);
    FHighRate.AssignCurrency(row.HighRate);
    FLowRate.AssignCurrency(row.LowRate);
    FLastRate.AssignCurrency(row.LastRate);
    FOCloseRate.AssignCurrency(row.OCloseRate);
    FAvgRate.AssignCurrency(row.AvgRate);
    FQtyFactor.AssignInt(row.QtyFactor);
    FTotalQty.AssignUInt(row.TotalQty);
    FTrades.AssignInt(row.Trades);
    FOpenInt.AssignInt(row.OpenInt);
    FBidRate.AssignCurrency(row.BidRate);
    FOfferRate.AssignCurrency(row.OfferRate);
    FOpenQty.AssignInt(row.OpenQty);
    FHighQty.AssignInt(row.HighQty);
    FLowQty.AssignInt(row.LowQty);
}

void TOHLCTable::GetRow(char exch, int32_t scrip, bool& found, TOHLCRowRecord& row)
{
    ClearOHLCRow(row);
    found = SeekScrip(scrip);
    if (found) {
        ReadRow(row);
        return;
    }
    row.Exch = exch;
    row.Scrip = scrip;
}

void TOHLCTable::GetBidOffer(int32_t scrip, bool& found, int64_t& bid, int64_t& offer)
{
    found = SeekScrip(scrip);
    if (found) {
        bid = FBidRate.AsCurrency();
        offer = FOfferRate.AsCurrency();
    }
}

bool TOHLCTable::ReadRowByRecNo(int32_t recNo, TOHLCRowRecord& row)
{
    if (!IsOpen || recNo > RecordCount())
        return false;
    TableHandle->SelectTag("");
    const bool ok = recNo > 0 && TableHandle->Go(static_cast<uint32_t>(recNo));
    if (ok)
        ReadRow(row);
    TableHandle->SelectTag("Mainkey");
    return ok;
}

void TOHLCTable::SetField(std::string_view code, int64_t value)
{
    const TCode* c = FindCode(code);
    if (!c)
        return;
    TXbField& field = this->*(c->Field);
    if (c->Quantity) {
        field.AssignUInt(static_cast<uint32_t>(RoundDiv(value, kScale)));
        return;
    }
    if (c->Field == &TOHLCTable::FAvgRate &&
        !(FLowRate.AsCurrency() <= value && value <= FHighRate.AsCurrency()))
        value = FLastRate.AsCurrency();
    field.AssignCurrency(value);
}

void TOHLCTable::GetField(std::string_view code, int64_t& value)
{
    const TCode* c = FindCode(code);
    if (!c)
        return;
    const TXbField& field = this->*(c->Field);
    if (!c->Quantity)
        value = field.AsCurrency();
    else
        value = (c->Unsigned ? static_cast<int64_t>(field.AsUInt()) : field.AsInt()) * kScale;
}

bool TOHLCTable::StartNewRow(char exch, int32_t scrip, int32_t time, int32_t openInt)
{
    if (!IsOpen || !TableHandle->AppendStart() || !TableHandle->Blank())
        return false;
    FExch.AssignChar(exch);
    FScripNo.AssignInt(scrip);
    FTimeno.AssignInt(time);
    FOpenInt.AssignInt(openInt);
    return true;
}

void TOHLCTable::ApplyTrade(char exch, int32_t scrip, int32_t time, uint32_t totalQty, int64_t rate,
                            TMoves moves, int32_t openInt, bool setOpenQty, bool* newHigh, bool* newLow)
{
    const bool moveHigh = moves == TMoves::All || moves == TMoves::High;
    const bool moveLow = moves == TMoves::All || moves == TMoves::Low;
    if (!SeekScrip(scrip)) {
        if (!StartNewRow(exch, scrip, time, openInt))
            return;
        if (moves == TMoves::All)
            FOpenRate.AssignCurrency(rate);
        if (moveHigh)
            FHighRate.AssignCurrency(rate);
        if (moveLow)
            FLowRate.AssignCurrency(rate);
        FLastRate.AssignCurrency(rate);
        FAvgRate.AssignCurrency(rate);
        FTotalQty.AssignUInt(totalQty);
        FTrades.AssignInt(1);
        FOpenQty.AssignUInt(setOpenQty ? totalQty : 0);
        TableHandle->Append();
        return;
    }
    const uint32_t q0 = FTotalQty.AsUInt();
    const int32_t t0 = FTimeno.AsInt();
    if (q0 <= totalQty) {
        if (time > t0)
            FTimeno.AssignInt(time);
        FLastRate.AssignCurrency(rate);
        FTotalQty.AssignUInt(totalQty);
    }
    if (moves == TMoves::All && FOpenRate.AsCurrency() <= 0)
        FOpenRate.AssignCurrency(rate);
    if (moveHigh && RaiseHigh(rate) && newHigh)
        *newHigh = true;
    if (moveLow && LowerLow(rate) && newLow)
        *newLow = true;
    if (time >= t0)
        FOpenInt.AssignInt(openInt);
    if (q0 > totalQty || totalQty == 0)
        return;
    // The quantity factor multiplies every term of the average and cancels out of it. A row
    // that counts no trade yet (a day record started it) holds no traded quantity for the
    // average to weigh: its first trade starts it, as in a row rebuilt from the trades.
    const uint32_t weighed = FTrades.AsInt() > 0 ? q0 : 0;
    FAvgRate.AssignCurrency(AverageRate(weighed, FAvgRate.AsCurrency(), totalQty - weighed, rate, totalQty));
    if (q0 < totalQty)
        FTrades.AssignInt(FTrades.AsInt() + 1);
    if (setOpenQty)
        FOpenQty.AssignUInt(totalQty);
}

bool TOHLCTable::RaiseHigh(int64_t rate)
{
    const int64_t high = FHighRate.AsCurrency();
    if (rate <= high)
        return false;
    FHighRate.AssignCurrency(rate);
    return high > 0;
}

bool TOHLCTable::LowerLow(int64_t rate)
{
    const int64_t low = FLowRate.AsCurrency();
    if (rate >= low && low > 0)
        return false;
    FLowRate.AssignCurrency(rate);
    return low > 0;
}

void TOHLCTable::WidenRange(int32_t scrip, int64_t high, int64_t low)
{
    if (!SeekScrip(scrip))
        return;
    if (high > 0)
        RaiseHigh(high);
    if (low > 0)
        LowerLow(low);
}

void TOHLCTable::CountTrade(int32_t scrip)
{
    if (SeekScrip(scrip))
        FTrades.AssignInt(FTrades.AsInt() + 1);
}

void TOHLCTable::UpdateFromTrade(char exch, int32_t scrip, int32_t time, uint32_t totalQty, int64_t rate,
                                 char flag, int32_t openInt, bool setOpenQty)
{
    TMoves moves = TMoves::None;
    if (flag == 'O' || InternationalData)
        moves = TMoves::All;
    else if (flag == 'H')
        moves = TMoves::High;
    else if (flag == 'L')
        moves = TMoves::Low;
    ApplyTrade(exch, scrip, time, totalQty, rate, moves, openInt, setOpenQty, nullptr, nullptr);
}

void TOHLCTable::UpdateFromTradeIntl(char exch, int32_t scrip, int32_t time, uint32_t totalQty, int64_t rate,
                                     int32_t openInt, bool setOpenQty, bool& newHigh, bool& newLow)
{
    newHigh = false;
    newLow = false;
    ApplyTrade(exch, scrip, time, totalQty, rate, TMoves::All, openInt, setOpenQty, &newHigh, &newLow);
}

void TOHLCTable::ApplyBestBidOffer(char exch, int32_t scrip, int32_t time, int64_t bid, int64_t offer,
                                   int32_t openInt)
{
    if (SeekScrip(scrip)) {
        FBidRate.AssignCurrency(bid);
        FOfferRate.AssignCurrency(offer);
        FOpenInt.AssignInt(openInt);
        return;
    }
    if (!StartNewRow(exch, scrip, time, openInt))
        return;
    FBidRate.AssignCurrency(bid);
    FOfferRate.AssignCurrency(offer);
    TableHandle->Append();
}

void TOHLCTable::SetFieldIfNewer(char exch, int32_t scrip, int32_t time, std::string_view code,
                                 int64_t value, int32_t openInt)
{
    if (SeekScrip(scrip)) {
        const bool anyTime = code == "OP" || code == "OQ" || code == "HQ" || code == "LQ";
        if (FTimeno.AsInt() > time && !anyTime)
            return;
        int64_t current = 0;
        GetField(code, current);
        if (current != value) {
            FTimeno.AssignInt(time);
            SetField(code, value);
        }
        return;
    }
    if (!StartNewRow(exch, scrip, time, openInt))
        return;
    SetField(code, value);
    TableHandle->Append();
}

void TOHLCTable::UpsertRow(const TOHLCRowRecord& row)
{
    if (SeekScrip(row.Scrip)) {
        if (row.Time >= FTimeno.AsInt())
            WriteRow(row);
        return;
    }
    if (!IsOpen || !TableHandle->AppendStart() || !TableHandle->Blank())
        return;
    WriteRow(row);
    TableHandle->Append();
}

void TOHLCTable::RebuildCurrent(char exch, int32_t scrip)
{
    TOHLCRowRecord row;
    ClearOHLCRow(row);
    row.Exch = exch;
    row.Scrip = scrip;
    if (OnGetRowSummary) {
        OnGetRowSummary(exch, scrip, row);
        // What the trades cannot tell stays as the live rules left it. Outside international
        // data only the exchange's day records set the open, high and low (its built trades
        // may stay out of the trade table): the day's range stays, and so does an unset one.
        if (!InternationalData) {
            row.OpenRate = FOpenRate.AsCurrency();
            row.HighRate = FHighRate.AsCurrency();
            row.LowRate = FLowRate.AsCurrency();
        }
        row.BidRate = FBidRate.AsCurrency();
        row.OfferRate = FOfferRate.AsCurrency();
        row.QtyFactor = FQtyFactor.AsInt();
        row.OpenQty = FOpenQty.AsInt();
    }
    WriteRow(row);
}

bool TOHLCTable::RebuildRow(char exch, int32_t scrip)
{
    if (!SeekScrip(scrip))
        return false;
    // A deletion by scrip number alone names no exchange: the row's own letter finds its
    // trades, where a blank one would find none and zero the row.
    if (exch == ' ' || exch == 0)
        exch = FExch.AsChar();
    RebuildCurrent(exch, scrip);
    return true;
}

bool TOHLCTable::RebuildExchRows(char exch)
{
    if (!IsOpen)
        return false;
    bool rebuilt = false;
    for (TableHandle->Top(); !TableHandle->Eof(); TableHandle->Skip()) {
        if (!TableHandle->Deleted() && FExch.AsChar() == exch) {
            RebuildCurrent(exch, FScripNo.AsInt());
            rebuilt = true;
        }
    }
    return rebuilt;
}
