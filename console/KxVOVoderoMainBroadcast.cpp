// The broadcast loop: every tick sends the records numbered since the last one to every
// up-to-date client, and brings lagging clients forward with catch-up packets.
//
// The broadcast number is the clients' one clock: a connection's last sequence is either at
// it (it gets the broadcast) or below it (it gets catch-up packets, at most three a tick).
#include "console/KxVOVoderoMain.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "connections/KxMsgServer.h"
#include "connections/KxRecordPackets.h"
#include "connections/KxRTClientClass.h"
#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "connections/KxUDPServer.h"
#include "connections/KxUDPServerV2.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsRegistry.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"

int32_t TFormVOVoderoMain::BroadcastReadLimit() const
{
    return UDPSendMode ? kUDPModeRead : FiveBidOffers ? kFiveLevelsRead : kBroadcastRead;
}

int32_t TFormVOVoderoMain::CatchUpReadLimit() const
{
    return UDPSendMode ? kUDPModeRead : FiveBidOffers ? kFiveLevelsRead : kCatchUpRead;
}

void TFormVOVoderoMain::TimerTimer()
{
    const bool running = FTimer->Enabled();
    FTimer->SetEnabled(false);
    try {
        // The builder's records leave on the next tick too when nothing new is stored, so
        // they never wait for a later trade.
        const TFormTick2Builder* builder = AppForms.Tick2Builder;
        if (AppForms.KeyDataMem && (AppForms.KeyDataMem->CurrentSeqNo > BroadcastSeqNo ||
                                    (builder && builder->PendingTicks.Size() >= sizeof(TTick2))))
            BroadcastNewTicks();
        CatchUpClients();
    } catch (const std::exception& e) {
        FrameMemo.AddTimedLine(std::string("Broadcast: ") + e.what());
    }
    FTimer->SetEnabled(running);
}

void TFormVOVoderoMain::SaveSeqNo()
{
    PanelSeqNo = BroadcastSeqNo;
    try {
        // After every broadcast, without waiting for the disk.
        WriteUserIntInPlace(kSeqNoKey, BroadcastSeqNo);
        FSeqNoWriteFailed = false;
    } catch (const std::exception& e) {
        // Reported once until a write succeeds again; the broadcast goes on.
        if (!FSeqNoWriteFailed) {
            FrameMemo.AddTimedLine(e.what());
            // The error log's entry keeps the file's name and the reason within its length.
            const std::string file = SettingsFileName();
            FileErrorToErrorLog(Name, "Cannot write", file, IniFileErrorReason(e, file));
        }
        FSeqNoWriteFailed = true;
    }
}

TMemoryStream& TFormVOVoderoMain::FramedPart(size_t index)
{
    while (FFramed.size() <= index)
        FFramed.push_back(std::make_unique<TMemoryStream>());
    return *FFramed[index];
}

