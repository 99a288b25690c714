// Exchange feed wiring: each feed's chain of connection, decoder, Tick2 producer and tick
// store, the replay of dump files into the same decoders, one connection for both NSE
// feeds, the five-levels switch pushed into the chain, and the producers' segment masters
// planted into the tick store and the Tick2 builder.
#include "console/KxVOVoderoMain.h"

#include <exception>
#include <string_view>

#include "connections/KxSocketConnection.h"
#include "feeds/KxFeedChain.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/nse/KxParserNCX.h"
#include "feeds/nse/KxParserNSECM.h"
#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"

namespace {

// Window colours as the connection windows take them (0x00BBGGRR).
constexpr uint32_t clWhite = 0xFFFFFF, clInfoBk = 0xE1FFFF, clPurple = 0x800080, clOlive = 0x008080,
                   clAqua = 0xFFFF00, clGreen = 0x008000, clSilver = 0xC0C0C0;

// Returns a handler that captures the parser by reference, so the parser has to outlive every
// connection the handler is planted in; DetachFeeds clears these handlers.
TFormSocketConnection::TDataEvent FeedEntry(TFeedParser& parser)
{
    return [&parser](const std::string& kind, int32_t id, TDateTime time, const uint8_t* data, int32_t length) {
        parser.ProcessData(kind, id, time, data, length);
    };
}

// The connection's TCP, UDP and multicast data go to the entry.
void PlantFeed(TFormSocketConnection* c, const TFormSocketConnection::TDataEvent& entry)
{
    // A missing connection is skipped, and that feed then stays unwired.
    if (c) {
        // All three data paths take the same entry, so a feed decodes alike whether it arrives
        // over TCP, UDP or multicast.
        c->OnTCPData = entry;
        c->OnUDPData = entry;
        c->OnMCastData = entry;
    }
}

} // namespace

// Indexes FConnections by the exchange's enum value, so the array needs a slot for every
// TExchange; a slot not yet created gives null.
TFormSocketConnection* TFormVOVoderoMain::Connection(TExchange exchange) const
{
    return FConnections[static_cast<size_t>(exchange)].get();
}

// BSE, MCX and MCX-SX use parsers held in AppForms, which may be null. The three NSE parsers and
// NCDEX are owned here and stay null until WireExchangeFeeds creates them. A value outside the
// switch gives null.
TFeedParser* TFormVOVoderoMain::Parser(TExchange exchange) const
{
    switch (exchange) {
    case TExchange::BSE:
        return AppForms.ParserBSE;
    case TExchange::NSECash:
        return FParserNSECM.get();
    case TExchange::NSEFO:
        return FParserNSEFO.get();
    case TExchange::NSECurFut:
        return FParserNSECurFut.get();
    case TExchange::MCX:
        return AppForms.ParserMCX;
    case TExchange::MCXSX:
        return AppForms.ParserMCXSX;
    case TExchange::NCDEX:
        return FParserNCX.get();
    }
    return nullptr;
}

// Every producer comes from AppForms, so any of them may be null. Callers check before use.
TTick2Producer* TFormVOVoderoMain::Producer(TExchange exchange) const
{
    switch (exchange) {
    case TExchange::BSE:
        return AppForms.IML2Tick2;
    case TExchange::NSECash:
        return AppForms.NseCM2Tick2;
    case TExchange::NSEFO:
        return AppForms.NseFO2Tick2;
    case TExchange::NSECurFut:
        return AppForms.NseCF2Tick2;
    case TExchange::MCX:
        return AppForms.MCXExchFeed2Tick2;
    case TExchange::MCXSX:
        return AppForms.MCXSX2Tick2;
    case TExchange::NCDEX:
        return AppForms.NCX2Tick2;
    }
    return nullptr;
}

