#include "feeds/producers/KxTick2ProducerPolicy.h"

#include <limits>

#include "feeds/masters/KxSegmentMasters.h"

namespace {

constexpr int32_t kEveryToken = std::numeric_limits<int32_t>::min();
// 08:58:00.
constexpr int32_t kCashIndexQuietUntil = 8 * 3600 + 58 * 60;

// What the NSE-family members share; each row below names where it differs.
constexpr TTick2ProducerPolicy kModel{
    .Name = nullptr, .Caption = nullptr, .Letter = 0, .PacketName = nullptr, .FirstPacketNo = 10001,
    .TokenSegments = {}, .OneTokenMap = false, .TokenFilesRequired = false, .Masters = nullptr,
    .TradeLastQty = false, .ReportTokensAbove = kEveryToken, .OIOnlyPositive = false, .OIMissing = " OI ",
    .SpreadPriceDivisor = 0, .IndexQuietUntil = -1, .IndexLetter = 0, .SendBoxes = false, .WritesClose = true,
    .TradeNeedsPrice = true, .FiveLevelsCompact = false, .FixedOrders = 0, .QtyFactor = false,
    .FlushAfterOffer = true, .FlushTimerMs = 0};

template <typename F>
constexpr TTick2ProducerPolicy Row(F change)
{
    TTick2ProducerPolicy p = kModel;
    change(p);
    return p;
}

} // namespace

constinit const TTick2ProducerPolicy kNseCM2Tick2Policy = Row([](TTick2ProducerPolicy& p) {
    p.Name = "FormNseCM2Tick2", p.Caption = "NSECM 2 Tick2", p.Letter = 'N', p.PacketName = "scast.ticks.nse.%d";
    p.TokenSegments = {"NSE"};
    p.TradeLastQty = true;
    p.IndexQuietUntil = kCashIndexQuietUntil;
});

constinit const TTick2ProducerPolicy kNseFO2Tick2Policy = Row([](TTick2ProducerPolicy& p) {
    p.Name = "FormNseFO2Tick2", p.Caption = "NSEFO 2 Tick2", p.Letter = 'F', p.PacketName = "scast.ticks.nfo.%d";
    p.TokenSegments = {"NFO", "NOP"}, p.Masters = &kNseFOMasters;
    p.OIOnlyPositive = true, p.SpreadPriceDivisor = 100;
});

// The currency feed's prices are in ten-millionths, its spread records' too.
constinit const TTick2ProducerPolicy kNseCF2Tick2Policy = Row([](TTick2ProducerPolicy& p) {
    p.Name = "FormNseCF2Tick2", p.Caption = "NSECF 2 Tick2", p.Letter = 'U', p.PacketName = "scast.ticks.nfo.%d";
    p.TokenSegments = {"NCF", "NCO"}, p.TokenFilesRequired = true, p.Masters = &kNseCFMasters;
    p.SpreadPriceDivisor = 10'000'000;
});

constinit const TTick2ProducerPolicy kNCX2Tick2Policy = Row([](TTick2ProducerPolicy& p) {
    p.Name = "FormNCX2Tick2", p.Caption = "NCDEX 2 Tick2", p.Letter = 'X', p.PacketName = "scast.ticks.nfo.%d";
    p.TokenSegments = {"NCX"};
    p.ReportTokensAbove = 1000;
});

// Index records go out under the NSE letter, at any time of day.
constinit const TTick2ProducerPolicy kIML2Tick2Policy = Row([](TTick2ProducerPolicy& p) {
    p.Name = "FormIML2Tick2", p.Caption = "BSE 2 Tick2", p.Letter = 'B', p.PacketName = "scast.ticks.bse.%d";
    p.TokenSegments = {"BSE", "BFO", "BOP", "BCF", "BCO"}, p.TokenFilesRequired = true;
    p.IndexLetter = 'N';
    p.SendBoxes = true, p.FiveLevelsCompact = true;
});

constinit const TTick2ProducerPolicy kMCXExchFeed2Tick2Policy = Row([](TTick2ProducerPolicy& p) {
    p.Name = "FormMCXExchFeed2Tick2", p.Caption = "MCXExchFeed 2 Tick2", p.Letter = 'M';
    p.PacketName = "scast.ticks.mcx.%d", p.FirstPacketNo = 1;
    p.TokenSegments = {"MCX", "MCX1"}, p.OneTokenMap = true, p.TokenFilesRequired = true, p.Masters = &kMCXMasters;
    p.OIOnlyPositive = true, p.OIMissing = ". OI ";
    p.SendBoxes = true, p.WritesClose = false, p.TradeNeedsPrice = false;
    p.QtyFactor = true, p.FlushAfterOffer = false, p.FlushTimerMs = 1000;
});

// Its depth records carry one order a level.
constinit const TTick2ProducerPolicy kMCXSX2Tick2Policy = Row([](TTick2ProducerPolicy& p) {
    p.Name = "FormMCXSX2Tick2", p.Caption = "MCX-SX 2 Tick2", p.Letter = 'C', p.PacketName = "scast.ticks.mcf.%d";
    p.TokenSegments = {"MCF"}, p.TokenFilesRequired = true;
    p.FixedOrders = 1;
});