void TFormVOVoderoMain::BroadcastNewTicks()
{
    TFormKeyDataMem* mem = AppForms.KeyDataMem;
    if (!mem)
        return;
    // The builder's records carry no number; they go out with this broadcast only, at most a
    // read's worth at a time (a reloaded day makes many), the rest with the next ones.
    FRecords.Clear();
    if (TFormTick2Builder* builder = AppForms.Tick2Builder) {
        TMemoryStream& pending = builder->PendingTicks;
        const size_t whole = pending.Size() / sizeof(TTick2) * sizeof(TTick2);
        const size_t take = std::min(whole, static_cast<size_t>(BroadcastReadLimit()) * sizeof(TTick2));
        if (take > 0)
            FRecords.Write(pending.Memory(), take);
        if (whole > take) {
            std::memmove(pending.Memory(), pending.Memory() + take, whole - take);
            pending.SetSize(whole - take);
        } else {
            pending.Clear();
        }
    }
    const int32_t old = BroadcastSeqNo;
    // The read consumes at least one entry whenever the store holds one after the number.
    // With nothing stored after it the number stays, so the builder's records alone never
    // pass over the next entry.
    const bool storeAhead = mem->LastSeqNo() > old;
    int32_t next = storeAhead ? old + 1 : old;
    if (storeAhead)
        mem->ReadFromSeqNo(next, FRecords, BroadcastReadLimit(), 0);
    if (FRecords.Size() == 0) {
        // Every entry read was one the store leaves out: move past them, or the broadcast
        // would read the same entries again on every tick.
        if (storeAhead) {
            for (int slot = 1; slot <= std::min(FTCPServer->HighestSlot(), kMaxClients); ++slot) {
                auto& c = FMsgServer->Connection(slot);
                if (FTCPServer->Slot(slot).Connected && c.LastSeqNo >= old)
                    c.LastSeqNo = next;
            }
            BroadcastSeqNo = next;
            SaveSeqNo();
        }
        return;
    }

    // One packet, or several when the records exceed a body: each part is a packet of its
    // own; all but the last carry the old number, so a client that resumes from a part's
    // value loses nothing.
    FFramedCount = 0;
    ForEachBodyPart(FRecords.Memory(), FRecords.Size(), sizeof(TTick2),
                    [&](const uint8_t* data, size_t n, bool last) {
                        ++PacketCounter;
                        FBroadcastName = TopicPrefix + "r." + std::to_string(PacketCounter);
                        const bool packed = PackBody(data, n, kPackFrom, FPacked);
                        const char flag = packed ? kFlagLzo : kFlagRaw;
                        FMsgServer->Writer().WritePacket(flag, FBroadcastName, packed ? FPacked.Memory() : data,
                                                         static_cast<int32_t>(packed ? FPacked.Size() : n),
                                                         FramedPart(FFramedCount++), last ? next : old);
                        FMsgServer->LogMessage("O", "SendTL2All", PacketCounter, FBroadcastName, flag,
                                               static_cast<int32_t>(n));
                    });

    SendToUpToDateClients(next);
    if (!FiveBidOffers) {
        for (size_t i = 0; i < FFramedCount; ++i) {
            const TMemoryStream& packet = *FFramed[i];
            const auto length = static_cast<int32_t>(packet.Size());
            for (const auto& sender : FSendConnections) {
                bool sent = false;
                if (sender)
                    sender->SendData(0, packet.Memory(), length, sent);
            }
            int32_t count = 0;
            if (AppForms.UDPServer)
                AppForms.UDPServer->SendToAll(packet.Memory(), length, count);
            if (AppForms.UDPServerV2)
                AppForms.UDPServerV2->SendToAll(packet.Memory(), length, count);
        }
    }
    SendSelectiveTicks(FRecords, next);
    BroadcastSeqNo = next;
    SaveSeqNo();
}

void TFormVOVoderoMain::SendToUpToDateClients(int32_t newSeqNo)
{
    TFormTCPServer& tcp = *FTCPServer;
    int32_t count = 0;
    for (int slot = 1; slot <= std::min(tcp.HighestSlot(), kMaxClients); ++slot) {
        TLogFileFields& s = tcp.Slot(slot);
        auto& c = FMsgServer->Connection(slot);
        // A full buffer is not moved on: the client falls behind and catches up once it drains.
        if (!s.Connected || c.LastSeqNo < BroadcastSeqNo || s.Waiting() >= kOutBufferLimit)
            continue;
        c.LastSeqNo = newSeqNo;
        if (c.Subscriptions.empty())
            continue;
        tcp.LogEvent("O", slot, FBroadcastName, false);
        for (size_t i = 0; i < FFramedCount; ++i)
            tcp.SendStream(slot, *FFramed[i]);
        ++count;
    }
    PanelBUsers = count;
}

void TFormVOVoderoMain::SendSelectiveTicks(TMemoryStream& records, int32_t newSeqNo)
{
    TFormTCPServer& tcp = *FTCPServer;
    const int32_t old = BroadcastSeqNo;
    int32_t count = 0;
    for (int slot = 1; slot <= std::min(tcp.HighestSlot(), kMaxClients); ++slot) {
        TRTClient& client = Client(slot);
        // Only a client this broadcast moved on gets its share: one held back by a full
        // buffer catches up over these records later, and must not get them twice.
        if (!tcp.Slot(slot).Connected || FMsgServer->Connection(slot).LastSeqNo < newSeqNo ||
            client.Scrips.Count() == 0)
            continue;
        ++count;
        client.AddRecords(records);
        if (client.Pending.Size() > 0) {
            SendRecords(slot, client.Pending, TRecordsSend::Reply, old, newSeqNo,
                        [this](int32_t) { return TopicPrefix + "s." + std::to_string(++PacketCounter); });
            client.Pending.Clear();
        }
    }
    PanelSUsers = count;
}

