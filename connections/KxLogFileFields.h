// TLogFileFields: the record of one client connection slot of the TCP server (kind 'S'),
// also kept by each socket connection for its own link (kind 'C').
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/KxSockbuf.h"
#include "platform/Clock.h"

struct TLogFileFields {
    static constexpr size_t kMaxConnectIP = 15;
    static constexpr size_t kMaxAddress = 64;

    uint16_t ConnectionID = 0;
    char Kind = 'S';
    int32_t Serial = 0;           // unique within a run; 0 while free
    std::string ConnectIP;        // remote address, up to 15 characters
    int32_t RemotePort = 0;
    TDateTime StartTime = 0;      // 0 while free
    TDateTime Duration = 0;       // set at disconnect
    uint8_t Connected = 0;
    std::string Address;          // up to 64 characters
    std::unique_ptr<TBuffer> OutBuffer; // bytes waiting to be sent; kept across connections
    int32_t MsgsIn = 0;
    int32_t MsgsOut = 0;
    // Byte counts are 64-bit: a busy client passes 2 GiB within a day.
    int64_t BytesIn = 0;
    int64_t BytesOut = 0;
    int32_t MaxChunk = 0;         // largest chunk handed to the socket in one call
    uint8_t Ready = 0;            // the socket took the last send whole
    int32_t FlushCount = 0;
    int32_t BlockCount = 0;       // short sends
    uint8_t DataSeen = 0;

    // Sets the number and kind; clears the connection's own fields. Leaves the out buffer,
    // the remote address and port, the duration and the chunk limit.
    void Reset(uint16_t id, char kind);
    void SetConnectIP(const std::string& ip) { ConnectIP = ip.substr(0, kMaxConnectIP); }
    void SetAddress(const std::string& address) { Address = address.substr(0, kMaxAddress); }
    int32_t Waiting() const { return OutBuffer ? OutBuffer->DataLength() : 0; }
};
