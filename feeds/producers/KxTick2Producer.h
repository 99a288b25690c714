// TTick2Producer: the base of every Tick2 producer. It turns a decoder's quote, index,
// open-interest and spread records into Tick2 records, maps exchange tokens to scrip
// numbers through the member's symbol masters, gathers the records in its send accumulator
// and hands each batch, under the member's running packet name, to OnTick2Packet. How the
// members differ is one row of TTick2ProducerPolicy; the members themselves are
// KxTick2Producers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "feeds/KxShortQuoteRecord.h"
#include "feeds/masters/KxScripExchToken.h"
#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "feeds/producers/KxTick2ProducerPolicy.h"
#include "foundation/KxBufferedSend.h"
#include "foundation/KxForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxMemoryStream.h"
#include "foundation/KxTick2.h"
#include "platform/Timer.h"

class TSegmentMasters;
struct TSpreadRecord;

// The output of every Tick2 producer: (0, 'R', packet name, the batch's Tick2 records at
// position 0, packet number, a byte the callee may set and the producer ignores). The
// producer empties the stream after the call; the callee consumes or copies it during it.
using TTick2PacketEvent = std::function<void(uint8_t zero, char kind, const std::string& name,
                                             TMemoryStream& stream, int32_t packetNo, uint8_t& result)>;

class TTick2Producer : public TForm {
public:
    static constexpr int32_t kBatchBytes = 2400;
    static constexpr int32_t kBatchAgeMs = 300;
    // Depth quantities up to this fit the compact record's 16 bits.
    static constexpr int32_t kCompactQtyLimit = 65000;

    explicit TTick2Producer(const TTick2ProducerPolicy& policy);
    ~TTick2Producer() override;

    // Loads the token maps, and the whole masters the member keeps, once from the data
    // root's "\masters\"; later calls do nothing. What cannot be read is reported in the
    // memo and in StartProblems; a file the member must have ends the start there with an
    // exception (what was loaded before stays usable).
    void Start();

    // Quotes: the NSE cash and F&O record, or the short record with its numbers of orders,
    // or without them (BSE, MCX, MCX-SX: the member's fixed number).
    void HandleMBPRecord(const TQuoteRecord& quote);
    void HandleMBPRecord(const TShortQuoteRecord& quote, const TQuoteOrders& orders);
    void HandleMBPRecord(const TShortQuoteRecord& quote);
    // The index name lets the memo report an index the decoder's table does not list.
    void HandleIndexRecord(const TIndexRecord& index, std::string_view name);
    void HandleOIRecord(int32_t token, int32_t openInterest, TDateTime time);
    void HandleTickerOI(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI, int32_t dayLowOI);
    void HandleSpreadRecord(const TSpreadRecord& spread);
    // A record the decoder built (BSE): one of the exchange letter carries the exchange's
    // scrip code, which the token maps turn into the scrip number (dropped when none has
    // it); any other is put as it is. Each is a flush point.
    void PutParserTick2(const TTick2& record);
    // A flush point at the end of each chunk of received data.
    void HandlePacketEvent(const std::string& exchange, const std::string& topic);

    void PutTick2(const TTick2& record, bool flush);
    // Sends the batch when it is ready (or whatever waits, forced). Also the accumulator's
    // timer calls it, so a batch waits at most the age limit for a flush point.
    void FlushTicks(bool force = false);
    // Sends what waits, before the feed stops.
    void Stop() { FlushTicks(true); }
    // The scrip number of the first token map that holds the token; -1 when none does.
    int32_t TokenToScrip(int32_t token) const;

    // The quantity factor of a scrip in the member's whole masters (1 when it is not there
    // or the member keeps none), and its trimmed series (false when not there).
    int32_t GetQtyFactor(int32_t scripNo) const;
    bool ScripSeries(int32_t scripNo, std::string_view& series) const;

    const TTick2ProducerPolicy& Policy;
    int32_t PacketNo;
    bool FiveBidOffers = false;
    // "Send TotalBuy/Sell Qty ?"
    bool CheckBoxTotalBS = false;
    // The members with the six boxes (Policy.SendBoxes): "Send PClose Record ?", "Send Trade
    // Record ?", "Send Summary Record ?", "Send Bid/Offer ?", "Send Trades ?".
    bool CheckBoxSendPClose = true;
    bool CheckBoxSendTrade = true;
    bool CheckBoxSendSummary = true;
    bool CheckBoxSendBidOffer = true;
    bool CheckBoxSendTrades = false;
    TBufferedMS Accumulator;
    TTick2PacketEvent OnTick2Packet;
    TFrameMemo FrameMemo;
    std::vector<std::string> StartProblems;
    // A token file or whole master could not be read at all (not only a torn tail).
    bool MastersMissing = false;

    const TScripExchTokens& Tokens(size_t map = 0) const { return FTokens[map]; }
    // The member's own flush timer (Policy.FlushTimerMs), enabled by Start; nullptr: none.
    Timer* FlushTimer() const { return FTimer.get(); }
    const TSegmentMasters* Masters() const { return FMasters.get(); }

private:
    // The rules of one quote, whichever record brought it.
    template <typename Q>
    void PutQuote(const Q& quote, const TQuoteOrders* orders);
    template <typename Q>
    void Depth(const Q& quote, const TQuoteOrders* orders, int32_t scripNo, int32_t time, int32_t factor);
    void PutOI(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI, int32_t dayLowOI);
    // A quantity times the scrip's factor, saturated at the int32 range.
    static int32_t Scaled(int32_t quantity, int32_t factor);
    // The scrip number of a token; an unknown one is reported (above the member's threshold),
    // with the open interest it came with when there is one.
    bool KnownToken(int32_t token, int32_t& scripNo, const int32_t* openInterest = nullptr);
    void Report(const std::string& line);

    bool FStarted = false;
    std::string FName;
    std::array<TScripExchTokens, 5> FTokens;
    std::unique_ptr<TSegmentMasters> FMasters;
    std::unique_ptr<Timer> FTimer;
    // Index names reported once each; a feed of garbage cannot grow the set for ever.
    static constexpr size_t kMaxUnknownIndexes = 256;
    std::unordered_set<std::string> FUnknownIndexes;
};
