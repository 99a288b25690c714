// TFrameUDPSend: one destination of the UDP multiple sender: an address and port from the
// settings, a "Send ?" switch, and counters of what went and what could not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Sockets.h"

// What a UDP sender sent, and its panels: count, bytes, the last size, failures.
struct TSendCounters {
    int32_t Count = 0;
    int64_t Bytes = 0;
    int32_t Failed = 0;
    int32_t LastSize = 0;
    std::string PanelCount, PanelBytes, PanelSendSize, PanelFailed;

    void Reset();
    // Brings the panels up to date.
    void Show();
};

class TFrameUDPSend {
public:
    // tag: 1 to 5, part of the setting keys.
    explicit TFrameUDPSend(int tag);
    TFrameUDPSend(const TFrameUDPSend&) = delete;
    TFrameUDPSend& operator=(const TFrameUDPSend&) = delete;

    // Address and port from the settings, the edits' values as defaults; and back.
    void LoadSettings();
    void SaveSettings();
    // Aims the port at the destination; a failure shows "UDPSend " and its reason.
    void Open();
    // One datagram while the port is open; true when it went whole. A datagram the system
    // refuses (too large, unreachable) counts as a failure, never as sent.
    bool Send(const void* data, int32_t length);
    void CheckBoxUDPSendClick(bool checked);
    bool Active() const { return FPort->Active(); }

    const int Tag;
    std::string AdvEditUDPSendIP = "192.168.1.255";
    int32_t AdvEditUDPSendPort = 10500;
    bool CheckBoxUDPSend = false;

    TSendCounters Counters;

private:
    std::unique_ptr<UdpSocket> FPort;
};
