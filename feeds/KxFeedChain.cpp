#include "feeds/KxFeedChain.h"

#include <string>
#include <string_view>

#include "feeds/nse/KxParserNCX.h"
#include "feeds/nse/KxParserNSECM.h"
#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "feeds/producers/KxTick2Producer.h"

namespace {

template <typename P>
void PlantOpenInterest(P& parser, TTick2Producer& p)
{
    parser.OnOIRecord = [&p](int32_t token, int32_t oi, TDateTime time) { p.HandleOIRecord(token, oi, time); };
}

template <typename P>
void PlantShortQuotes(P& parser, TTick2Producer& p)
{
    parser.OnMBPRecord = [&p](const TShortQuoteRecord& q, const TQuoteOrders& o) { p.HandleMBPRecord(q, o); };
}

} // namespace

void PlantProducer(TFormParserNSECM& parser, TTick2Producer& p)
{
    parser.OnMBPRecord = [&p](const TQuoteRecord& q) { p.HandleMBPRecord(q); };
    parser.OnIndexRecord = [&p](const TIndexRecord& r, std::string_view name) { p.HandleIndexRecord(r, name); };
    parser.OnPacketEvent = [&p](const std::string& exchange, const std::string& topic) {
        p.HandlePacketEvent(exchange, topic);
    };
}

void PlantProducer(TFormParserNSEFO& parser, TTick2Producer& p)
{
    parser.OnMBPRecord = [&p](const TQuoteRecord& q) { p.HandleMBPRecord(q); };
    PlantOpenInterest(parser, p);
    parser.OnTickerOI = [&p](int32_t token, int32_t oi, TDateTime time, int32_t high, int32_t low) {
        p.HandleTickerOI(token, oi, time, high, low);
    };
    parser.OnSpreadRecord = [&p](const TSpreadRecord& s) { p.HandleSpreadRecord(s); };
}

void PlantProducer(TFormParserNSECurFut& parser, TTick2Producer& p)
{
    PlantShortQuotes(parser, p);
    PlantOpenInterest(parser, p);
    parser.OnSpreadRecord = [&p](const TSpreadRecord& s) { p.HandleSpreadRecord(s); };
}

void PlantProducer(TFormParserNCX& parser, TTick2Producer& p)
{
    PlantShortQuotes(parser, p);
    PlantOpenInterest(parser, p);
}

void PlantProducer(TParserNSEBase& parser, TTick2Producer& p)
{
    if (auto* cm = dynamic_cast<TFormParserNSECM*>(&parser))
        PlantProducer(*cm, p);
    else if (auto* fo = dynamic_cast<TFormParserNSEFO*>(&parser))
        PlantProducer(*fo, p);
    else if (auto* cf = dynamic_cast<TFormParserNSECurFut*>(&parser))
        PlantProducer(*cf, p);
    else if (auto* ncx = dynamic_cast<TFormParserNCX*>(&parser))
        PlantProducer(*ncx, p);
}
