// Client request dispatch: every packet a client sends to TCP server 1, recognised by the
// beginning of its name in a fixed order, the first match winning.
#include "console/KxVOVoderoMain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "connections/KxLogFileFields.h"
#include "connections/KxMsgServer.h"
#include "connections/KxRecordPackets.h"
#include "connections/KxRTClientClass.h"
#include "connections/KxTCPServer.h"
#include "console/KxSegmentCode.h"
#include "foundation/KxDataPacket.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsSystem.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"

namespace {

// TClientLoginRecord: 185 bytes, one per connection.
constexpr size_t kLoginRecordSize = 185;
// The least body of "vovodero.client.login.": its last string read is the string[50] at 105, which
// ends at 105 + 51 = 156.
constexpr size_t kLoginNoticeSize = 156;
// The least body of "vovodero.client.info."; it covers the login number at 818 (818 + 4 = 822) and
// every source range of kLoginFields, the furthest being 428 + 51 = 479.
constexpr size_t kClientInfoSize = 826;
// The least body of a trade request; only its first 8 bytes, the scrip and the starting quantity,
// are read here.
constexpr size_t kTradeRequestSize = 14;
constexpr size_t kLoginIdAt = 71;     // string[20], told apart a duplicate from a reconnection
constexpr size_t kLoginFlagAt = 184;  // 1, or 0 in the reply to the connection that displaced another
// Where the client's login number lies in the info body, as an int32; a number of 0 or less skips
// the duplicate check.
constexpr size_t kInfoLoginNoAt = 818;

// Each piece of a record: where it lies in the record, where it comes from in the body of
// "vovodero.client.info.", and its width (a string[n] is n + 1 bytes).
struct TLoginField {
    // All three are byte counts, so a copy is At..At+Width in the record from From..From+Width in
    // the body.
    size_t At, From, Width;
};
// The targets follow on without a gap: 0+71=71, 71+21=92, 92+13=105, 105+51=156, 156+16=172, so
// bytes 0..171 come from the body, the time goes at 176, the flag at 184, and 172..175 stay zero.
constexpr TLoginField kLoginFields[] = {{0, 0, 71}, {71, 124, 21}, {92, 92, 13}, {105, 428, 51}, {156, 412, 16}};

// The characters of the string[n] at the offset; a length byte above n reads n characters.
std::string ShortString(const uint8_t* p, size_t at, size_t n)
{
    // The first byte is the length and the characters follow it; with p[at] = 30 and n = 20 only
    // the 20 bytes from at+1 are taken, so the caller must own at+1+n bytes.
    return std::string(reinterpret_cast<const char*>(p + at + 1), std::min<size_t>(p[at], n));
}

// A client's string[n] as a log line shows it.
std::string ShortText(const uint8_t* p, size_t at, size_t n) { return LogSafeText(ShortString(p, at, n)); }

// "User Login : " a " : " b " , " c, built as a short string cut after each piece.
std::string LoginLine(const std::string& a, const std::string& b, const std::string& c)
{
    // Each cut caps the running length before the next piece is added, so a long earlier piece
    // squeezes out later ones but never its separator: a of 60 characters gives 13 + 60 = 73, cut
    // to 63, and " : " still brings it to 66.
    std::string line = ("User Login : " + a).substr(0, 63);
    line = (line + " : ").substr(0, 66);
    line = (line + b).substr(0, 86);
    line = (line + " , ").substr(0, 89);
    return (line + c).substr(0, 101);
}

// The whole buffer from its start, whatever the stream's position, embedded zero bytes included.
std::string BodyText(const TMemoryStream& body) { return std::string(body.View()); }

// f(record) for each whole record of the body, from its start; a trailing part is left.
template <typename R, typename F>
void ForEachRecord(const TMemoryStream& body, F&& f)
{
    // Only whole records are visited: with a 30-byte body and a 13-byte R the records at 0 and 13
    // are read and the last 4 bytes are left.
    for (size_t at = 0; at + sizeof(R) <= body.Size(); at += sizeof(R)) {
        R r;
        // Copying out avoids reading a possibly unaligned R in place; R must be trivially copyable
        // for this to hold.
        std::memcpy(&r, body.Memory() + at, sizeof r);
        f(r);
    }
}

// No bounds check of its own; each caller first makes sure the body holds at + 4 bytes.
int32_t ReadInt32(const TMemoryStream& body, size_t at = 0)
{
    int32_t v;
    std::memcpy(&v, body.Memory() + at, sizeof v);
    return v;
}

} // namespace

