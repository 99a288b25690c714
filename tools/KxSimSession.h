// What the feed simulator plays, whatever the feed: a short session of packets stamped with
// their receive times, the master files that match its tokens, and the raw dump of the
// packets. Each feed family builds its own session (KxNSEScenario, KxBSEScenario,
// KxMCXScenario); MakeSimSession picks it by the feed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/masters/KxMasterFile.h"
#include "platform/Clock.h"

using TBytes = std::vector<uint8_t>;

struct TNSEFamilyPolicy;
struct TMBPLayout;

enum class TSimFeed { Cash, FO, CurFut, NCX, BSE, MCX, MCXSX };

// What a feed's session is made of.
struct TSimFeedInfo {
    TSimFeed Feed;
    const char* Name; // the simulator's --feed
    const TNSEFamilyPolicy* Policy; // NSE family: the member's framing; nullptr otherwise
    const TMBPLayout* Layout;       // NSE family: its market-by-price record
    int32_t PriceUnit;                   // wire units of a hundredth (NSE currency: ten-millionths)
    std::array<const char*, 2> Segments; // the master of the tokens, and the one of the last listed token
    const char* CNFFile;                 // spread groups; nullptr: the feed has no spreads
    bool OpenInterest;                   // open-interest records
    const char* DumpTopic;               // the replay source of its dumps
};

const TSimFeedInfo& SimFeedInfo(TSimFeed feed);
// The feed of a --feed name; false when there is none.
bool SimFeedByName(std::string_view name, TSimFeed& feed);

struct TSimConfig {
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

struct TSimPacket {
    TDateTime ReceiveTime = 0;
    std::vector<size_t> Messages; // indices into the session's messages
    TBytes Bytes;
};

// One master file of a session: "Vy" + segment + "ScripsV3.dat".
struct TSimMaster {
    std::string Segment;
    std::vector<TScripV3Record> Records;
};

class TSimSession {
public:
    virtual ~TSimSession() = default;
    virtual const TSimConfig& Config() const = 0;
    virtual const std::vector<TSimPacket>& Packets() const = 0;
    virtual std::vector<TSimMaster> Masters() const = 0;
    // The master files' scrip number of a token; 0 when it is left out.
    virtual int32_t ScripOf(int32_t token) const = 0;
    // Writes the session's master files (and whatever else its feed reads) into the folder
    // (ending with a separator); false when one cannot be written.
    virtual bool WriteMasters(const std::string& folder) const;

    const TSimFeedInfo& Feed() const { return SimFeedInfo(Config().Feed); }
};

// The session of the configured feed.
std::unique_ptr<TSimSession> MakeSimSession(const TSimConfig& config);

// Writes the packets as a raw dump: one chunk per packet, stamped with its receive time.
bool WriteSimDump(const std::string& fileName, const std::vector<TSimPacket>& packets);