void TFormVOVoderoMain::CreateConnection(std::unique_ptr<TFormSocketConnection>& slot, const std::string& name,
                                         uint32_t color, bool sender)
{
    // Replaces any form already in the slot; the slot owns the new connection.
    slot = std::make_unique<TFormSocketConnection>();
    TFormSocketConnection& c = *slot;
    c.SetConnectionName(name);
    c.SetFormColor(color);
    c.SetTCPVisible(false);
    // A sender shows only UDP send, a feed only UDP receive; both show multicast, and neither
    // shows TCP.
    c.SetUDPReceiveVisible(!sender);
    c.SetUDPSendVisible(sender);
    c.SetMCastVisible(true);
    // A feed port that cannot be opened (in use, say) is a warning, not only a log line.
    if (!sender)
        c.OnStatus = [this, name](const std::string& kind, const std::string&, int32_t, bool active,
                                  const std::string& text) {
            // Only a receive or multicast port that is not active raises a warning; other kinds,
            // and any active state, are ignored. The name is captured by value, so the text keeps
            // the connection's name.
            if (!active && (kind == "UDPRecv" || kind == "MCast")) {
                FrameMemo.AddTimedLine(name + " " + kind + ": " + text);
                ShowWarning(name + ": " + kind + " cannot receive", text);
            }
        };
    // Lets the host take each new form as one it owns, the same as CreateParser.
    if (OnOwnedForm)
        OnOwnedForm(c);
}

template <typename P>
P& TFormVOVoderoMain::CreateParser(std::unique_ptr<P>& slot)
{
    // Replaces any parser already in the slot and hands back a reference to the new one.
    slot = std::make_unique<P>();
    if (OnOwnedForm)
        OnOwnedForm(*slot);
    return *slot;
}

void TFormVOVoderoMain::WireExchangeFeeds()
{
    // The folders are made first; ServerData is where CreateBSEDumpFiles puts the BSE dump files.
    for (const char* folder : {"\\masters\\", "\\ServerData\\", "\\intra\\"})
        CheckOrMakeFullPath(GetDataRootFolder() + folder);
    // The two sender connections fill FSendConnections slots 0 and 1; BroadcastNewTicks sends each
    // framed packet through both.
    CreateConnection(FSendConnections[0], "QzVOVODEROSEND", clWhite, true);
    CreateConnection(FSendConnections[1], "QzVOVODEROSEND2", clInfoBk, true);
    // NSE F&O shares its colour with the second sender, and NCDEX shares its colour with NSE
    // currency.
    const std::pair<TExchange, uint32_t> connections[] = {
        {TExchange::BSE, clAqua},   {TExchange::NSECash, clPurple}, {TExchange::NSEFO, clInfoBk},
        {TExchange::NSECurFut, clOlive}, {TExchange::MCX, clGreen},  {TExchange::MCXSX, clSilver},
        {TExchange::NCDEX, clOlive}};
    for (const auto& [exchange, color] : connections)
        CreateConnection(FConnections[static_cast<size_t>(exchange)], ExchangeInfo(exchange).Connection, color, false);
    // The owned parsers must exist before the loop, since Parser() returns their pointers.
    CreateParser(FParserNSECM);
    CreateParser(FParserNSEFO);
    CreateParser(FParserNSECurFut);
    CreateParser(FParserNCX);

    // In the order BSE, NSE cash, NSE F&O, NSE currency, MCX, MCX-SX, NCDEX.
    for (const auto& [exchange, color] : connections) {
        TFeedParser* parser = Parser(exchange);
        // The producer is started even when there is no parser to plant it into, so its Tick2
        // handler is still set.
        if (TTick2Producer* producer = StartProducer(exchange); producer && parser)
            PlantProducer(*parser, *producer);
        if (exchange == TExchange::BSE && AppForms.ParserBSE)
            CreateBSEDumpFiles(*AppForms.ParserBSE);
        // The NSE connections follow the single-port switch (WireNSEConnections).
        const bool nse = exchange == TExchange::NSECash || exchange == TExchange::NSEFO ||
                         exchange == TExchange::NSECurFut;
        // Only BSE, MCX, MCX-SX and NCDEX are wired here. The NSE three wait for ReadSwitches,
        // which reads SinglePort and then calls WireNSEConnections.
        if (parser && !nse)
            PlantFeed(Connection(exchange), FeedEntry(*parser));
    }
    // Runs after every producer has started, because the callbacks look up scrips through them.
    WireSegmentMasters();
}

