// A short session of the BSE feed for the feed simulator and the end-to-end tests: a session
// change and news, then rounds of market pictures in the three layouts for a few scrip codes
// with touchlines, sensex values, index records, a VaR file and the exchange time between
// them, cut into datagrams of one to three messages, and the master files that match.
#pragma once

#include <string>
#include <vector>

#include "tools/KxBSEPacketBuilder.h"
#include "tools/KxSimSession.h"

struct TBSEScenarioMessage {
    int32_t Type = 0;
    std::vector<TSimBSEPicture> Pictures;     // 1906, 2007, 2020
    std::vector<TSimBSETouchline> Touchlines; // 1901
    std::vector<TSimBSEIndex> Indexes;        // 2011
    std::vector<TSimBSEVar> Vars;             // 4444
    int32_t Value = 0;                        // the sensex (1907, 1911), a session (1905, 10901)
    std::string Text;                         // 1902
    TBytes Bytes() const;
};

class TBSEScenario : public TSimSession {
public:
    // Index codes of the session: the sensex's, another listed one, one the table lacks.
    static constexpr int32_t kIndexCodes[3] = {1, 17, 99};

    explicit TBSEScenario(const TSimConfig& config);

    const TSimConfig& Config() const override { return FConfig; }
    const std::vector<TBSEScenarioMessage>& Messages() const { return FMessages; }
    const std::vector<TSimPacket>& Packets() const override { return FPackets; }
    std::vector<TSimMaster> Masters() const override;
    int32_t ScripOf(int32_t code) const override;

private:
    int Listed() const { return FConfig.Tokens - FConfig.UnlistedTokens; }

    TSimConfig FConfig;
    std::vector<TBSEScenarioMessage> FMessages;
    std::vector<TSimPacket> FPackets;
};
