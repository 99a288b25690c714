// How the Tick2 producers differ: one row per member, read by the producer base
// (KxTick2Producer). Whatever a row does not name works as the NSE cash model.
#pragma once

#include <array>
#include <cstdint>

struct TSegmentMastersPolicy;

struct TTick2ProducerPolicy {
    const char* Name;    // the form's name
    const char* Caption;
    char Letter;         // the exchange letter of every record
    const char* PacketName; // printf pattern of the batch names, with the batch number
    int32_t FirstPacketNo;
    // Token maps, "Vy" + segment + "ScripsV3.dat", tried in this order; nullptr ends the list.
    std::array<const char*, 5> TokenSegments;
    // Every token file fills the first map, in order (MCX: MCX, then MCX1).
    bool OneTokenMap;
    // A token file that cannot be read ends Start there (the member reads its token files
    // itself); otherwise a missing one leaves its map empty and Start goes on.
    bool TokenFilesRequired;
    // The whole masters kept beside the token maps; nullptr: none.
    const TSegmentMastersPolicy* Masters;
    // 'T' carries the last trade quantity at offset 15; otherwise 0 there.
    bool TradeLastQty;
    // Unknown tokens at or below this are dropped without a memo line.
    int32_t ReportTokensAbove;
    // Open-interest records are written only for an open interest above 0 (after the
    // quantity factor where the member has one).
    bool OIOnlyPositive;
    // Between the token and the open interest in the report of an unknown token.
    const char* OIMissing;
    // Prices of spread records are divided by this; 0: the member takes no spread records.
    double SpreadPriceDivisor;
    // Index records at or before this second of their day give no trade and no day range;
    // -1: none.
    int32_t IndexQuietUntil;
    // The exchange letter of the records of index records; 0: Letter.
    char IndexLetter;
    // The six "Send ..." boxes gate the quote records (BSE, MCX): the close, the trade, the
    // day range and the depth each by its box, the traded value ('X') apart from the trade
    // (companion and value above 0, "Send Trades ?"), the book totals only with a trade.
    bool SendBoxes;
    // 'C' is written from quotes.
    bool WritesClose;
    // A trade (and its day range) needs a last price above 0 besides a traded quantity.
    bool TradeNeedsPrice;
    // Five levels keep the compact record where the quantities fit (BSE); otherwise the
    // five-level switch writes every level in pairs.
    bool FiveLevelsCompact;
    // The numbers of orders of 'Q' records when the quote brings none.
    int16_t FixedOrders;
    // Traded, depth, book-total quantities and open interest are multiplied by the scrip's
    // quantity factor in the member's masters (MCX).
    bool QtyFactor;
    // The offer 'Q' record is a flush point.
    bool FlushAfterOffer;
    // A timer of this interval is a flush point besides the accumulator's own; 0: none.
    int32_t FlushTimerMs;
};

extern const TTick2ProducerPolicy kNseCM2Tick2Policy;
extern const TTick2ProducerPolicy kNseFO2Tick2Policy;
extern const TTick2ProducerPolicy kNseCF2Tick2Policy;
extern const TTick2ProducerPolicy kNCX2Tick2Policy;
extern const TTick2ProducerPolicy kIML2Tick2Policy;
extern const TTick2ProducerPolicy kMCXExchFeed2Tick2Policy;
extern const TTick2ProducerPolicy kMCXSX2Tick2Policy;