void TFormVOVoderoMain::CatchUpClients()
{
    TFormTCPServer& tcp = *FTCPServer;
    int32_t count = 0;
    for (int slot = 1; slot <= std::min(tcp.HighestSlot(), kMaxClients); ++slot) {
        TLogFileFields& s = tcp.Slot(slot);
        auto& c = FMsgServer->Connection(slot);
        if (!s.Connected || !s.Ready || c.LastSeqNo >= BroadcastSeqNo)
            continue;
        ++count;
        const bool subscribed = !c.Subscriptions.empty();
        if (!subscribed && Client(slot).Scrips.Count() == 0)
            continue;
        // Selective clients obey the send-buffer limit too, one packet a tick.
        const int packets = subscribed ? kCatchUpPacketsPerTick : 1;
        for (int i = 0; i < packets && s.Ready && c.LastSeqNo < BroadcastSeqNo; ++i) {
            if (s.Waiting() >= kOutBufferLimit) {
                tcp.FlushClient(slot);
                break;
            }
            if (subscribed)
                CatchUpClient(slot);
            else
                CatchUpSelectiveClient(slot);
        }
    }
    PanelCUsers = count;
}

int32_t TFormVOVoderoMain::CatchUpStart(int slot) const
{
    const int32_t last = FMsgServer->Connection(slot).LastSeqNo;
    return last == 0 ? AppForms.KeyDataMem->FirstSeqNo() : last + 1;
}

bool TFormVOVoderoMain::CatchUpNothingWritten(int slot, int32_t from, int32_t after)
{
    if (FRecords.Size() > 0)
        return false;
    // Left-out entries only: past them when the read consumed some (it may have stopped at
    // its limit with more to come), to the broadcast number when it consumed none or only
    // the first, as then it reached its end.
    FMsgServer->Connection(slot).LastSeqNo = after > from ? after : BroadcastSeqNo;
    return true;
}

void TFormVOVoderoMain::CatchUpClient(int slot)
{
    auto& c = FMsgServer->Connection(slot);
    const int32_t from = CatchUpStart(slot);
    int32_t after = from;
    FRecords.Clear();
    AppForms.KeyDataMem->ReadFromSeqNo(after, FRecords, CatchUpReadLimit(), BroadcastSeqNo);
    if (CatchUpNothingWritten(slot, from, after))
        return;
    const int32_t before = c.LastSeqNo;
    const int32_t serial = FTCPServer->Slot(slot).Serial;
    c.LastSeqNo = after;
    ForEachBodyPart(FRecords.Memory(), FRecords.Size(), sizeof(TTick2),
                    [&](const uint8_t* data, size_t n, bool last) {
                        const int32_t value = last ? after : before;
                        const std::string name = TopicPrefix + "c." + std::to_string(BroadcastSeqNo - value + 1);
                        FTCPServer->LogEvent("O", slot, name, false);
                        const bool packed = PackBody(data, n, kPackFrom, FPacked);
                        FMsgServer->SendFrame(serial, packed ? kFlagLzo : kFlagRaw, name,
                                              packed ? FPacked.Memory() : data,
                                              static_cast<int32_t>(packed ? FPacked.Size() : n), value);
                    });
}

void TFormVOVoderoMain::CatchUpSelectiveClient(int slot)
{
    auto& c = FMsgServer->Connection(slot);
    const int32_t from = CatchUpStart(slot);
    int32_t after = from;
    AppForms.KeyDataMem->ReadFromSeqNoForScrips(Client(slot).Scrips, after, FRecords, kSelectiveCatchUpRead,
                                                BroadcastSeqNo);
    if (CatchUpNothingWritten(slot, from, after))
        return;
    const int32_t before = c.LastSeqNo;
    c.LastSeqNo = after;
    SendRecords(slot, FRecords, TRecordsSend::Reply, before, after,
                [this](int32_t value) { return TopicPrefix + "c." + std::to_string(BroadcastSeqNo - value + 1); });
}

void TFormVOVoderoMain::SendRecords(int slot, TMemoryStream& records, TRecordsSend how, int32_t partValue,
                                    int32_t lastValue, const std::function<std::string(int32_t value)>& name)
{
    const int32_t serial = FTCPServer->Slot(slot).Serial;
    const bool whole = records.Size() <= RecordsPerBody(sizeof(TTick2)) * sizeof(TTick2);
    ForEachBodyPart(records.Memory(), records.Size(), sizeof(TTick2), [&](const uint8_t* data, size_t n, bool last) {
        const int32_t value = last ? lastValue : partValue;
        const std::string partName = name(value);
        if (how == TRecordsSend::Frame) {
            FMsgServer->SendFrame(serial, kFlagRaw, partName, data, static_cast<int32_t>(n), value);
        } else if (whole) {
            FMsgServer->SendReply(serial, kFlagRaw, partName, records, value);
        } else {
            FPart.Assign(data, n);
            FMsgServer->SendReply(serial, kFlagRaw, partName, FPart, value);
        }
    });
}
