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
    std::array<const char*, 2> TokenSegments;
    // A token file that cannot be read ends Start there (the member reads its token files
    // itself); otherwise a missing one leaves its map empty and Start goes on.
    bool TokenFilesRequired;
    // The whole masters kept beside the token maps; nullptr: none.
    const TSegmentMastersPolicy* Masters;
    // 'T' carries the last trade quantity at offset 15; otherwise 0 there.
    bool TradeLastQty;
    // Unknown tokens at or below this are dropped without a memo line.
    int32_t ReportTokensAbove;
    // Open-interest records are written only for an open interest above 0.
    bool OIOnlyPositive;
    // Prices of spread records are divided by this; 0: the member takes no spread records.
    double SpreadPriceDivisor;
    // Index records at or before this second of their day give no trade and no day range;
    // -1: none.
    int32_t IndexQuietUntil;
};

extern const TTick2ProducerPolicy kNseCM2Tick2Policy;
extern const TTick2ProducerPolicy kNseFO2Tick2Policy;
extern const TTick2ProducerPolicy kNseCF2Tick2Policy;
extern const TTick2ProducerPolicy kNCX2Tick2Policy;
