// A short session of the MCX or MCX-SX feed for the feed simulator and the end-to-end
// tests: rounds of market-by-price messages for a few tokens (an MCX index among them, a
// quote without a trade time), three to a block, now and then a message of another code
// closing a block, blocks compressed as zlib or raw deflate streams, one to three blocks a
// datagram; and the master files that match, with quantity factors for MCX.
#pragma once

#include <vector>

#include "tools/KxMCXPacketBuilder.h"
#include "tools/KxSimSession.h"

struct TMCXScenarioBlock {
    std::vector<TSimMCXQuote> Quotes;
    // A message of another code follows the quotes and ends the block.
    bool Trailer = false;
    bool Raw = false;
    TBytes Bytes() const;
};

class TMCXScenario : public TSimSession {
public:
    static constexpr int kOtherCode = 31039;

    explicit TMCXScenario(const TSimConfig& config);

    const TSimConfig& Config() const override { return FConfig; }
    const std::vector<TMCXScenarioBlock>& Blocks() const { return FBlocks; }
    const std::vector<TSimPacket>& Packets() const override { return FPackets; }
    std::vector<TSimMaster> Masters() const override;
    int32_t ScripOf(int32_t token) const override;
    // The quantity factor the masters give a token's scrip.
    int32_t QtyFactorOf(int32_t token) const;

private:
    int Listed() const { return FConfig.Tokens - FConfig.UnlistedTokens; }
    bool IsMCX() const { return FConfig.Feed == TSimFeed::MCX; }

    TSimConfig FConfig;
    std::vector<TMCXScenarioBlock> FBlocks;
    std::vector<TSimPacket> FPackets;
};
