// TFormUDPServerV2: the UDP server: every broadcast packet goes as one datagram to each
// address of a typed list, all on one port. The list lives in "UDPServer.txt" beside the
// executable; it cannot change while sending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connections/KxFrameUDPSend.h"
#include "foundation/KxForm.h"
#include "platform/Sockets.h"

class TFormUDPServerV2 : public TForm {
public:
    TFormUDPServerV2();
    ~TFormUDPServerV2() override;

    // Counts the packet, then sends it through every open port; count: the ports used.
    void SendToAll(const void* data, int32_t length, int32_t& count);

    // Every activation reloads the list from its file. A file that cannot be read or
    // written is said in the log and the error log (the list typed stays unsaved).
    void FormActivate() { LoadList(); }
    void LoadList();
    void SaveList();
    // One port per non-blank trimmed line; lines that cannot be opened are left out.
    void OpenAll();
    void CloseAll();
    void CheckBoxUDPSendClick(bool checked);
    // The port edit; kept between runs in the executable's INI file.
    void SetSendPort(int32_t port);

    std::string ListFileName() const;
    int OpenPorts() const { return static_cast<int>(FPorts.size()); }

    std::vector<std::string> MemoIPs;
    std::string MemoIPsHint = "IP Addresses";
    bool MemoIPsReadOnly = false;
    int32_t AdvEditUdpSendPort = 10500;
    bool AdvEditUdpSendPortEnabled = true;
    bool CheckBoxUDPSend = false;

    // Every packet counts, sent or not; Failed counts the datagrams a port refused.
    TSendCounters Counters;

private:
    std::string PortIniFileName() const;
    // A list file that failed: "<verb> <error>" in the log, and the error log.
    void Refused(const std::string& verb, const std::string& error);

    std::vector<std::unique_ptr<UdpSocket>> FPorts;
};
