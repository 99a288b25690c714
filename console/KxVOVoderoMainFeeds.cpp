// Exchange feed wiring: each feed's chain of connection, decoder, Tick2 producer and tick
// store, the replay of dump files into the same decoders, one connection for both NSE
// feeds, and the five-levels switch pushed into the chain.
#include "console/KxVOVoderoMain.h"

#include <exception>

#include "connections/KxSocketConnection.h"
#include "feeds/KxNSECM2Tick2.h"
#include "feeds/KxParserNSECM.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"

namespace {

// Window colours as the connection windows take them (0x00BBGGRR).
constexpr uint32_t clWhite = 0xFFFFFF, clInfoBk = 0xE1FFFF, clPurple = 0x800080;

} // namespace

TFormSocketConnection* TFormVOVoderoMain::Connection(TExchange exchange) const
{
    return FConnections[static_cast<size_t>(exchange)].get();
}

void TFormVOVoderoMain::CreateConnection(std::unique_ptr<TFormSocketConnection>& slot, const std::string& name,
                                         uint32_t color, bool sender)
{
    slot = std::make_unique<TFormSocketConnection>();
    TFormSocketConnection& c = *slot;
    c.SetConnectionName(name);
    c.SetFormColor(color);
    c.SetTCPVisible(false);
    c.SetUDPReceiveVisible(!sender);
    c.SetUDPSendVisible(sender);
    c.SetMCastVisible(true);
    // A feed port that cannot be opened (in use, say) is a warning, not only a log line.
    if (!sender)
        c.OnStatus = [this, name](const std::string& kind, const std::string&, int32_t, bool active,
                                  const std::string& text) {
            if (!active && (kind == "UDPRecv" || kind == "MCast")) {
                FrameMemo.AddTimedLine(name + " " + kind + ": " + text);
                ShowWarning(name + ": " + kind + " cannot receive", text);
            }
        };
    if (OnOwnedForm)
        OnOwnedForm(c);
}

void TFormVOVoderoMain::WireExchangeFeeds()
{
    for (const char* folder : {"\\masters\\", "\\ServerData\\", "\\intra\\"})
        CheckOrMakeFullPath(GetDataRootFolder() + folder);
    CreateConnection(FSendConnections[0], "QzVOVODEROSEND", clWhite, true);
    CreateConnection(FSendConnections[1], "QzVOVODEROSEND2", clInfoBk, true);
    // The feeds whose decoders exist, in the order BSE, NSE cash, NSE F&O, NSE currency,
    // MCX, MCX-SX, NCDEX.
    CreateConnection(FConnections[static_cast<size_t>(TExchange::NSECash)],
                     ExchangeInfo(TExchange::NSECash).Connection, clPurple, false);
    FParserNSECM = std::make_unique<TFormParserNSECM>();
    if (OnOwnedForm)
        OnOwnedForm(*FParserNSECM);
    WireNSECash();
}

void TFormVOVoderoMain::FeedStartFailed(const char* connection, const std::string& reason)
{
    // The other feeds go on; this one produces nothing until its masters are there.
    FrameMemo.AddTimedLine(std::string(connection) + ": Tick2 producer not started: " + reason);
    ShowWarning(std::string(connection) + ": Tick2 producer not started", reason);
}

void TFormVOVoderoMain::WireNSECash()
{
    TFormNseCM2Tick2* producer = AppForms.NseCM2Tick2;
    if (!producer)
        return;
    const char* name = ExchangeInfo(TExchange::NSECash).Connection;
    try {
        producer->Start();
        if (!producer->Tokens.LastError.empty())
            FeedStartFailed(name, producer->Tokens.LastError);
    } catch (const std::exception& e) {
        FeedStartFailed(name, e.what());
    }
    producer->OnTick2Packet = [this](uint8_t, char, const std::string& packet, TMemoryStream& stream, int32_t,
                                     uint8_t&) { StoreTick2Stream(packet, stream); };
    TFormParserNSECM& parser = *FParserNSECM;
    parser.OnMBPRecord = [producer](const TQuoteRecord& q) { producer->HandleMBPRecord(q); };
    parser.OnIndexRecord = [producer](const TIndexRecord& r, std::string_view index) {
        producer->HandleIndexRecord(r, index);
    };
    parser.OnPacketEvent = [producer](const std::string& exchange, const std::string& topic) {
        producer->HandlePacketEvent(exchange, topic);
    };
}

void TFormVOVoderoMain::WireNSEConnections()
{
    TFormSocketConnection* cash = Connection(TExchange::NSECash);
    if (!cash || !FParserNSECM)
        return;
    TFormSocketConnection::TDataEvent entry;
    if (SinglePort)
        entry = [this](const std::string& kind, int32_t id, TDateTime time, const uint8_t* data, int32_t length) {
            SinglePortData(kind, id, time, data, length);
        };
    else
        entry = [parser = FParserNSECM.get()](const std::string& kind, int32_t id, TDateTime time,
                                              const uint8_t* data, int32_t length) {
            parser->ProcessData(kind, id, time, data, length);
        };
    cash->OnTCPData = entry;
    cash->OnUDPData = entry;
    cash->OnMCastData = entry;
}

void TFormVOVoderoMain::SinglePortData(const std::string& kind, int32_t sourceId, TDateTime time,
                                       const uint8_t* data, int32_t length)
{
    // The F&O decoder takes the same packets once it exists.
    if (FParserNSECM)
        FParserNSECM->ProcessData(kind, sourceId, time, data, length);
}

void TFormVOVoderoMain::ApplyFiveBidOffers()
{
    if (FParserNSECM)
        FParserNSECM->FiveBidOffers = FiveBidOffers;
    if (TFormNseCM2Tick2* producer = AppForms.NseCM2Tick2) {
        producer->FiveBidOffers = FiveBidOffers;
        producer->CheckBoxTotalBS = FiveBidOffers;
    }
    if (AppForms.KeyDataMem)
        AppForms.KeyDataMem->AllDepth = FiveBidOffers;
}

void TFormVOVoderoMain::StoreTick2Stream(const std::string& name, TMemoryStream& stream)
{
    if (!AppForms.KeyData)
        return;
    int32_t count = 0;
    try {
        AppForms.KeyData->ProcessTicks(name, stream, count);
    } catch (const std::exception& e) {
        // Inside a socket event: the feed goes on with the next batch.
        FrameMemo.AddTimedLine(name + ": " + e.what());
    }
}

void TFormVOVoderoMain::DispatchFileRecord(const std::string& name, int32_t id, TDateTime time, const uint8_t* data,
                                           int32_t length)
{
    for (const TExchangeInfo& e : ExchangeTable()) {
        if (!StartsWithTopic(name, e.FileTopic))
            continue;
        if (e.Exchange == TExchange::NSECash && FParserNSECM)
            FParserNSECM->ProcessData("file", id, time, data, length);
        return;
    }
}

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
