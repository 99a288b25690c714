#include "feeds/producers/KxTick2ProducerPolicy.h"

#include <limits>

#include "feeds/masters/KxSegmentMasters.h"

namespace {

constexpr int32_t kEveryToken = std::numeric_limits<int32_t>::min();
// 08:58:00.
constexpr int32_t kCashIndexQuietUntil = 8 * 3600 + 58 * 60;

} // namespace

const TTick2ProducerPolicy kNseCM2Tick2Policy{
    .Name = "FormNseCM2Tick2", .Caption = "NSECM 2 Tick2", .Letter = 'N', .PacketName = "scast.ticks.nse.%d",
    .FirstPacketNo = 10001, .TokenSegments = {"NSE", nullptr}, .TokenFilesRequired = false, .Masters = nullptr,
    .TradeLastQty = true, .ReportTokensAbove = kEveryToken, .OIOnlyPositive = false, .SpreadPriceDivisor = 0,
    .IndexQuietUntil = kCashIndexQuietUntil};

const TTick2ProducerPolicy kNseFO2Tick2Policy{
    .Name = "FormNseFO2Tick2", .Caption = "NSEFO 2 Tick2", .Letter = 'F', .PacketName = "scast.ticks.nfo.%d",
    .FirstPacketNo = 10001, .TokenSegments = {"NFO", "NOP"}, .TokenFilesRequired = false, .Masters = &kNseFOMasters,
    .TradeLastQty = false, .ReportTokensAbove = kEveryToken, .OIOnlyPositive = true, .SpreadPriceDivisor = 100,
    .IndexQuietUntil = -1};

// The currency feed's prices are in ten-millionths, its spread records' too.
const TTick2ProducerPolicy kNseCF2Tick2Policy{
    .Name = "FormNseCF2Tick2", .Caption = "NSECF 2 Tick2", .Letter = 'U', .PacketName = "scast.ticks.nfo.%d",
    .FirstPacketNo = 10001, .TokenSegments = {"NCF", "NCO"}, .TokenFilesRequired = true, .Masters = &kNseCFMasters,
    .TradeLastQty = false, .ReportTokensAbove = kEveryToken, .OIOnlyPositive = false,
    .SpreadPriceDivisor = 10'000'000, .IndexQuietUntil = -1};

const TTick2ProducerPolicy kNCX2Tick2Policy{
    .Name = "FormNCX2Tick2", .Caption = "NCDEX 2 Tick2", .Letter = 'X', .PacketName = "scast.ticks.nfo.%d",
    .FirstPacketNo = 10001, .TokenSegments = {"NCX", nullptr}, .TokenFilesRequired = false, .Masters = nullptr,
    .TradeLastQty = false, .ReportTokensAbove = 1000, .OIOnlyPositive = false, .SpreadPriceDivisor = 0,
    .IndexQuietUntil = -1};
