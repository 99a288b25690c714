// TFormNseCM2Tick2 ("NSECM 2 Tick2"): turns the NSE cash decoder's quote and index records
// into Tick2 records, maps tokens to scrip numbers through the NSE symbol master, and hands
// the records on in batches named "scast.ticks.nse.%d".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "feeds/KxNSECMStructuresConversions.h"
#include "feeds/KxScripExchToken.h"
#include "foundation/KxBufferedSend.h"
#include "foundation/KxForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxMemoryStream.h"
#include "foundation/KxTick2.h"

// The output of every Tick2 producer: (0, 'R', packet name, the batch's Tick2 records at
// position 0, packet number, a byte the callee may set and the producer ignores). The
// producer empties the stream after the call; the callee consumes or copies it during it.
using TTick2PacketEvent = std::function<void(uint8_t zero, char kind, const std::string& name,
                                             TMemoryStream& stream, int32_t packetNo, uint8_t& result)>;

class TFormNseCM2Tick2 : public TForm {
public:
    static constexpr int32_t kBatchBytes = 2400;
    static constexpr int32_t kBatchAgeMs = 300;

    TFormNseCM2Tick2();

    // Loads the token map once from "VyNSEScripsV3.dat" in the data root's "\masters\";
    // later calls do nothing. A missing or damaged master is reported in the memo once.
    void Start();

    void HandleMBPRecord(const TQuoteRecord& quote);
    void HandleIndexRecord(const TIndexRecord& index, std::string_view name);
    // A flush point at the end of each chunk of received data.
    void HandlePacketEvent(const std::string& exchange, const std::string& topic);

    void PutTick2(const TTick2& record, bool flush);
    // Sends the batch when it is ready (or whatever waits, forced). Also the accumulator's
    // timer calls it, so a batch waits at most the age limit.
    void FlushTicks(bool force = false);
    // Sends what waits, before the feed stops.
    void Stop();
    int32_t TokenToScrip(int32_t token) const { return Tokens.GetScripNo(token); }

    int32_t PacketNo = 10000;
    bool FiveBidOffers = false;
    // "Send TotalBuy/Sell Qty ?"
    bool CheckBoxTotalBS = false;
    TBufferedMS Accumulator;
    TScripExchTokens Tokens;
    TTick2PacketEvent OnTick2Packet;
    TFrameMemo FrameMemo;

private:
    void Depth(const TQuoteRecord& quote, int32_t scripNo, int32_t time);

    bool FStarted = false;
    std::string FName;
    // Index names reported once each; a feed of garbage cannot grow the set for ever.
    static constexpr size_t kMaxUnknownIndexes = 256;
    std::unordered_set<std::string> FUnknownIndexes;
};
