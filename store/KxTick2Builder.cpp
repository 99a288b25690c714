#include "store/KxTick2Builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

// round(v) (halves to even) as int64; NaN gives 0 and values beyond the range are clamped,
// so bad prices reach the tables as bounded numbers.
int64_t RoundClamped(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r >= 9.2233720368547748e18)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9.2233720368547748e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int32_t ClampInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A tick time that many seconds earlier; the first tick time stays the first.
int32_t Earlier(int32_t time, int32_t seconds)
{
    return static_cast<int32_t>(std::max<int64_t>(int64_t{time} - seconds, std::numeric_limits<int32_t>::min()));
}

std::string TrimUpper(std::string_view s) { return UpperCase(Trim(s)); }

// A table rate as a Tick2 price: TableRate gives the same rate back.
float TablePrice(int64_t rate) { return static_cast<float>(static_cast<double>(rate) / 10000.0); }

// "dd-mm-yyyy"; false when the text is not such a date.
bool ReadDashDate(const std::string& text, TDateTime& out)
{
    int d = 0, m = 0, y = 0;
    char tail = 0;
    if (std::sscanf(TrimUpper(text).c_str(), "%d-%d-%d%c", &d, &m, &y, &tail) != 3)
        return false;
    return TryEncodeDate(y, m, d, out);
}

// A time of day such as "9:00:00 AM", "15:30" or "3:30:15 pm", as a day fraction.
bool ReadTimeOfDay(const std::string& text, TDateTime& out)
{
    const std::string t = TrimUpper(text);
    int h = 0, n = 0, s = 0, used = 0;
    if (std::sscanf(t.c_str(), "%d:%d%n", &h, &n, &used) != 2)
        return false;
    size_t pos = static_cast<size_t>(used);
    if (pos < t.size() && t[pos] == ':') {
        int more = 0;
        if (std::sscanf(t.c_str() + pos, ":%d%n", &s, &more) != 1)
            return false;
        pos += static_cast<size_t>(more);
    }
    const std::string rest = TrimUpper(t.substr(pos));
    if (rest == "AM" || rest == "PM") {
        if (h < 1 || h > 12)
            return false;
        h = h % 12 + (rest == "PM" ? 12 : 0);
    } else if (!rest.empty()) {
        return false;
    }
    return TryEncodeTime(h, n, s, 0, out);
}

} // namespace

int64_t TableRate(float price) { return RoundClamped(static_cast<double>(price) * 10000.0); }

TFormTick2Builder::TFormTick2Builder()
    : TForm("FormTick2Builder"), FrameDumpCSV("FrameDumpCSV"), FrameDumpT2("FrameDumpT2"),
      FrameDumpOHL("FrameDumpOHL")
{
    Caption = kCaption;
    FFolder = GetServerDataDayFolder();
    CheckOrMakeFullPath(FFolder);
    TTableBase* const tables[] = {&TradeTable, &OHLCTable};
    for (TTableBase* t : tables) {
        t->SetPath(FFolder);
        t->AccessMode = kXbAccessExclusive;
        t->OnWarning = [this](const std::string& line) { FrameMemo.AddTimedLine(line); };
    }
    TradeTable.Open();
    OHLCTable.Open();
    for (const TTableBase* t : tables) {
        if (!t->IsOpen) {
            // Without it no trade or OHLC row would be kept all day. The other table is
            // closed while the memo it reports to still stands.
            const std::string line = t->OpenError;
            TradeTable.Close();
            OHLCTable.Close();
            ShowMessage(line);
            throw EDayTableOpenError(line);
        }
    }
    LoadStartTimings(GetExePath() + kStartTimingFile);
    const TDateTime now = Now();
    FromDate = ToDate = std::floor(now);
    FromTime = ToTime = now - std::floor(now);
    FrameDumpCSV.Folder = FFolder + "OHLC_";
    FrameDumpCSV.DatePattern = "yymmdd";
    FrameDumpCSV.Suffix = ".csv";
    FrameDumpCSV.HeaderMode = false;
    FrameDumpCSV.CheckBoxSave = true;
    for (TFrameDumpFile* f : {&FrameDumpCSV, &FrameDumpT2, &FrameDumpOHL})
        f->OnLog = [this](const std::string& line) { FrameMemo.AddTimedLine(line); };
}

