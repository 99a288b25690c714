// A short NSE cash session for the feed simulator and the end-to-end tests: market status
// and news, then rounds of market-by-price records for a few tokens with index records
// between them, cut into packets of 1 to 4 plain or LZO1Z blocks, and the master file that
// matches the tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feeds/KxMasterFile.h"
#include "platform/Clock.h"
#include "tools/KxNSEPacketBuilder.h"

struct TNSEScenarioConfig {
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
    std::vector<TSimQuote> Quotes;  // 7208
    std::vector<TSimIndex> Indexes; // 7207
    int16_t MarketKind = 0;         // 6511, 6521, 6531
    std::string Action;             // 6501
    std::string Text;               // 6501 and market status
    TBytes Body() const;
};

struct TNSEScenarioPacket {
    TDateTime ReceiveTime = 0;
    std::vector<size_t> Messages; // indices into Messages()
    TBytes Bytes;
};

class TNSEScenario {
public:
    // Index names of the session: two listed in the default index table, one that is not.
    static constexpr const char* kUnlistedIndex = "CNX TESTINDEX";

    explicit TNSEScenario(const TNSEScenarioConfig& config);

    const TNSEScenarioConfig& Config() const { return FConfig; }
    const std::vector<TNSEScenarioMessage>& Messages() const { return FMessages; }
    const std::vector<TNSEScenarioPacket>& Packets() const { return FPackets; }
    // The master file's scrip number of a token; 0 when it is left out.
    int32_t ScripOf(int32_t token) const;
    std::vector<TScripV3Record> MasterRecords() const;

private:
    void AddMessage(TNSEScenarioMessage m) { FMessages.push_back(std::move(m)); }
    void CutPackets();

    TNSEScenarioConfig FConfig;
    std::vector<TNSEScenarioMessage> FMessages;
    std::vector<TNSEScenarioPacket> FPackets;
};

// One plain packet holding one market-by-price message of the quotes, logged at the time.
TBytes NSEQuotePacket(const std::vector<TSimQuote>& quotes, TDateTime logTime);

// Writes the packets as a raw dump: one chunk per packet, stamped with its receive time.
bool WriteNSEDump(const std::string& fileName, const std::vector<TNSEScenarioPacket>& packets);
