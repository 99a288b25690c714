// The whole symbol masters a Tick2 producer keeps in memory besides its token maps, with
// the quantity factor, series and spread-contract lookups built on them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/masters/KxCNFScripClass.h"
#include "feeds/masters/KxScripV3MS.h"
#include "feeds/masters/KxSeriesSymbol2ScripNo.h"

class TScripExchTokens;

// Which files a producer loads: masters (several files may fill one object), the segment
// of its series index and its spread-group file (nullptr: none).
struct TSegmentMastersPolicy {
    struct TFile {
        int Object;
        const char* Segment;
    };
    std::array<TFile, 2> Files;
    int FileCount;
    int ObjectCount;
    const char* SeriesSegment;
    const char* CNFFile;
};

inline constexpr TSegmentMastersPolicy kNseFOMasters{{{{0, "NFO"}, {1, "NOP"}}}, 2, 2, "NFO", "VyNFOCNF.dat"};
inline constexpr TSegmentMastersPolicy kNseCFMasters{{{{0, "NCF"}, {0, nullptr}}}, 1, 1, "NCF", "VyNCFCNF.dat"};
inline constexpr TSegmentMastersPolicy kMCXMasters{{{{0, "MCX"}, {0, "MCX1"}}}, 2, 1, nullptr, nullptr};

class TSegmentMasters {
public:
    explicit TSegmentMasters(const TSegmentMastersPolicy& policy);

    // Loads every file of the policy from the masters folder (ending with a separator; a
    // system path resolves file by file, so each is found in whichever spelling of the
    // folder holds it), in order. A master that cannot be read throws and ends the load
    // there; what was loaded stays usable. Reports of fragments and missing optional files
    // go to Reports.
    void Load(const std::string& mastersFolder);

    // QtyFactor of the scrip's entry in the first object that holds it; 1 when none does.
    int32_t GetQtyFactor(int32_t scripNo) const;
    // Trimmed series of the scrip in the first object; false when it is not there.
    bool SeriesOf(int32_t scripNo, std::string_view& series) const;
    // Scrip number of the calendar-spread contract of two legs; 0 when there is none.
    // tokens is the producer's first token map.
    int32_t SpreadScripNo(const TScripExchTokens& tokens, int32_t token1, int32_t token2) const;

    const TScripV3MS& Master(int object) const { return FMasters[static_cast<size_t>(object)]; }
    const TSeriesSymbol2ScripNo& SeriesIndex() const { return FSeries; }
    std::vector<std::string> Reports;

private:
    const TSegmentMastersPolicy& FPolicy;
    std::vector<TScripV3MS> FMasters;
    TSeriesSymbol2ScripNo FSeries;
    TCNFScripClassV1 FCNF;
};