// The tests run in a fixed order, so "protocol.subscribe.add." must stay ahead of the wider
// "protocol." test; a name no test matches only counts towards MsgsIn.
void TFormVOVoderoMain::HandleClientMessage(int32_t, int32_t serial, const std::string& name, char flag,
                                            int32_t bodySize, int32_t value, TMemoryStream& body)
{
    // A serial no slot holds any longer gives 0: the packet is dropped without being counted.
    const int slot = FTCPServer->FindSlotBySerial(serial);
    if (slot == 0)
        return;
    ++FTCPServer->Slot(slot).MsgsIn;
    // A body shorter than the record its request holds is dropped with a line; nothing
    // else of the connection changes.
    auto fits = [&](size_t need) {
        if (body.Size() >= need)
            return true;
        FrameMemo.AddTimedLine(Format("%d: %s with %zu bytes ignored", slot, name.c_str(), body.Size()));
        return false;
    };
    // Every handler reads its body from the start, whatever position the stream was handed over
    // with.
    body.SetPosition(0);
    // An exception from any handler costs only this packet: it is logged with the slot and the
    // name, and the connection goes on.
    try {
        if (StartsWithTopic(name, "protocol.subscribe.add.")) {
            HandleSubscription(slot, name, flag, bodySize, value, body);
        } else if (StartsWithTopic(name, "protocol.")) {
            HandleProtocolMessage(slot, name, value, body);
        } else if (StartsWithTopic(name, "client.info.")) {
            // The address is always replaced, while its log line is subject to the per-minute text
            // limit.
            const std::string text = LogSafeText(BodyText(body));
            FTCPServer->Slot(slot).SetAddress(text);
            if (TextLineAllowed(slot)) {
                FrameMemo.AddTimedLine(text);
                FTCPServer->LogEvent("C", slot, "Client Info", true);
            }
        } else if (StartsWithAnyOf(name, {"bcast.ticks.", "scast.ticks.", "ncast.ticks."})) {
            HandleTicksIn(slot, name, body);
        } else if (StartsWithTopic(name, "vovodero.bcast.")) {
            if (fits(4))
                Client(slot).BroadcastFlag = ReadInt32(body);
        } else if (StartsWithTopic(name, "vovodero.select.scrip.")) {
            if (fits(4))
                HandleSelectScrip(slot, value, body);
        } else if (StartsWithTopic(name, "vovodero.select.list.")) {
            // Unlike the single-scrip request there is no size check here; the whole body goes to
            // AddScrips and AddBOScrips.
            HandleSelectList(slot, value, body);
        } else if (StartsWithAnyOf(name, {"ticks.req.scrip.trades.", "ticks.req.scrip.tradesWithOI."})) {
            if (fits(kTradeRequestSize))
                HandleTradeHistory(slot, name, value, body);
        } else if (StartsWithTopic(name, "vovodero.client.login.")) {
            if (fits(kLoginNoticeSize))
                HandleClientLogin(slot, body);
        } else if (StartsWithTopic(name, "vovodero.client.info.")) {
            if (fits(kClientInfoSize))
                HandleClientInfo(slot, body);
        } else if (StartsWithAnyOf(name, {"bcast.del.ticks.", "bcast.del.scrip.timebased.ticks.",
                                          "bcast.del.exch.timebased.ticks."})) {
            HandleDeletion(slot, name, value, body);
        }
    } catch (const std::exception& e) {
        FrameMemo.AddTimedLine(Format("%d: %s: %s", slot, name.c_str(), e.what()));
    }
}

// ---- Subscriptions ----

