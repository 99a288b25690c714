// A client of the server for the demo, the end-to-end tests and the latency measurement:
// it connects over TCP, sends requests as message packets (each followed by the packet
// separator, as the server's link expects), and cuts the server's packets out of what
// arrives, bodies unpacked. Reading never blocks longer than asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KxClassProcessorMsg.h"
#include "platform/LineSplitter.h"

struct addrinfo;

struct TClientPacket {
    std::string Name;
    char Flag = 'R'; // as sent; the body is unpacked
    int32_t Value = 0;
    std::vector<uint8_t> Body;
};

// Cuts the server's packets out of a received byte stream: the separators go, each packet
// goes to OnPacket with its body unpacked.
class TClientPacketReader {
public:
    TClientPacketReader();
    TClientPacketReader(const TClientPacketReader&) = delete;
    TClientPacketReader& operator=(const TClientPacketReader&) = delete;

    void Feed(const uint8_t* data, size_t size);
    void Reset();

    std::function<void(const TClientPacket&)> OnPacket;
    // Packets whose body could not be unpacked.
    int32_t Damaged() const { return FParser.ErrorCount; }

private:
    LineSplitter FLines;
    TProcessorPacket FParser;
    TClientPacket FPacket;
};

class TTickClient {
public:
    TTickClient();
    ~TTickClient();
    TTickClient(const TTickClient&) = delete;
    TTickClient& operator=(const TTickClient&) = delete;

    // Connects, trying every 100 ms until timeoutMs has passed (a host that does not answer
    // holds a try no longer than that), from localAddress when one is given; false with the
    // last try's reason. ShouldStop, when set, is asked at least every 100 ms: true ends the
    // trying at once.
    bool Connect(const std::string& host, int port, int timeoutMs, std::string& error,
                 const std::string& localAddress = {});
    std::function<bool()> ShouldStop;
    void Close();
    bool Connected() const { return FFd >= 0; }
    // The socket, for a caller that waits on many clients at once; -1 when not connected.
    int Fd() const { return FFd; }
    // The port this end of the connection has; 0 when not connected.
    int LocalPort() const;

    bool Send(const std::string& name, const void* body, size_t size, int32_t value);
    bool SendText(const std::string& name, const std::string& text, int32_t value);
    // "protocol.subscribe.add." to the tick stream from a sequence number.
    bool Subscribe(const std::string& topic, int32_t fromSeqNo);
    bool SelectScrips(const std::vector<int32_t>& scrips, int32_t value);
    bool RequestTrades(int32_t scrip, int32_t fromQty, bool withOI, int32_t value);

    // Takes what has arrived, waiting up to timeoutMs for the first bytes, and hands each
    // complete packet to OnPacket. False once the server closed the connection.
    bool Poll(int timeoutMs);

    TClientPacketReader Reader;
    int64_t BytesReceived = 0;
    // The socket's receive buffer, set before connecting (0: the system's).
    int ReceiveBuffer = 0;

private:
    bool Stopped() const;
    // One try, the socket left open on success; waits for the answer until then at most.
    bool TryConnect(const addrinfo& address, const std::string& localAddress,
                    std::chrono::steady_clock::time_point until, std::string& error);

    int FFd = -1;
    std::vector<uint8_t> FReceive;
};
