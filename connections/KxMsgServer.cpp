#include "connections/KxMsgServer.h"

#include "connections/KxRecordPackets.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

TFormMsgServer::TFormMsgServer() : TForm("FormMsgServer", TOwner::MainForm)
{
    Caption = "Msg Server";
    for (int i = 0; i < kMaxSlots; ++i) {
        auto c = std::make_unique<TConnectionState>();
        c->Parser.Init();
        c->Parser.Id = static_cast<uint32_t>(i + 1);
        c->Parser.ConnectionId = i + 1;
        FConnections[static_cast<size_t>(i)] = std::move(c);
    }
}

void TFormMsgServer::DataIn(TLogFileFields& slot, const uint8_t* data, int32_t length)
{
    if (slot.ConnectionID < 1 || slot.ConnectionID > kMaxSlots)
        return;
    TProcessorPacket& parser = Connection(slot.ConnectionID).Parser;
    parser.Feed(data, length);
    if (parser.BytesSkipped > 0)
        LabelBytesRemoved = Format("Bytes Removed: %d", parser.BytesSkipped);
}

void TFormMsgServer::SetParserOptions(uint8_t decompress, uint8_t recompress, uint8_t third)
{
    for (auto& c : FConnections) {
        c->Parser.Decompress = decompress != 0;
        c->Parser.Recompress = recompress != 0;
        c->Parser.Option3 = third;
        c->Parser.OnPacket = [this](int32_t serial, const std::string& name, char flag, int32_t bodySize,
                                    int32_t value, TMemoryStream& body) {
            PacketIn(serial, name, flag, bodySize, value, body);
        };
    }
}

void TFormMsgServer::ResetConnection(const TLogFileFields& slot, bool connected)
{
    if (slot.ConnectionID < 1 || slot.ConnectionID > kMaxSlots)
        return;
    TConnectionState& c = Connection(slot.ConnectionID);
    c.Parser.Reset();
    c.Subscriptions.clear();
    c.LastSeqNo = 0;
    c.LoginNo = 0;
    c.LoginRecord.Clear();
    const int32_t id = connected ? slot.Serial : -1;
    c.Parser.Id = static_cast<uint32_t>(id);
    c.Parser.ConnectionId = id;
}

void TFormMsgServer::PacketIn(int32_t serial, const std::string& name, char flag, int32_t bodySize,
                              int32_t value, TMemoryStream& body)
{
    LogMessage("I", Format("%d", serial), value, name, flag, bodySize);
    if (OnRequest)
        OnRequest(ServerNumber, serial, name, flag, bodySize, value, body);
}

bool TFormMsgServer::WriteAndSend(int32_t serial, char flag, const std::string& name, const void* body,
                                  int32_t bodySize, int32_t value)
{
    if (!FWriter.WritePacket(flag, name, body, bodySize, FPacket, value)) {
        MemoFlow.AddLine(Format("Refused %s to %d: body of %d bytes is above %d or name above 255",
                                name.c_str(), serial, bodySize, kMaxMsgBody));
        return false;
    }
    bool sent = false;
    if (OnSend)
        OnSend(serial, FPacket.Memory(), static_cast<int32_t>(FPacket.Size()), sent);
    return true;
}

void TFormMsgServer::SendReply(int32_t serial, char flag, const std::string& name, TMemoryStream& body,
                               int32_t value)
{
    SendPacked(serial, name, PackReply(flag, body), value);
    body.SetPosition(0);
}

TFormMsgServer::TPackedReply TFormMsgServer::PackReply(char flag, const TMemoryStream& body)
{
    const auto rawSize = static_cast<int32_t>(body.Size());
    const bool packed = flag == kFlagRaw && PackBody(body.Memory(), body.Size(), kPackAbove + 1, FPacked);
    const TMemoryStream& sent = packed ? FPacked : body;
    return {packed ? kFlagLzo : flag, sent.Memory(), static_cast<int32_t>(sent.Size()), rawSize};
}

void TFormMsgServer::SendPacked(int32_t serial, const std::string& name, const TPackedReply& reply, int32_t value)
{
    if (WriteAndSend(serial, reply.Flag, name, reply.Data, reply.Length, value))
        LogMessage("O", Format("%d", serial), value, name, reply.Flag, reply.RawSize);
}

void TFormMsgServer::SendFrame(int32_t serial, char flag, const std::string& name, const void* data,
                               int32_t length, int32_t value)
{
    if (WriteAndSend(serial, flag, name, data, length, value))
        LogMessage("O", Format("%d", serial), value, name, flag, length);
}

void TFormMsgServer::SendText(int32_t serial, const std::string& name, const std::string& text, int32_t value)
{
    SendFrame(serial, kFlagRaw, name, text.data(), static_cast<int32_t>(text.size()), value);
}

bool TFormMsgServer::Shows(const std::string& direction) const
{
    return (direction == "I" && CheckBoxShowIn) || (direction == "O" && CheckBoxShowOut);
}

void TFormMsgServer::LogMessage(const std::string& direction, const std::string& connection, int32_t value,
                                const std::string& name, char flag, int32_t size)
{
    if (!Shows(direction))
        return;
    if (CheckBoxApply && !StartsWithTopic(name, Trim(EditMsgTemplate)))
        return;
    MemoFlow.AddLine(PacketFlowLine(direction, connection, value, name, flag, size));
}
