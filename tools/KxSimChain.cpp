#include "tools/KxSimChain.h"

#include "feeds/nse/KxParserNCX.h"
#include "feeds/nse/KxParserNSECM.h"
#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "feeds/producers/KxTick2Producers.h"

std::unique_ptr<TParserNSEBase> MakeFeedParser(TSimFeed feed)
{
    switch (feed) {
    case TSimFeed::Cash:
        return std::make_unique<TFormParserNSECM>();
    case TSimFeed::FO:
        return std::make_unique<TFormParserNSEFO>();
    case TSimFeed::CurFut:
        return std::make_unique<TFormParserNSECurFut>();
    case TSimFeed::NCX:
        break;
    }
    return std::make_unique<TFormParserNCX>();
}

std::unique_ptr<TTick2Producer> MakeFeedProducer(TSimFeed feed)
{
    switch (feed) {
    case TSimFeed::Cash:
        return std::make_unique<TFormNseCM2Tick2>();
    case TSimFeed::FO:
        return std::make_unique<TFormNseFO2Tick2>();
    case TSimFeed::CurFut:
        return std::make_unique<TFormNseCF2Tick2>();
    case TSimFeed::NCX:
        break;
    }
    return std::make_unique<TFormNCX2Tick2>();
}
