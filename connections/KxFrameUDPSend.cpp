#include "connections/KxFrameUDPSend.h"

#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"

TFrameUDPSend::TFrameUDPSend(int tag) : Tag(tag), FPort(CreateUdpSocket())
{
    ShowCounters();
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
    ByteTotal = 0;
    SendCount = 0;
    FailCount = 0;
    ShowCounters();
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
    LastSize = length;
    if (r.Error == 0 && r.Sent == length) {
        ++SendCount;
        ByteTotal += length;
    } else {
        ++FailCount;
    }
    ShowCounters();
    return r.Error == 0 && r.Sent == length;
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

void TFrameUDPSend::ShowCounters()
{
    PanelSendSize = Format("%d", LastSize);
    PanelCount = Format("%d", SendCount);
    PanelBytes = Format("%lld", static_cast<long long>(ByteTotal));
    PanelFailed = Format("%d", FailCount);
}