void TFormVOVoderoMain::HandleSubscription(int slot, const std::string& name, char flag, int32_t bodySize,
                                           int32_t value, TMemoryStream& body)
{
    // The subscription is the whole body taken as text; the packet's value is the sequence number
    // the client wants to start from.
    std::string text = BodyText(body);
    auto& c = FMsgServer->Connection(slot);
    // A name the list holds already adds nothing.
    auto add = [&](std::string subscription) {
        if (std::find(c.Subscriptions.begin(), c.Subscriptions.end(), subscription) != c.Subscriptions.end())
            return;
        // At kMaxSubscriptions the new name is refused and logged, with at most 64 of its
        // characters.
        if (c.Subscriptions.size() >= kMaxSubscriptions)
            FrameMemo.AddTimedLine(Format("%d: more than %zu subscriptions; %s ignored", slot, kMaxSubscriptions,
                                          subscription.substr(0, 64).c_str()));
        else
            c.Subscriptions.push_back(std::move(subscription));
    };
    // These names are stored exactly as sent.
    if (StartsWithAnyOf(text, {TopicPrefix, "rcast.pre.scripl1.", "rcast.selective.pre.scripl1."})) {
        add(text);
    } else if (StartsWithTopic(text, "rcast.curr.scripl1.")) {
        // "...|<segment>": each "|" becomes the segment's code and a dot.
        const size_t bar = text.rfind('|');
        int32_t segment = 0;
        // A missing bar, a non-number or a segment without a code returns at once: the request is
        // then neither logged nor does it change LastSeqNo.
        if (bar == std::string::npos || !TryStrToInt(text.substr(bar + 1), segment) || SegmentCode(segment).empty())
            return;
        const std::string code = SegmentCode(segment) + ".";
        std::string named;
        for (char ch : text)
            named += ch == '|' ? code : std::string(1, ch);
        add(std::move(named));
    }
    FMsgServer->LogMessage("I", text, value, name, flag, bodySize);

    // With no memory store, first is -1, so any value of 0 or more passes the lower bound.
    TFormKeyDataMem* mem = AppForms.KeyDataMem;
    const int64_t first = (mem ? mem->FirstSeqNo() : 0) - int64_t{1};
    int64_t start = BroadcastSeqNo;
    // Worked: BroadcastSeqNo 1000 and the store's first entry 500 give first = 499; value 700
    // starts at 700, 1200 at 1000, 0 at 499, and -10 counts back from the broadcast to 1000 - 1 -
    // 10 = 989. With an empty store the start is BroadcastSeqNo.
    if (AppForms.KeyData && AppForms.KeyData->RecordCount() > 0) {
        if (value >= 0)
            start = std::min<int64_t>(BroadcastSeqNo, std::max<int64_t>(first, value));
        else // never ahead of the broadcast, where the store's first entry lies beyond it
            start = std::min<int64_t>(BroadcastSeqNo, std::max<int64_t>(first, int64_t{BroadcastSeqNo} - 1 + value));
    }
    // When the adjusted start differs from what the client asked for, the change is logged as a
    // second line.
    const auto s = static_cast<int32_t>(start);
    if (s != value)
        FMsgServer->LogMessage("I", text, value, Format("Changed to %d", s), flag, bodySize);
    // The connection's stream goes on from this number.
    c.LastSeqNo = s;
}

void TFormVOVoderoMain::HandleProtocolMessage(int slot, const std::string& name, int32_t value, TMemoryStream& body)
{
    TLogFileFields& s = FTCPServer->Slot(slot);
    if (StartsWithTopic(name, "protocol.address.")) {
        s.SetAddress(LogSafeText(BodyText(body)));
        if (TextLineAllowed(slot))
            FTCPServer->LogEvent("In", slot, "Authenticated", true);
        // The reply carries the connection's IP as text and echoes the request's value.
        FMsgServer->SendText(s.Serial, "protocol.address.ConnectionID", s.ConnectIP, value);
    } else if (StartsWithTopic(name, "protocol.server.request.VersionNo")) {
        int32_t number = 0;
        // The body is trimmed before parsing, so surrounding spaces do not stop a number being
        // read.
        if (!TryStrToInt(Trim(BodyText(body)), number)) {
            FrameMemo.AddTimedLine(Format("%d: %s without a number ignored", slot, name.c_str()));
            return;
        }
        // Layout: the number in bytes 0..3, the version's length in byte 4 and up to 20 characters
        // from byte 5, so 4 + 1 + 20 = 25 bytes; unused bytes stay zero.
        uint8_t reply[25] = {};
        std::memcpy(reply, &number, sizeof number);
        const std::string version = GetExeFileVersion(false).substr(0, 20);
        reply[4] = static_cast<uint8_t>(version.size());
        std::memcpy(reply + 5, version.data(), version.size());
        FMsgServer->SendFrame(s.Serial, kFlagRaw, "protocol.server.reply.VersionNo", reply, sizeof reply, value);
    }
}