void TFormVOVoderoMain::CreateBSEDumpFiles(TFormParserBSE& parser)
{
    parser.DumpFolder = GetDataRootFolder() + "\\ServerData\\";
    try {
        // A failure is only logged, and start-up goes on with the other feeds.
        parser.CreateDumpFiles();
    } catch (const std::exception& e) {
        FrameMemo.AddTimedLine(std::string("BSE dump files: ") + e.what());
    }
}

TTick2Producer* TFormVOVoderoMain::StartProducer(TExchange exchange)
{
    TTick2Producer* producer = Producer(exchange);
    if (!producer)
        return nullptr;
    const char* name = ExchangeInfo(exchange).Connection;
    try {
        // Start either throws or fills StartProblems. Only the first problem is shown, and
        // MastersMissing picks the caption.
        producer->Start();
        // Without a master it maps nothing; with a torn one it runs on the whole records.
        if (!producer->StartProblems.empty())
            FeedStartReport(name,
                            producer->MastersMissing ? "Tick2 producer not started"
                                                     : "Tick2 producer masters incomplete",
                            producer->StartProblems.front());
    } catch (const std::exception& e) {
        // The other feeds go on; this one produces nothing until its masters are there.
        FeedStartReport(name, "Tick2 producer not started", e.what());
    }
    // Set after the try whether or not Start succeeded. Every Tick2 packet the producer emits goes
    // into the tick store marked as Outside.
    producer->OnTick2Packet = [this](uint8_t, char, const std::string& packet, TMemoryStream& stream, int32_t,
                                     uint8_t&) {
        StoreTick2Stream(packet, stream, TTickOrigin::Outside);
    };
    return producer;
}

void TFormVOVoderoMain::FeedStartReport(const char* connection, const std::string& what, const std::string& reason)
{
    // The same caption goes to the log, with the reason added, and to the warning panel.
    const std::string caption = std::string(connection) + ": " + what;
    FrameMemo.AddTimedLine(caption + ": " + reason);
    ShowWarning(caption, reason);
}

void TFormVOVoderoMain::WireSegmentMasters()
{
    // The tick store lets a calendar spread trade at 0 or below; the Tick2 builder counts
    // F&O and MCX day records in lots of the scrip's quantity factor.
    if (AppForms.KeyData)
        AppForms.KeyData->OnGetScripSeries = [this](char exch, int32_t scrip) {
            // Only 'F' (NSE F&O) and 'U' (NSE currency) have series. Any other exchange letter, or
            // a scrip the producer does not know, gives an empty string.
            const TTick2Producer* p = exch == 'F'   ? Producer(TExchange::NSEFO)
                                      : exch == 'U' ? Producer(TExchange::NSECurFut)
                                                    : nullptr;
            std::string_view series;
            return p && p->ScripSeries(scrip, series) ? std::string(series) : std::string();
        };
    if (AppForms.Tick2Builder)
        AppForms.Tick2Builder->OnGetQtyFactor = [this](char exch, int32_t scrip) {
            const TTick2Producer* p = exch == 'F'   ? Producer(TExchange::NSEFO)
                                      : exch == 'M' ? Producer(TExchange::MCX)
                                                    : nullptr;
            return p ? p->GetQtyFactor(scrip) : 1;
        };
}

void TFormVOVoderoMain::WireNSEConnections()
{
    // Without the NSE cash parser, none of the NSE connections are wired.
    if (!FParserNSECM)
        return;
    // With a single port, the cash connection feeds both the cash and the F&O parsers through
    // SinglePortData. The F&O connection keeps its own entry as well. Calling this again replaces
    // the handlers, because PlantFeed overwrites them.
    if (SinglePort)
        PlantFeed(Connection(TExchange::NSECash), [this](const std::string& kind, int32_t id, TDateTime time,
                                             const uint8_t* data, int32_t length) {
            SinglePortData(kind, id, time, data, length);
        });
    else
        PlantFeed(Connection(TExchange::NSECash), FeedEntry(*FParserNSECM));
    PlantFeed(Connection(TExchange::NSEFO), FeedEntry(*FParserNSEFO));
    PlantFeed(Connection(TExchange::NSECurFut), FeedEntry(*FParserNSECurFut));
}

