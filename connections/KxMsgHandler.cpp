#include "connections/KxMsgHandler.h"

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

TFormMsgHandler::TFormMsgHandler() : TFormCustom("FormMsgHandler", TOwner::MainForm), FTimerProcess(CreateTimer())
{
    Caption = kCaption;
    FCutter.Init();
    FCutter.Decompress = true;
    FCutter.Rules = kRules;
    FCutter.OnHeader = [this](TMsgPacketState& state) { Header(state); };
    FCutter.OnPacket = [this](int32_t, const std::string& name, char flag, int32_t size, int32_t value,
                              TMemoryStream& body) { Deliver(name, flag, size, value, body); };
    FCutter.OnDropped = [this](TPacketDrop why, const TMsgPacketState& state, int code) {
        Dropped(why, state, code);
    };
    FTimerProcess->SetInterval(kProcessInterval);
    FTimerProcess->OnTimer = [this] { TimerProcessTimer(); };
}

TFormMsgHandler::~TFormMsgHandler()
{
    // A cut under way (a callback that runs the loop) stops at its next packet.
    FCutter.Stop = true;
    FTimerProcess->SetEnabled(false);
    OnMessage = nullptr;
    OnSend = nullptr;
    for (TSubscriber& s : FSubscribers)
        s = {};
    FSubscriberCount = 0;
}

void TFormMsgHandler::DataIn(const std::string&, int32_t sourceId, TDateTime, const uint8_t* data, int32_t length)
{
    if (length <= 0)
        return;
    FCutter.Append(data, length);
    FSourceId = sourceId;
    FTimerProcess->SetEnabled(true);
}

void TFormMsgHandler::TimerProcessTimer()
{
    FDelivered = 0;
    if (CheckBoxShow)
        PanelLoopNo = "L0";
    FCutter.Cut();
    if (CheckBoxShow)
        PanelLoopNo = Format("L%d", FDelivered);
    if (FCutter.Buffer().DataLength() < kMsgPacketOverhead)
        FTimerProcess->SetEnabled(false);
}

void TFormMsgHandler::EndOfStream()
{
    TimerProcessTimer();
    if (FCutter.InPacket || FCutter.Buffer().DataLength() > 0)
        Note(true, Format("Link changed: %d bytes of an unfinished packet dropped", FCutter.Buffer().DataLength()));
    FCutter.Buffer().Clear();
    FCutter.InPacket = false;
    FTimerProcess->SetEnabled(false);
}

void TFormMsgHandler::ButtonResetClick()
{
    FCutter.Buffer().Clear();
    FCutter.InPacket = false;
    FCutter.BytesSkipped = 0;
    ProgressMax = 0;
}

void TFormMsgHandler::Header(const TMsgPacketState& state)
{
    if (!CheckBoxShow)
        return;
    PanelDataTime = FormatDateTime("hh:nn:ss", Now());
    PanelMsgNo = Format("%d", FCutter.PacketsAccepted);
    PanelMsgName = state.Name;
    PanelDataSize = Format("%d", state.BodySize);
    ProgressMax = state.BodySize + 6;
}

void TFormMsgHandler::Deliver(const std::string& name, char flag, int32_t size, int32_t value, TMemoryStream& body)
{
    ++FDelivered;
    PacketLine(true, value, name, flag, size);
    if (CheckBoxShow)
        PanelSeqNo = Format("%d", value);
    if (OnMessage) {
        body.SetPosition(0);
        OnMessage(FSourceId, name, flag, size, value, body);
    }
    for (int i = 0; i < FSubscriberCount; ++i) {
        TSubscriber& s = FSubscribers[static_cast<size_t>(i)];
        if (!s.Callback || !StartsWithTopic(name, s.Prefix))
            continue;
        body.SetPosition(0);
        s.Callback(FSourceId, name, flag, size, value, body);
    }
}

void TFormMsgHandler::Dropped(TPacketDrop why, const TMsgPacketState& state, int code)
{
    if (why == TPacketDrop::Unpack) {
        // Shown whatever "Show" says: the link lost a packet.
        PanelMsgName = state.Name + Format(" %d %zu %d", state.BodySize,
                                           TProcessorPacket::UnpackArea(static_cast<size_t>(state.BodySize)), code);
        Note(true, "Unpack failed " + PanelMsgName);
        return;
    }
    PanelMsgNo = "Bad";
    Note(true, "Bad " + Format("%s %d %c %c ", state.Name.c_str(), state.BodySize, static_cast<char>(code & 0xFF),
                               static_cast<char>(code >> 8 & 0xFF)));
}

bool TFormMsgHandler::AddSubscriber(const std::string& prefix, TMessageEvent callback)
{
    const std::string name = LowerCase(Trim(prefix)).substr(0, 255);
    if (FSubscriberCount >= kMaxSubscribers) {
        MemoFlow.AddLine(Format("Subscriber %s refused: all %d entries are taken", name.c_str(), kMaxSubscribers));
        return false;
    }
    FSubscribers[static_cast<size_t>(FSubscriberCount++)] = {name, std::move(callback)};
    return true;
}

void TFormMsgHandler::SendFrame(int32_t connection, char flag, const std::string& name, const void* data,
                                int32_t length, int32_t value, bool& sent)
{
    sent = false;
    if (!FWriter.WritePacket(flag, name, data, length, FOut, value)) {
        Note(false, Format("Refused %s: body of %d bytes or name of %zu", name.c_str(), length, name.size()));
        return;
    }
    if (OnSend)
        OnSend(connection, FOut.Memory(), static_cast<int32_t>(FOut.Size()), sent);
    PacketLine(false, value, name, flag, length);
}

void TFormMsgHandler::SendText(const std::string& name, const std::string& text, int32_t value, bool& sent)
{
    SendFrame(0, kFlagRaw, name, text.data(), static_cast<int32_t>(text.size()), value, sent);
}

void TFormMsgHandler::PacketLine(bool in, int32_t value, const std::string& name, char flag, int32_t size)
{
    if (!(in ? CheckBoxShowIn : CheckBoxShowOut))
        return;
    if (CheckBoxApply && !StartsWithTopic(name, Trim(EditFilter)))
        return;
    MemoFlow.AddLine(PacketFlowLine(in ? "I" : "O", "", value, name, flag, size));
}

void TFormMsgHandler::Note(bool in, const std::string& text)
{
    if (!(in ? CheckBoxShowIn : CheckBoxShowOut))
        return;
    MemoFlow.AddLine(FormatDateTime("hh:nn:ss:zzz ", Now()) + (in ? "In" : "Out") + " " + text);
}