// ---- Ticks and corrections from another program ----

bool TFormVOVoderoMain::MayChangeData(int slot, const std::string& name)
{
    TLogFileFields& s = FTCPServer->Slot(slot);
    const auto& allowed = FTCPServer->AllowedIPs();
    if (std::find(allowed.begin(), allowed.end(), s.ConnectIP) != allowed.end())
        return true;
    // One line per connection: it is written only when the slot's serial differs from the last one
    // refused, so a new connection in the same slot is logged again.
    int32_t& told = FRefusedSerial[static_cast<size_t>(slot - 1)];
    if (told != s.Serial) {
        told = s.Serial;
        FrameMemo.AddTimedLine(Format("%d: %s from %s is not on the allowed list; its data requests are ignored",
                                      slot, name.c_str(), s.ConnectIP.c_str()));
    }
    return false;
}

void TFormVOVoderoMain::RunBurstBroadcast()
{
    // Once the memory store runs more than kBurstLag entries ahead of the broadcast, TimerTimer is
    // called at once; e.g. a store at 5000 and a broadcast at 4000 trigger it when kBurstLag is
    // below 1000.
    if (AppForms.KeyDataMem && AppForms.KeyDataMem->LastSeqNo() - int64_t{BroadcastSeqNo} > kBurstLag)
        TimerTimer();
}

void TFormVOVoderoMain::HandleTicksIn(int slot, const std::string& name, TMemoryStream& body)
{
    if (!MayChangeData(slot, name))
        return;
    // The test is case-blind; a correction's body only goes to DeleteTradeKeys and is not stored
    // as ticks, while without a builder it is dropped.
    if (UpperCase(name).find("CORRECT.") != std::string::npos) {
        if (AppForms.Tick2Builder)
            AppForms.Tick2Builder->DeleteTradeKeys(body);
        return;
    }
    if (!AppForms.KeyData)
        return;
    // The count ProcessTicks gives back is not used here.
    int32_t count = 0;
    AppForms.KeyData->ProcessTicks(name, body, count, TTickOrigin::Outside);
    RunBurstBroadcast();
}

// ---- Scrip selections ----

bool TFormVOVoderoMain::HasRoomForReply(int slot, const std::string& name)
{
    // Waiting is the number of bytes queued for the connection that it has not read yet.
    const int32_t waiting = FTCPServer->Slot(slot).Waiting();
    if (waiting < kOutBufferLimit)
        return true;
    FrameMemo.AddTimedLine(Format("%d: %s refused: %d bytes wait unread", slot, name.c_str(), waiting));
    return false;
}

void TFormVOVoderoMain::HandleSelectScrip(int slot, int32_t value, TMemoryStream& body)
{
    // A snapshot obeys the send limit as the broadcast does; the client asks again.
    if (!HasRoomForReply(slot, "vovodero.select.scrip."))
        return;
    // The scrip number is the first 4 bytes of the body.
    const int32_t scrip = ReadInt32(body);
    TRTClient& client = Client(slot);
    TFormKeyDataMem* mem = AppForms.KeyDataMem;
    // The memory store hears of the scrip even when the client had selected it already.
    if (mem)
        mem->AddBOScrip(scrip);
    bool added = false;
    // A scrip the client already had gives added = false: no snapshot is sent for it again.
    client.AddScrip(scrip, added);
    if (!added || !mem)
        return;
    mem->AppendScripTicks(scrip, client.Pending);
    SendSnapshot(slot, TRecordsSend::Frame, value);
}