// Each packet goes to the cash parser first, then to F&O. Each parser is skipped when it is
// absent.
void TFormVOVoderoMain::SinglePortData(const std::string& kind, int32_t sourceId, TDateTime time,
                                       const uint8_t* data, int32_t length)
{
    if (FParserNSECM)
        FParserNSECM->ProcessData(kind, sourceId, time, data, length);
    if (FParserNSEFO)
        FParserNSEFO->ProcessData(kind, sourceId, time, data, length);
}

// The three lists differ. The parsers' switch includes MCX but not NCDEX, the producers' switch
// includes NCDEX but not MCX, and the total box covers both; MCX-SX is in none of them.
void TFormVOVoderoMain::ApplyFiveBidOffers()
{
    for (TExchange e : {TExchange::NSECash, TExchange::NSEFO, TExchange::NSECurFut, TExchange::BSE, TExchange::MCX})
        if (TFeedParser* parser = Parser(e))
            parser->FiveBidOffers = FiveBidOffers;
    // MCX and MCX-SX always write one level; MCX-SX keeps its own box.
    for (TExchange e : {TExchange::NSECash, TExchange::NSEFO, TExchange::NSECurFut, TExchange::BSE, TExchange::NCDEX})
        if (TTick2Producer* producer = Producer(e))
            producer->FiveBidOffers = FiveBidOffers;
    for (TExchange e : {TExchange::NSECash, TExchange::NSEFO, TExchange::NSECurFut, TExchange::BSE, TExchange::MCX,
                        TExchange::NCDEX})
        if (TTick2Producer* producer = Producer(e))
            producer->CheckBoxTotalBS = FiveBidOffers;
    // Also decides whether the memory store keeps all depth levels.
    if (AppForms.KeyDataMem)
        AppForms.KeyDataMem->AllDepth = FiveBidOffers;
}

void TFormVOVoderoMain::StoreTick2Stream(const std::string& name, TMemoryStream& stream, TTickOrigin origin)
{
    // With no tick store the stream is dropped without a log line.
    if (!AppForms.KeyData)
        return;
    int32_t count = 0;
    try {
        AppForms.KeyData->ProcessTicks(name, stream, count, origin);
    } catch (const std::exception& e) {
        // Inside a socket event: the feed goes on with the next batch.
        FrameMemo.AddTimedLine(name + ": " + e.what());
    }
}

void TFormVOVoderoMain::DispatchFileRecord(const std::string& name, int32_t id, TDateTime time, const uint8_t* data,
                                           int32_t length)
{
    // The first table entry whose file topic starts the name wins, and later entries are never
    // tried. A name with no match, or a matching exchange with no parser, is dropped without a
    // trace.
    for (const TExchangeInfo& e : ExchangeTable()) {
        if (!StartsWithTopic(name, e.FileTopic))
            continue;
        if (TFeedParser* parser = Parser(e.Exchange))
            parser->ProcessData("file", id, time, data, length);
        return;
    }
}

// Producers that are null are skipped.
void TFormVOVoderoMain::StopProducers()
{
    // The producers' last records go into the store, where clients find them on reconnecting.
    for (const TExchangeInfo& e : ExchangeTable())
        if (TTick2Producer* producer = Producer(e.Exchange))
            producer->Stop();
}

void TFormVOVoderoMain::DetachFeeds()
{
    // Only the feed connections are detached, with their TCP and status handlers too; the two
    // sender connections keep theirs.
    for (auto& c : FConnections)
        DetachConnection(c.get(), true);
    for (const TExchangeInfo& e : ExchangeTable())
        if (TTick2Producer* producer = Producer(e.Exchange))
            producer->OnTick2Packet = nullptr;
    if (AppForms.KeyData)
        AppForms.KeyData->OnGetScripSeries = nullptr;
    if (AppForms.Tick2Builder)
        AppForms.Tick2Builder->OnGetQtyFactor = nullptr;
}

// With tcpToo false, only the UDP and multicast entries are cleared; TCP data and status keep
// flowing.
void TFormVOVoderoMain::DetachConnection(TFormSocketConnection* c, bool tcpToo)
{
    if (!c)
        return;
    c->OnUDPData = nullptr;
    c->OnMCastData = nullptr;
    if (tcpToo) {
        c->OnTCPData = nullptr;
        c->OnStatus = nullptr;
    }
}
