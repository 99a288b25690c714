// A short session of one NSE-family feed (cash, F&O, currency futures or NCDEX) for the
// feed simulator and the end-to-end tests: market status and news, then rounds of
// market-by-price records for a few tokens with the feed's other records between them
// (index records; open interest, ticker and calendar spreads), cut into packets of 1 to 4
// plain or LZO1Z blocks, and the master files that match the tokens.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/KxNSEPacketBuilder.h"
#include "tools/KxSimSession.h"

struct TNSEScenarioMessage {
    int16_t TransCode = 0;
    int32_t LogTime = 0;
    std::vector<TSimQuote> Quotes;    // 7208
    std::vector<TSimIndex> Indexes;   // 7207
    std::vector<TSimOI> OpenInterest; // 7130
    std::vector<TSimTicker> Tickers;  // 7202
    TSimSpread Spread;                // 7211
    int16_t MarketKind = 0;           // 6511, 6521, 6531
    std::string Action;               // 6501
    std::string Text;                 // 6501 and market status
    TBytes Body(const TSimFeedInfo& feed) const;
};

class TNSEScenario : public TSimSession {
public:
    // Index names of the cash session: two listed in the default index table, one that is not.
    static constexpr const char* kUnlistedIndex = "CNX TESTINDEX";
    // Spread contracts of the first three tokens' group: current-next, current-far, next-far.
    static constexpr const char* kSpreadSeries[3] = {"FUTCN", "FUTCF", "FUTNF"};
    static constexpr int32_t kSpreadScripOffset = 900;

    explicit TNSEScenario(const TSimConfig& config);

    const TSimConfig& Config() const override { return FConfig; }
    const std::vector<TNSEScenarioMessage>& Messages() const { return FMessages; }
    const std::vector<TSimPacket>& Packets() const override { return FPackets; }
    int32_t ScripOf(int32_t token) const override;
    // The calendar-spread contract of two legs; 0 when they make none.
    int32_t SpreadScripOf(int32_t token1, int32_t token2) const;
    // The records of the feed's first master (the cash session's only one).
    std::vector<TScripV3Record> MasterRecords() const;
    std::vector<TSimMaster> Masters() const override;
    std::vector<TCNFRecord> CNFRecords() const;
    // The master files and the spread-group file.
    bool WriteMasters(const std::string& folder) const override;

private:
    void AddMessage(TNSEScenarioMessage m) { FMessages.push_back(std::move(m)); }
    void AddDerivatives(int round, TDateTime time);
    void CutPackets();
    // A token's price about which its quotes move, in hundredths.
    int32_t BasePrice(int i) const;
    int Listed() const { return FConfig.Tokens - FConfig.UnlistedTokens; }
    bool HasSpreads() const { return Feed().CNFFile && Listed() >= 3; }

    TSimConfig FConfig;
    std::vector<TNSEScenarioMessage> FMessages;
    std::vector<TSimPacket> FPackets;
};

// One plain packet holding one market-by-price message of the quotes, logged at the time.
TBytes NSEQuotePacket(const std::vector<TSimQuote>& quotes, TDateTime logTime);