void TFormVOVoderoMain::HandleSelectList(int slot, int32_t value, TMemoryStream& body)
{
    if (!HasRoomForReply(slot, "vovodero.select.list."))
        return;
    TRTClient& client = Client(slot);
    TFormKeyDataMem* mem = AppForms.KeyDataMem;
    if (mem)
        mem->AddBOScrips(body);
    // FPart is scratch shared with other handlers, so it is cleared first; AddScrips leaves in it
    // only the scrips newly added for this client.
    FPart.Clear();
    client.AddScrips(body, FPart);
    if (FPart.Size() == 0 || !mem)
        return;
    mem->AppendScripsTicks(FPart, client.Pending);
    SendSnapshot(slot, TRecordsSend::Reply, value);
}

// Pending is cleared even when nothing was sent, and every snapshot goes out under the name
// "bcast.ticks.s.".
void TFormVOVoderoMain::SendSnapshot(int slot, TRecordsSend how, int32_t value)
{
    TRTClient& client = Client(slot);
    if (client.Pending.Size() > 0)
        SendRecords(slot, client.Pending, how, value, value, [](int32_t) { return std::string("bcast.ticks.s."); });
    client.Pending.Clear();
}

// ---- Trade histories ----

void TFormVOVoderoMain::HandleTradeHistory(int slot, const std::string& name, int32_t value, TMemoryStream& body)
{
    TLogFileFields& s = FTCPServer->Slot(slot);
    TFormTick2Builder* builder = AppForms.Tick2Builder;
    // Refused while the connection's buffer is full: the client asks again.
    if (!builder || !HasRoomForReply(slot, name))
        return;
    // Bytes 0..3 are the scrip and bytes 4..7 the total quantity to start after; a negative
    // quantity is raised to 0 below.
    const int32_t scrip = ReadInt32(body, 0);
    const int32_t fromQty = ReadInt32(body, 4);
    builder->FrameMemo.AddTimedLine(Format("scripno %d  %s", scrip, s.ConnectIP.c_str()));
    DebugLog(Format("Request Received => ScripNo: %d | TotalQty: %d", scrip, fromQty));

    const bool withOI = StartsWithTopic(name, "ticks.req.scrip.tradesWithOI.");
    // 13-byte trade records, or 17 bytes with open interest.
    const size_t recordSize = withOI ? 17 : 13;
    FRecords.Clear();
    builder->TradeTable.ReadTradeHistory(' ', scrip, static_cast<uint32_t>(std::max(fromQty, 0)), FRecords, withOI);
    if (FRecords.Size() == 0)
        return;
    const std::string replyName =
        (withOI ? "ticks.reply.scrip.tradesWithOI." : "ticks.reply.scrip.trades.") + std::to_string(scrip);
    const auto size = static_cast<int32_t>(FRecords.Size());
    // Record count is bytes over record size: 1300 bytes of 13-byte records make 100.
    builder->FrameMemo.AddTimedLine(Format("records %d size %d", size / static_cast<int32_t>(recordSize), size));
    ++TradeRequestCount;
    LabelSTCount = std::to_string(TradeRequestCount);
    TradeReplyBytes += size;
    LabelSTDataMB = Format("%6.1f", TradeReplyBytes / 1048576.0);

    // One reply, or several of whole records each closed by its type byte. The trades are
    // in rising total quantity: replies that would pass the client's send limit are left
    // for its next request, from the last quantity it got.
    const size_t most = RecordsPerBody(recordSize, 1) * recordSize;
    TDataPacket packet;
    packet.CompressionMode = 'L';
    // The records are split into bodies of at most most bytes: with most at 1300 and 3000 bytes of
    // records the bodies are 1300, 1300 and 400.
    for (size_t at = 0; at < FRecords.Size(); at += most) {
        packet.Reset();
        packet.TypeByte = 'M';
        packet.Body.Assign(FRecords.Memory() + at, std::min(most, FRecords.Size() - at));
        packet.Finalize();
        // The framed size adds the name, the packet overhead and the separator to the body, for
        // comparison with what already waits.
        const int64_t framed = static_cast<int64_t>(packet.Body.Size() + replyName.size()) + kMsgPacketOverhead +
                               kPacketSeparatorLength;
        // A body that would pass kMaxPending ends the loop: the bodies before it are sent, none
        // after it.
        if (s.Waiting() + framed > TFormTCPServer::kMaxPending) {
            FrameMemo.AddTimedLine(Format("%d: %s cut after %zu of %d records: the client's send limit", slot,
                                          replyName.c_str(), at / recordSize, size / static_cast<int32_t>(recordSize)));
            break;
        }
        // The flag follows whether Finalize actually compressed the body.
        FMsgServer->SendReply(s.Serial, packet.Compressed ? kFlagLzo : kFlagRaw, replyName, packet.Body, value);
    }
    Changed();
}