TFormTick2Builder::~TFormTick2Builder()
{
    FJob.Stop();
    ReloadTarget = nullptr;
    OHLCTable.OnGetRowSummary = nullptr;
    TradeTable.Close();
    OHLCTable.Close();
}

void TFormTick2Builder::LoadStartTimings(const std::string& fileName)
{
    StartTimings.clear();
    HasStartTimings = false;
    if (FileSizeByName(fileName) < 0)
        return;
    const TIniFile ini(fileName);
    const TDateTime today = std::floor(Now());
    TDateTime applyFor = today - 1;
    if (!ReadDashDate(ini.ReadString("ApplyForDate", "Date", ""), applyFor))
        applyFor = today - 1;
    if (std::floor(applyFor) != today)
        return;
    TDateTime nineAm = 0;
    TryEncodeTime(9, 0, 0, 0, nineAm);
    for (const auto& [key, value] : ini.ReadSectionValues("ExchStartTimings")) {
        TExchStartTimings t;
        t.ExchName = key;
        if (!ReadTimeOfDay(value, t.StartTime))
            t.StartTime = nineAm;
        StartTimings.push_back(t);
        HasStartTimings = true;
    }
}

void TFormTick2Builder::Initialize()
{
    if (FInitialized)
        return;
    FInitialized = true;
    for (TFrameDumpFile* f : {&FrameDumpT2, &FrameDumpOHL}) {
        f->Folder = FFolder;
        f->DatePattern = "yyyymmdd";
        f->HeaderMode = false;
        f->CheckBoxSave = true;
    }
    FrameDumpT2.Suffix = ".t2";
    FrameDumpOHL.Suffix = "OHL.t2";
    OHLCTable.OnGetRowSummary = [this](char exch, int32_t scrip, TOHLCRowRecord& row) {
        RowSummary(exch, scrip, row);
    };
}

void TFormTick2Builder::BeginBatch()
{
    TradeTable.BeginBatch();
    OHLCTable.BeginBatch();
    FrameDumpT2.BeginBatch();
    FrameDumpOHL.BeginBatch();
}

void TFormTick2Builder::EndBatch()
{
    TradeTable.EndBatch();
    OHLCTable.EndBatch();
    FrameDumpT2.EndBatch();
    FrameDumpOHL.EndBatch();
}

TDateTime TFormTick2Builder::StartTimeOf(const std::string& exch) const
{
    const std::string name = TrimUpper(exch);
    for (const TExchStartTimings& t : StartTimings)
        if (TrimUpper(t.ExchName) == name)
            return t.StartTime;
    return 0;
}

int32_t TFormTick2Builder::QtyFactor(char exch, int32_t scrip)
{
    if ((exch == 'F' || exch == 'M') && OnGetQtyFactor)
        return OnGetQtyFactor(exch, scrip);
    return 1;
}

int32_t TFormTick2Builder::SeedOpenInterest(char exch, int32_t scrip)
{
    if (!OnGetScripSummary)
        return 0;
    const TLastOHLCRecord* r = OnGetScripSummary(scrip);
    if (!r)
        return 0;
    return ClampInt32(static_cast<int64_t>(QtyFactor(exch, scrip)) * r->Values[12]);
}

void TFormTick2Builder::RowSummary(char exch, int32_t scrip, TOHLCRowRecord& row)
{
    ClearOHLCRow(row);
    TradeTable.BuildRowFromTrades(exch, scrip, row);
}

void TFormTick2Builder::UpdateFromTradeRule(char exch, int32_t scrip, int32_t time, uint32_t totalQty,
                                            int64_t rate, char flag, int32_t openInt, bool setOpenQty,
                                            bool& newHigh, bool& newLow)
{
    newHigh = newLow = false;
    if (InternationalData)
        OHLCTable.UpdateFromTradeIntl(exch, scrip, time, totalQty, rate, openInt, setOpenQty, newHigh,
                                      newLow);
    else
        OHLCTable.UpdateFromTrade(exch, scrip, time, totalQty, rate, flag, openInt, setOpenQty);
}

