/*
 * Sends each packet as a datagram to every address of a typed list, all on one port. Activation
 * loads the list from a text file beside the executable. Ticking the send box saves the list,
 * locks it and opens one socket per address. SendToAll then counts each packet and sends it
 * through the open sockets. Unticking, or destroying the form, closes them. The port is read from
 * the executable's INI file at creation and written there on each change.
 */
#include "connections/KxUDPServerV2.h"

#include <cerrno>
#include <exception>

#include "connections/KxTextLines.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kListName = "UDPServer";
constexpr const char* kPortSection = "UDPServer";
constexpr const char* kPortKey = "UDPSendPort";

} // namespace

TFormUDPServerV2::TFormUDPServerV2() : TForm("FormUDPServerV2")
{
    Caption = "UDP Server";
    try {
        // The current design value is the default, so a missing key keeps it.
        AdvEditUdpSendPort = TIniFile(PortIniFileName()).ReadInteger(kPortSection, kPortKey, AdvEditUdpSendPort);
    } catch (const std::exception&) {
        // An unreadable file keeps the design value.
    }
    Counters.Show();
}

TFormUDPServerV2::~TFormUDPServerV2()
{
    // The list is saved before the sockets close, so what was typed survives the form.
    SaveList();
    CloseAll();
}

std::string TFormUDPServerV2::ListFileName() const { return GetExePath() + kListName + ".txt"; }

std::string TFormUDPServerV2::PortIniFileName() const { return ChangeFileExt(GetExeFileName(), ".ini"); }

void TFormUDPServerV2::SetSendPort(int32_t port)
{
    AdvEditUdpSendPort = port;
    try {
        TIniFile(PortIniFileName()).WriteInteger(kPortSection, kPortKey, port);
    } catch (const std::exception&) {
        // The value holds for this run.
    }
}

void TFormUDPServerV2::LoadList()
{
    std::vector<std::string> lines;
    std::string error;
    // Only a complete read replaces the typed list. A partial one leaves it as it is and is
    // reported, unless errno says the file does not exist.
    if (ReadTextLines(ListFileName(), lines, error))
        MemoIPs = lines;
    else if (errno != ENOENT) // none yet: the list is saved when sending starts
        Refused("Cannot read all of", error);
}

void TFormUDPServerV2::SaveList()
{
    if (std::string error; !WriteTextLines(ListFileName(), MemoIPs, error))
        Refused("Cannot write", error);
}

void TFormUDPServerV2::Refused(const std::string& verb, const std::string& error)
{
    TFrameMemo::EchoLine(Name, verb + " " + error);
    // The reason is cut from the error text with the file name, so the error log gets the file and
    // the reason separately.
    FileErrorToErrorLog(Name, verb, ListFileName(), ReasonOf(error, ListFileName()));
}

void TFormUDPServerV2::OpenAll()
{
    // Counters start again with every opening.
    Counters.Reset();
    for (const std::string& line : MemoIPs) {
        const std::string address = Trim(line);
        if (address.empty())
            continue;
        std::unique_ptr<UdpSocket> port = CreateUdpSocket();
        std::string error;
        // A line is kept only if both the remote address and the open succeed. A refused socket is
        // freed when port leaves the loop, and nothing is said about it.
        if (port->SetRemote(address, AdvEditUdpSendPort, error) && port->Open("", 0, false, error))
            FPorts.push_back(std::move(port));
    }
    // The hint shows the number of ports opened: three lines, one blank and one refused, give "1".
    MemoIPsHint = std::to_string(FPorts.size());
}

void TFormUDPServerV2::CloseAll()
{
    // Closing from the back keeps each pop_back on a socket already closed.
    while (!FPorts.empty()) {
        FPorts.back()->Close();
        FPorts.pop_back();
    }
}

void TFormUDPServerV2::CheckBoxUDPSendClick(bool checked)
{
    CheckBoxUDPSend = checked;
    // While sending, the port edit and the list are locked, so the sockets stay in step with the
    // port and the saved file.
    AdvEditUdpSendPortEnabled = !checked;
    MemoIPsReadOnly = checked;
    if (checked) {
        // Saving first makes the file hold exactly the list the sockets are opened from.
        SaveList();
        OpenAll();
    } else {
        CloseAll();
    }
}

void TFormUDPServerV2::SendToAll(const void* data, int32_t length, int32_t& count)
{
    // The packet is counted even when no port is open.
    ++Counters.Count;
    Counters.Bytes += length;
    Counters.LastSize = length;
    count = 0;
    for (auto& port : FPorts) {
        if (!port->Active())
            continue;
        const TSendResult r = port->Send(data, length);
        // An error or a short send counts as a failure, yet the port still counts as used.
        if (r.Error != 0 || r.Sent != length)
            ++Counters.Failed;
        ++count;
    }
    Counters.Show();
}
