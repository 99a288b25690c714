#include "connections/KxFrameUDPSend.h"

#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"

void TSendCounters::Reset()
{
    Count = 0;
    Bytes = 0;
    Failed = 0;
    Show();
}

void TSendCounters::Show()
{
    PanelCount = Format("%d", Count);
    PanelBytes = Format("%lld", static_cast<long long>(Bytes));
    PanelSendSize = Format("%d", LastSize);
    PanelFailed = Format("%d", Failed);
}

TFrameUDPSend::TFrameUDPSend(int tag) : Tag(tag), FPort(CreateUdpSocket())
{
    Counters.Show();
}

void TFrameUDPSend::LoadSettings()
{
    AdvEditUDPSendIP = ReadUserString("UDPSend" + std::to_string(Tag), AdvEditUDPSendIP);
    AdvEditUDPSendPort = ReadUserInt("UDPSendPort" + std::to_string(Tag), AdvEditUDPSendPort);
}

void TFrameUDPSend::SaveSettings()
{
    WriteUserString("UDPSend" + std::to_string(Tag), AdvEditUDPSendIP);
    WriteUserInt("UDPSendPort" + std::to_string(Tag), AdvEditUDPSendPort);
}

void TFrameUDPSend::Open()
{
    Counters.Reset();
    FPort->Close();
    std::string error;
    if (!FPort->SetRemote(AdvEditUDPSendIP, AdvEditUDPSendPort, error) || !FPort->Open("", 0, false, error))
        ShowMessage("UDPSend " + error);
}

bool TFrameUDPSend::Send(const void* data, int32_t length)
{
    if (!FPort->Active())
        return false;
    const TSendResult r = FPort->Send(data, length);
    const bool sent = r.Error == 0 && r.Sent == length;
    Counters.LastSize = length;
    if (sent) {
        ++Counters.Count;
        Counters.Bytes += length;
    } else {
        ++Counters.Failed;
    }
    Counters.Show();
    return sent;
}

void TFrameUDPSend::CheckBoxUDPSendClick(bool checked)
{
    CheckBoxUDPSend = checked;
    if (checked)
        Open();
    else
        FPort->Close();
    SaveSettings();
}