bool TFormTick2Builder::ApplyTick(TTick2 tick, bool newTrade)
{
    const char exch = tick.Exch;
    const int32_t scrip = tick.ScripNo;
    switch (tick.Kind) {
    case 'T': case 'I': case '1': case 'Q': {
        bool found = false;
        TOHLCRowRecord row;
        OHLCTable.GetRow(exch, scrip, found, row);
        const int32_t oi = found ? row.OpenInt : SeedOpenInterest(exch, scrip);
        const int64_t lastRate = found ? row.LastRate : 0;
        const uint32_t rowQty = found ? row.TotalQty : 0;
        bool newHigh = false, newLow = false;

        if (tick.Kind == 'T') {
            const uint32_t totalQty = Tick2Get<uint32_t>(tick, T2::TTotalQty);
            const float price = Tick2Single(tick, T2::TPrice);
            const int64_t rate = TableRate(price);
            const char flag = static_cast<char>(tick.Flag);
            if ((flag == 'O' || flag == 'H' || flag == 'L') && !TradeTable.TakesBuiltTrade(scrip, totalQty, flag)) {
                // A real trade (or another built one) holds its number: the trade stays out of
                // the trade table, and so of the T2 file and the broadcast; its rate widens the
                // row as it would have (an open trade's both ends).
                OHLCTable.WidenRange(scrip, flag != 'L' ? rate : 0, flag != 'H' ? rate : 0);
                return false;
            }
            UpdateFromTradeRule(exch, scrip, tick.Time, totalQty, rate, flag, oi, false, newHigh, newLow);
            if (MakeHighLowRecords && newTrade && flag != 'O' && flag != 'H' && flag != 'L' &&
                flag != 'C' && (newHigh || newLow))
                tick.Flag = newHigh ? 'H' : 'L';
            const int32_t tradeRate = ClampInt32(rate);
            if (found && rowQty > totalQty) {
                // A late trade takes the open interest of the nearest earlier trade.
                int32_t tradeOI = 0;
                if (!TradeTable.GetTradeOI(exch, scrip, totalQty, tradeOI))
                    tradeOI = SeedOpenInterest(exch, scrip);
                const char tradeFlag = static_cast<char>(tick.Flag);
                // A late trade the table did not hold, or held only as a built one that came
                // below another, is counted as it comes (a reload fills in what a server
                // missed); a built one never.
                if (TradeTable.PutTrade(exch, scrip, tick.Time, tradeFlag, totalQty, tradeRate, ' ', tradeOI) &&
                    tradeFlag != 'O' && tradeFlag != 'H' && tradeFlag != 'L')
                    OHLCTable.CountTrade(scrip);
            } else if (found) {
                if (row.Time >= tick.Time)
                    tick.Time = row.Time;
                if (rowQty < totalQty)
                    TradeTable.AppendTrade(exch, scrip, tick.Time, static_cast<char>(tick.Flag), totalQty,
                                           tradeRate, ' ', oi);
                else
                    TradeTable.PutTrade(exch, scrip, tick.Time, static_cast<char>(tick.Flag), totalQty,
                                        tradeRate, ' ', oi);
            } else {
                TradeTable.AppendTrade(exch, scrip, tick.Time, static_cast<char>(tick.Flag), totalQty,
                                       tradeRate, ' ', oi);
            }
        } else if (tick.Kind == 'I') {
            const int32_t tickOI = Tick2Int(tick, T2::IOI);
            UpdateFromTradeRule(exch, scrip, tick.Time, rowQty, lastRate, ' ', tickOI, false, newHigh,
                                newLow);
            TradeTable.SetTradeOI(exch, scrip, rowQty, tickOI);
        } else if (tick.Kind == '1') {
            OHLCTable.ApplyBestBidOffer(exch, scrip, tick.Time, TableRate(Tick2Single(tick, T2::LBidPrice)),
                                        TableRate(Tick2Single(tick, T2::LOfferPrice)), oi);
        } else {
            const bool bid = Tick2Get<uint8_t>(tick, T2::QSide) == 'B';
            OHLCTable.SetFieldIfNewer(exch, scrip, tick.Time, bid ? "B1" : "O1",
                                      TableRate(Tick2Single(tick, T2::QPrice)), oi);
        }
        break;
    }
    default:
        break;
    }
    if (!FReloading)
        FrameDumpT2.WriteData(&tick, sizeof tick);
    return true;
}

int32_t TFormTick2Builder::StartTimeRule(char exch, int32_t time) const
{
    if (!HasStartTimings)
        return time;
    const TDateTime st = StartTimeOf(std::string(1, exch));
    if (st == 0)
        return time;
    const TDateTime day = std::floor(EpochSecondsToDateTime(time));
    return DateTimeToEpochSeconds(day + (st - std::floor(st)));
}

