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

#include "feeds/masters/KxMasterFile.h"
#include "platform/Clock.h"
#include "tools/KxNSEPacketBuilder.h"

enum class TSimFeed { Cash, FO, CurFut, NCX };

// What a feed's session is made of.
struct TSimFeedInfo {
    TSimFeed Feed;
    const char* Name; // the simulator's --feed
    const TNSEFamilyPolicy* Policy;
    const TMBPLayout* Layout;
    int32_t PriceUnit;                   // wire units of a hundredth (the currency feed: ten-millionths)
    std::array<const char*, 2> Segments; // the master of the tokens, and the one of the last listed token
    const char* CNFFile;                 // spread groups; nullptr: the feed has no spreads
    bool OpenInterest;                   // open-interest messages
    const char* DumpTopic;               // the replay source of its dumps
};

const TSimFeedInfo& SimFeedInfo(TSimFeed feed);
// The feed of a --feed name; false when there is none.
bool SimFeedByName(std::string_view name, TSimFeed& feed);

struct TNSEScenarioConfig {
    TSimFeed Feed = TSimFeed::Cash;
    int Tokens = 20;            // instruments quoted each round
    int Rounds = 30;            // market pictures of every instrument
    int UnlistedTokens = 1;     // the last of them are left out of the master file
    int32_t FirstToken = 1001;
    int32_t FirstScripNo = 500001;
    TDateTime Day = 0;          // the session's date; 0: today
    uint32_t Seed = 1;
    int PacketIntervalMs = 20;  // receive times of successive packets
};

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

struct TNSEScenarioPacket {
    TDateTime ReceiveTime = 0;
    std::vector<size_t> Messages; // indices into Messages()
    TBytes Bytes;
};

// One master file of the session: "Vy" + segment + "ScripsV3.dat".
struct TNSEScenarioMaster {
    std::string Segment;
    std::vector<TScripV3Record> Records;
};

class TNSEScenario {
public:
    // Index names of the cash session: two listed in the default index table, one that is not.
    static constexpr const char* kUnlistedIndex = "CNX TESTINDEX";
    // Spread contracts of the first three tokens' group: current-next, current-far, next-far.
    static constexpr const char* kSpreadSeries[3] = {"FUTCN", "FUTCF", "FUTNF"};
    static constexpr int32_t kSpreadScripOffset = 900;

    explicit TNSEScenario(const TNSEScenarioConfig& config);

    const TNSEScenarioConfig& Config() const { return FConfig; }
    const TSimFeedInfo& Feed() const { return SimFeedInfo(FConfig.Feed); }
    const std::vector<TNSEScenarioMessage>& Messages() const { return FMessages; }
    const std::vector<TNSEScenarioPacket>& Packets() const { return FPackets; }
    // The master files' scrip number of a token; 0 when it is left out.
    int32_t ScripOf(int32_t token) const;
    // The calendar-spread contract of two legs; 0 when they make none.
    int32_t SpreadScripOf(int32_t token1, int32_t token2) const;
    // The records of the feed's first master (the cash session's only one).
    std::vector<TScripV3Record> MasterRecords() const;
    std::vector<TNSEScenarioMaster> Masters() const;
    std::vector<TCNFRecord> CNFRecords() const;

private:
    void AddMessage(TNSEScenarioMessage m) { FMessages.push_back(std::move(m)); }
    void AddDerivatives(int round, TDateTime time);
    void CutPackets();
    // A token's price about which its quotes move, in hundredths.
    int32_t BasePrice(int i) const;
    int Listed() const { return FConfig.Tokens - FConfig.UnlistedTokens; }
    bool HasSpreads() const { return Feed().CNFFile && Listed() >= 3; }

    TNSEScenarioConfig FConfig;
    std::vector<TNSEScenarioMessage> FMessages;
    std::vector<TNSEScenarioPacket> FPackets;
};

// Writes the session's master and spread-group files into the folder (ending with a
// separator); false when one cannot be written.
bool WriteScenarioMasters(const TNSEScenario& scenario, const std::string& folder);
// One plain packet holding one market-by-price message of the quotes, logged at the time.
TBytes NSEQuotePacket(const std::vector<TSimQuote>& quotes, TDateTime logTime);

// Writes the packets as a raw dump: one chunk per packet, stamped with its receive time.
bool WriteNSEDump(const std::string& fileName, const std::vector<TNSEScenarioPacket>& packets);
