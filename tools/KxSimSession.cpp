#include "tools/KxSimSession.h"

#include <cstdio>
#include <memory>

#include "feeds/nse/KxNSEFOStructuresConversions.h"
#include "foundation/KxUtilsDump.h"
#include "tools/KxBSEScenario.h"
#include "tools/KxMCXScenario.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr TSimFeedInfo kFeeds[] = {
    {TSimFeed::Cash, "cash", &kNSECMPolicy, &kCashMBPLayout, 1, {"NSE", nullptr}, nullptr, false, "file.nse"},
    {TSimFeed::FO, "fo", &kNSEFOPolicy, &kFOMBPLayout, 1, {"NFO", "NOP"}, "VyNFOCNF.dat", true, "file.nfo"},
    {TSimFeed::CurFut, "cf", &kNSECurFutPolicy, &kFOMBPLayout, 100'000, {"NCF", "NCO"}, "VyNCFCNF.dat", true,
     "file.ncf"},
    {TSimFeed::NCX, "ncx", &kNCXPolicy, &kCashMBPLayout, 1, {"NCX", nullptr}, nullptr, true, "file.ncx"},
    {TSimFeed::BSE, "bse", nullptr, nullptr, 1, {"BSE", "BFO"}, nullptr, false, "file.bse"},
    {TSimFeed::MCX, "mcx", nullptr, nullptr, 1, {"MCX", "MCX1"}, nullptr, true, "file.mcx"},
    {TSimFeed::MCXSX, "mcf", nullptr, nullptr, 100, {"MCF", nullptr}, nullptr, true, "file.mcf"},
};

} // namespace

const TSimFeedInfo& SimFeedInfo(TSimFeed feed) { return kFeeds[static_cast<size_t>(feed)]; }

bool SimFeedByName(std::string_view name, TSimFeed& feed)
{
    for (const TSimFeedInfo& f : kFeeds)
        if (name == f.Name) {
            feed = f.Feed;
            return true;
        }
    return false;
}

bool TSimSession::WriteMasters(const std::string& folder) const
{
    for (const TSimMaster& m : Masters())
        if (!WriteMasterFile(MasterFileName(folder, m.Segment), m.Records))
            return false;
    return true;
}

std::unique_ptr<TSimSession> MakeSimSession(const TSimConfig& config)
{
    switch (config.Feed) {
    case TSimFeed::BSE:
        return std::make_unique<TBSEScenario>(config);
    case TSimFeed::MCX:
    case TSimFeed::MCXSX:
        return std::make_unique<TMCXScenario>(config);
    default:
        return std::make_unique<TNSEScenario>(config);
    }
}

bool WriteSimDump(const std::string& fileName, const std::vector<TSimPacket>& packets)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    for (const TSimPacket& p : packets) {
        TDumpChunkHeader header;
        InitDumpChunkHeader(header);
        header.Time = p.ReceiveTime;
        header.DataLength = static_cast<uint16_t>(p.Bytes.size());
        if (std::fwrite(&header, sizeof header, 1, file.get()) != 1 ||
            std::fwrite(p.Bytes.data(), 1, p.Bytes.size(), file.get()) != p.Bytes.size())
            return false;
    }
    // What stayed in the stream's buffer is written by the close.
    return std::fclose(file.release()) == 0;
}