void TFormTick2Builder::ApplyBuiltTrade(const TTick2& t)
{
    // Clients get what the trade table keeps.
    if (!ApplyTick(t, true))
        return;
    PendingTicks.Write(&t, sizeof t);
    if (!FReloading)
        FrameDumpOHL.WriteData(&t, sizeof t);
}

uint32_t TFormTick2Builder::BuiltTradeQty(int32_t scrip, uint32_t rowQty, int32_t factor, int factors)
{
    // A row without trades yet (a quote started it): the trades go above its open trade, as
    // those of a day record that starts a row do.
    if (rowQty == 0)
        return static_cast<uint32_t>(ClampInt32(int64_t{factors + 1} * factor));
    if (rowQty < 2)
        return 0;
    const int64_t below = int64_t{rowQty} - int64_t{factors} * factor;
    const auto from = static_cast<uint32_t>(std::clamp<int64_t>(below, 1, int64_t{rowQty} - 1));
    return TradeTable.FreeBuiltTradeQty(scrip, from, rowQty);
}

void TFormTick2Builder::ApplyDayRecord(TTick2& d, bool makeTrades)
{
    const bool make = MakeHighLowRecords && makeTrades;
    // Another server's record moves the row's range as its built trades would have.
    const bool widen = MakeHighLowRecords && !makeTrades;
    const char exch = d.Exch;
    const int32_t scrip = d.ScripNo;
    bool found = false;
    TOHLCRowRecord row;
    OHLCTable.GetRow(exch, scrip, found, row);
    const int32_t oi = found ? row.OpenInt : SeedOpenInterest(exch, scrip);
    if (!found && widen) {
        // That server applied the record to a row of its own, or started one from it and left
        // in it the open it took: its catch-up may bring the record before the trade that
        // started the row there, so a blank row takes it as that row did, refusing an open
        // outside the day's range as that server refused it.
        ClearOHLCRow(row);
        row.Exch = exch;
        row.Scrip = scrip;
        row.Time = d.Time;
        row.OpenInt = oi;
        OHLCTable.UpsertRow(row);
        found = true;
    }
    Precision = exch == 'U' || scrip == 124529 ? 10000 : 100;
    const int32_t factor = QtyFactor(exch, scrip);

    const float open = Tick2Single(d, T2::DOpen);
    const float high = Tick2Single(d, T2::DHigh);
    const float low = Tick2Single(d, T2::DLow);

    TTick2 s = d;
    s.Kind = 'T';
    Tick2Set<int32_t>(s, T2::TLastQty, factor);
    Tick2Set<int32_t>(s, T2::TTotalQty, factor);
    s.Flag = 't';

    const int64_t o = RoundClamped(static_cast<double>(open) * Precision);
    const int64_t h = RoundClamped(static_cast<double>(high) * Precision);
    const int64_t l = RoundClamped(static_cast<double>(low) * Precision);

    if (found) {
        const int64_t ro = RoundClamped(static_cast<double>(row.OpenRate) * Precision / 10000.0);
        const int64_t rh = RoundClamped(static_cast<double>(row.HighRate) * Precision / 10000.0);
        const int64_t rl = RoundClamped(static_cast<double>(row.LowRate) * Precision / 10000.0);

        if (open > 0 && (row.OpenQty == 0 || o != ro) && l <= o && o <= h) {
            s.Flag = 'O';
            Tick2Set<int32_t>(s, T2::TTotalQty, factor);
            s.Time = StartTimeRule(exch, d.Time == row.Time ? d.Time : Earlier(d.Time, 3));
            if (row.TotalQty != 0) {
                OHLCTable.SetFieldIfNewer(exch, scrip, d.Time, "OP", TableRate(open), oi);
                OHLCTable.SetFieldIfNewer(exch, scrip, d.Time, "OQ", static_cast<int64_t>(factor) * 10000, oi);
            } else {
                bool newHigh = false, newLow = false;
                UpdateFromTradeRule(exch, scrip, s.Time, static_cast<uint32_t>(factor), TableRate(open), 'O', oi,
                                    true, newHigh, newLow);
            }
            if (make)
                ApplyBuiltTrade(s);
        } else if (!(open > 0) && row.OpenRate > 0) {
            Tick2Set<float>(d, T2::DOpen, TablePrice(row.OpenRate));
        }

        if (make) {
            const int32_t synTime = d.Time == row.Time           ? d.Time
                                    : row.Time >= Earlier(d.Time, 1) ? Earlier(d.Time, 1)
                                                                     : row.Time;
            const auto made = [&](char flag, float price, int factors) {
                s.Flag = flag;
                Tick2Set<float>(s, T2::TPrice, price);
                s.Time = synTime;
                Tick2Set<uint32_t>(s, T2::TTotalQty, BuiltTradeQty(scrip, row.TotalQty, factor, factors));
                ApplyBuiltTrade(s);
            };
            if (h != o && h > rh)
                made('H', high, 1);
            if (l != o && (l < rl || rl <= 0))
                made('L', low, 2);
        } else if (widen) {
            // The other server's high and low trades come only with its live broadcast; its
            // catch-up, after a late start or a cut, brings the day record alone.
            OHLCTable.WidenRange(scrip, h > rh ? TableRate(high) : 0, l < rl || rl <= 0 ? TableRate(low) : 0);
        }
        if (makeTrades) {
            // The record stored and sent on holds the row's range too: a later one may be
            // narrower (an index's unknown low comes as its last price; a range may come back
            // from a move), and a server catching up from this one gets the latest alone.
            if (row.HighRate > TableRate(high))
                Tick2Set<float>(d, T2::DHigh, TablePrice(row.HighRate));
            if (row.LowRate > 0 && (row.LowRate < TableRate(low) || !(low > 0)))
                Tick2Set<float>(d, T2::DLow, TablePrice(row.LowRate));
        }
        return;
    }

    // No row yet: the day record starts it.
    float dOpen = open;
    if (dOpen < low && high > 0 && low > 0) {
        dOpen = std::fabs(high - dOpen) <= std::fabs(low - dOpen) ? high : low;
        Tick2Set<float>(d, T2::DOpen, dOpen);
    }
    if (dOpen > 0) {
        s.Flag = 'O';
        Tick2Set<float>(s, T2::TPrice, dOpen);
        Tick2Set<int32_t>(s, T2::TTotalQty, factor);
        s.Time = StartTimeRule(exch, d.Time);
        TOHLCRowRecord r;
        ClearOHLCRow(r);
        r.Exch = exch;
        r.Scrip = scrip;
        r.Time = s.Time;
        r.OpenRate = r.LastRate = TableRate(dOpen);
        r.HighRate = TableRate(high);
        r.LowRate = TableRate(low);
        r.OpenInt = oi;
        r.TotalQty = static_cast<uint32_t>(factor);
        r.OpenQty = factor;
        if (make) {
            // The open trade made below is the row's first trade, as a row rebuilt from the
            // trades counts it.
            r.Trades = 1;
            r.AvgRate = r.OpenRate;
        }
        OHLCTable.UpsertRow(r);
        if (make)
            ApplyBuiltTrade(s);
    }
    if (make) {
        s.Time = d.Time;
        if (high > dOpen) {
            s.Flag = 'H';
            Tick2Set<float>(s, T2::TPrice, high);
            Tick2Set<int32_t>(s, T2::TTotalQty, ClampInt32(2 * static_cast<int64_t>(factor)));
            ApplyBuiltTrade(s);
        }
        if (low < dOpen) {
            s.Flag = 'L';
            Tick2Set<float>(s, T2::TPrice, low);
            Tick2Set<int32_t>(s, T2::TTotalQty, ClampInt32(3 * static_cast<int64_t>(factor)));
            ApplyBuiltTrade(s);
        }
    }
}

void TFormTick2Builder::ClassifyTradeSide(TTick2& tick, char kind)
{
    if (!MakeHighLowRecords || (kind != 'T' && kind != 'Z'))
        return;
    const int64_t p = TableRate(Tick2Single(tick, T2::TPrice));
    bool found = false;
    TOHLCRowRecord row;
    OHLCTable.GetRow(tick.Exch, tick.ScripNo, found, row);
    if (!found || row.BidRate <= 0 || row.OfferRate <= 0)
        return;
    const double toBid = std::fabs(static_cast<double>(p) - static_cast<double>(row.BidRate));
    const double toOffer = std::fabs(static_cast<double>(p) - static_cast<double>(row.OfferRate));
    if (toBid < toOffer)
        tick.Flag = 'S';
    else if (toOffer < toBid)
        tick.Flag = 'B';
    else
        tick.Flag = row.LastRate > p ? 'S' : 'B';
}
