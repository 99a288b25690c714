// Deletions and corrections of trades: the entries the main form calls for the packets of
// clients and other servers, and the operator's "Delete" tools of the "Trades File" page.
// Every deletion marks trades; all but the corrections and the operator's single trade
// rebuild the OHLC rows they touched.
#include "store/KxTick2Builder.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

std::string TickTimeText(int32_t time) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", EpochSecondsToDateTime(time)); }

} // namespace

void TFormTick2Builder::DeleteTradeKeys(TMemoryStream& stream)
{
    const size_t count = (stream.Size() - std::min(stream.Position(), stream.Size())) / sizeof(TTradeDeleteKey);
    for (size_t i = 0; i < count; ++i) {
        TTradeDeleteKey key;
        stream.Read(&key, sizeof key);
        if (key.ScripNo != 0 && key.TotalQty != 0)
            TradeTable.DeleteTradeByKey(key.Exch, key.ScripNo, static_cast<uint32_t>(key.TotalQty));
    }
}

void TFormTick2Builder::DeleteTrade(const TTick2& tick)
{
    const char exch = static_cast<char>(tick.Exch);
    const int32_t scrip = tick.ScripNo;
    const uint32_t qty = Tick2Get<uint32_t>(tick, T2::TTotalQty);
    const std::string what = Format(" for ScripNo: %d and TotalQty: %u", scrip, qty);
    FrameMemo.AddTimedLine((TradeTable.DeleteTradeByKey(exch, scrip, qty) ? "Trade record deleted" : "Trade record not found") + what);
    FrameMemo.AddTimedLine((OHLCTable.RebuildRow(exch, scrip) ? "OHL record modified" : "OHL record not found") + what);
}

int32_t TFormTick2Builder::DeleteScripTrades(const TScripDeleteRange& r)
{
    int32_t count = 0;
    try {
        const std::string what = Format(" for Exch: %c | ScripNo: %d between %s and %s", r.Exch, r.ScripNo,
                                        TickTimeText(r.FromTime).c_str(), TickTimeText(r.ToTime).c_str());
        if (!TradeTable.DeleteScripRange(r.ScripNo, r.FromTime, r.ToTime, count)) {
            FrameMemo.AddTimedLine("Trade record not found" + what);
            return count;
        }
        FrameMemo.AddTimedLine("Trade record deleted" + what);
        FrameMemo.AddTimedLine((OHLCTable.RebuildRow(r.Exch, r.ScripNo) ? "OHL record modified" : "OHL record not found") +
                               what);
    } catch (const std::exception&) {
        // The count so far stands.
    }
    return count;
}

int32_t TFormTick2Builder::DeleteExchTrades(const TExchDeleteRange& r)
{
    int32_t count = 0;
    try {
        const std::string what = Format(" for Exch: %c between %s and %s", r.Exch, TickTimeText(r.FromTime).c_str(),
                                        TickTimeText(r.ToTime).c_str());
        if (!TradeTable.DeleteExchRange(r.Exch, r.FromTime, r.ToTime, count)) {
            FrameMemo.AddTimedLine("Trade records not found" + what);
            return count;
        }
        FrameMemo.AddTimedLine("Trade records deleted" + what);
        FrameMemo.AddTimedLine((OHLCTable.RebuildExchRows(r.Exch) ? "OHL records modified" : "OHL records not found") +
                               what);
    } catch (const std::exception&) {
        // The count so far stands.
    }
    return count;
}

// ---- The operator's tools ----

void TFormTick2Builder::ButtonDeleteFromTradesFileClick()
{
    const std::string exch = InputBox("Delete Bad Data", "Enter Exch", "");
    const int32_t scrip = StrToIntDef(Trim(InputBox("Delete Bad Data", "Enter ScripNo", "0")), 0);
    const int32_t qty = StrToIntDef(Trim(InputBox("Delete Bad Data", "Enter TotalQty", "0")), 0);
    const bool deleted =
        TradeTable.DeleteTradeByKey(exch.empty() ? ' ' : exch[0], scrip, static_cast<uint32_t>(qty));
    ShowMessage(deleted ? "Record deleted." : "Unable to delete the record.");
}

void TFormTick2Builder::SelectDeleteBy(bool exch)
{
    RadioExch = EditExchEnabled = exch;
    RadioScripNos = MemoScripNosEnabled = !exch;
    FocusControl = exch ? "EditExch" : "MemoScripNos";
}

bool TFormTick2Builder::ScripNoLines(std::vector<int32_t>& scrips, std::string& error) const
{
    scrips.clear();
    std::string text = MemoScripNos;
    // A final line break ends the last line; it does not start another.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty()) {
        error = "ERROR: ScripNo cannot be blank.";
        return false;
    }
    size_t from = 0;
    for (;;) {
        const size_t end = text.find('\n', from);
        int32_t scrip = 0;
        if (!TryStrToInt(Trim(text.substr(from, end == std::string::npos ? std::string::npos : end - from)), scrip)) {
            error = "ERROR: Incorrect ScripNo.";
            return false;
        }
        scrips.push_back(scrip);
        if (end == std::string::npos)
            return true;
        from = end + 1;
    }
}

void TFormTick2Builder::ButtonDeleteClick()
{
    if (MessageDlg("Are you sure you want to delete record(s)?", TMsgDlgType::mtConfirmation, mbYesNo) !=
        TModalResult::mrYes)
        return;
    // The first failing check is shown and its control gets the focus.
    auto refuse = [this](const std::string& message, const char* control) {
        ShowMessage(message);
        FocusControl = control;
    };
    const std::string exch = UpperCase(Trim(EditExch));
    std::vector<int32_t> scrips;
    std::string error;
    if (RadioExch) {
        if (exch.empty())
            return refuse("ERROR: Exch cannot be blank.", "EditExch");
    } else if (RadioScripNos) {
        if (!ScripNoLines(scrips, error))
            return refuse(error, "MemoScripNos");
    } else {
        return refuse("ERROR: Please select either Exch or Scrip(s).", "RadioExch");
    }
    if (std::floor(FromDate) != std::floor(ToDate))
        return refuse("ERROR: FromDate and ToDate should be same.", "FromDate");
    const TDateTime fromTime = FromTime - std::floor(FromTime);
    const TDateTime toTime = ToTime - std::floor(ToTime);
    if (fromTime > toTime)
        return refuse("ERROR: FromTime should be less than ToTime.", "FromTime");

    const int32_t from = DateTimeToEpochSeconds(std::floor(FromDate) + fromTime);
    const int32_t to = DateTimeToEpochSeconds(std::floor(ToDate) + toTime);
    if (RadioExch) {
        const int32_t count = DeleteExchTrades({exch[0], from, to});
        if (count > 0)
            ShowMessage(Format("%d records deleted for Exch: %c", count, exch[0]));
        return;
    }
    int32_t total = 0;
    for (int32_t scrip : scrips)
        total += DeleteScripTrades({' ', scrip, from, to});
    if (total > 0)
        ShowMessage(Format("%d records deleted.", total));
}