// ---- Logins ----

void TFormVOVoderoMain::HandleClientLogin(int slot, TMemoryStream& body)
{
    // The three strings come from offsets 105, 71 and 92, all within the 156 bytes already
    // checked.
    const uint8_t* p = body.Memory();
    if (TextLineAllowed(slot))
        FrameMemo.AddTimedLine(LoginLine(ShortText(p, 105, 50), ShortText(p, 71, 20), ShortText(p, 92, 12)));
}

bool TFormVOVoderoMain::TextLineAllowed(int slot)
{
    // Each slot gets kTextLinesPerMinute lines per window of 60 000 ms, then one notice, then
    // nothing until the window is renewed.
    TTextLines& t = FTextLines[static_cast<size_t>(slot - 1)];
    const int64_t now = CurrentClock().SteadyMs();
    // The window restarts when it holds no lines, when a minute has passed, or when the clock
    // reads earlier than its start.
    if (t.Lines == 0 || now - t.SinceMs >= 60'000 || now < t.SinceMs)
        t = {now, 0, false};
    if (t.Lines < kTextLinesPerMinute) {
        ++t.Lines;
        return true;
    }
    if (!t.Told) {
        t.Told = true;
        FrameMemo.AddTimedLine(Format("%d: more than %d text lines within a minute; the rest of the minute's are "
                                      "not logged",
                                      slot, kTextLinesPerMinute));
    }
    return false;
}

void TFormVOVoderoMain::HandleClientInfo(int slot, TMemoryStream& body)
{
    const uint8_t* p = body.Memory();
    if (TextLineAllowed(slot))
        FrameMemo.AddTimedLine(LoginLine(ShortText(p, 428, 50), ShortText(p, 124, 20), ShortText(p, 92, 12)));
    // The record starts zeroed, so bytes no field covers stay 0.
    uint8_t record[kLoginRecordSize] = {};
    for (const TLoginField& f : kLoginFields)
        std::memcpy(record + f.At, p + f.From, f.Width);
    const TDateTime now = Now();
    // The time of arrival is stored at 176, after the copied fields.
    std::memcpy(record + 176, &now, sizeof now);
    // 1 marks a connection that kept its login; the reply to a displacing connection clears it.
    record[kLoginFlagAt] = 1;
    TMemoryStream& login = FMsgServer->Connection(slot).LoginRecord;
    login.Write(record, sizeof record);
    // Reading of the login record starts from its first byte.
    login.SetPosition(0);
    // The login number is checked only once the record is stored, since the duplicate check
    // compares these records.
    HandleDuplicateLogin(slot, ReadInt32(body, kInfoLoginNoAt));
}

int TFormVOVoderoMain::FindLoginConnection(int32_t loginNo)
{
    // The lowest connected slot holding the number wins; 0 means no such connection.
    for (int slot = 1; slot <= kMaxClients; ++slot)
        if (FTCPServer->Slot(slot).Connected && FMsgServer->Connection(slot).LoginNo == loginNo)
            return slot;
    return 0;
}

void TFormVOVoderoMain::HandleDuplicateLogin(int slot, int32_t loginNo)
{
    if (loginNo <= 0)
        return;
    auto& fresh = FMsgServer->Connection(slot);
    // With multiple logins allowed, every login counts as a first one.
    const int oldSlot = CheckBoxAllowMultipleLogin ? 0 : FindLoginConnection(loginNo);
    // A connection that sends its information again is not its own duplicate.
    if (oldSlot == 0 || oldSlot == slot) {
        fresh.LoginNo = loginNo;
        return;
    }
    auto& old = FMsgServer->Connection(oldSlot);
    uint8_t oldRec[kLoginRecordSize] = {}, newRec[kLoginRecordSize] = {};
    // At most 185 bytes are copied from each; a shorter record leaves the rest zero.
    std::memcpy(oldRec, old.LoginRecord.Memory(), std::min(old.LoginRecord.Size(), kLoginRecordSize));
    std::memcpy(newRec, fresh.LoginRecord.Memory(), std::min(fresh.LoginRecord.Size(), kLoginRecordSize));
    // The same login id on both counts as a reconnection: the new connection takes the number and
    // the old one is left as it is.
    if (ShortString(oldRec, kLoginIdAt, 20) == ShortString(newRec, kLoginIdAt, 20)) {
        fresh.LoginNo = loginNo;
        return;
    }
    // Each gets its own record first and the other's second, straight into its buffer.
    auto send = [this](int to, const uint8_t* first, const uint8_t* second, int32_t value) {
        uint8_t both[2 * kLoginRecordSize];
        std::memcpy(both, first, kLoginRecordSize);
        std::memcpy(both + kLoginRecordSize, second, kLoginRecordSize);
        FMsgServer->Writer().WritePacket(kFlagRaw, "bcast.ticks.login.reply.", both, sizeof both, FPart, value);
        FTCPServer->SendStream(to, FPart);
    };
    try {
        send(oldSlot, oldRec, newRec, fresh.LastSeqNo);
        // The old connection loses its login number and its subscriptions only when its reply went
        // out without an exception.
        old.LoginNo = 0;
        old.Subscriptions.clear();
    } catch (const std::exception&) {
        DebugLog("ERROR: bcast.ticks.login.reply - 1st");
    }
    try {
        fresh.LoginNo = 0;
        // The displacing connection's own copy carries flag 0, while the old side still sees its
        // flag as stored.
        newRec[kLoginFlagAt] = 0;
        send(slot, newRec, oldRec, old.LastSeqNo);
    } catch (const std::exception&) {
        DebugLog("ERROR: bcast.ticks.login.reply. - 2nd");
    }
    // Whatever happened to either reply, the new connection ends up holding the login number.
    fresh.LoginNo = loginNo;
}

// ---- Deletions ----

void TFormVOVoderoMain::HandleDeletion(int slot, const std::string& name, int32_t value, TMemoryStream& body)
{
    TFormTick2Builder* builder = AppForms.Tick2Builder;
    if (!MayChangeData(slot, name) || !builder)
        return;
    const bool byTick = StartsWithTopic(name, "bcast.del.ticks.");
    // The request is echoed to its sender before anything is deleted; a per-tick deletion is
    // echoed under the plain "bcast.del.ticks." name.
    FMsgServer->SendReply(FTCPServer->Slot(slot).Serial, kFlagRaw, byTick ? "bcast.del.ticks." : name, body, value);
    if (byTick)
        ForEachRecord<TTick2>(body, [builder](const TTick2& t) { builder->DeleteTrade(t); });
    else if (StartsWithTopic(name, "bcast.del.scrip.timebased.ticks."))
        ForEachRecord<TScripDeleteRange>(body, [builder](const TScripDeleteRange& r) { builder->DeleteScripTrades(r); });
    else
        ForEachRecord<TExchDeleteRange>(body, [builder](const TExchDeleteRange& r) { builder->DeleteExchTrades(r); });
}

// ---- New connections ----

void TFormVOVoderoMain::ClientConnected(int32_t, TLogFileFields& slot, int32_t)
{
    // An id outside 1..kMaxClients would index past the per-slot arrays, so nothing is reset for
    // it.
    if (slot.ConnectionID < 1 || slot.ConnectionID > kMaxClients)
        return;
    Client(slot.ConnectionID).Clear();
    FMsgServer->ResetConnection(slot, true);
    // A new connection starts with a fresh text-line window; FRefusedSerial needs no reset because
    // it is keyed by serial.
    FTextLines[static_cast<size_t>(slot.ConnectionID - 1)] = {};
}
