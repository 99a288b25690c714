// TFormMsgServer: the message layer of the client TCP server. It cuts each connection's
// byte stream into message packets and hands every complete packet to the request
// callback; it wraps replies into packets (large raw bodies LZO-packed) for the send
// callback; and it keeps, per connection, the state the broadcast and the request
// dispatch keep there: subscriptions, last sequence, login number and login record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KxLogLines.h"
#include "foundation/KxForm.h"
#include "connections/KxLogFileFields.h"
#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxMemoryStream.h"
#include "foundation/KxMsgPacket.h"

class TFormMsgServer : public TForm {
public:
    static constexpr int kMaxSlots = 250;
    // Raw reply bodies above this are packed.
    static constexpr int32_t kPackAbove = 512;
    static constexpr size_t kFlowLines = 15;

    struct TConnectionState {
        TProcessorPacket Parser;
        std::vector<std::string> Subscriptions;
        int32_t LastSeqNo = 0;
        int32_t LoginNo = 0;
        TMemoryStream LoginRecord;
    };

    using TRequestEvent = std::function<void(int32_t serverNumber, int32_t serial, const std::string& name,
                                             char flag, int32_t bodySize, int32_t value, TMemoryStream& body)>;
    using TSendEvent = std::function<void(int32_t serial, const void* data, int32_t length, bool& sent)>;

    TFormMsgServer();
    TFormMsgServer(const TFormMsgServer&) = delete;
    TFormMsgServer& operator=(const TFormMsgServer&) = delete;

    // The TCP server's data input: feeds the slot's parser.
    void DataIn(TLogFileFields& slot, const uint8_t* data, int32_t length);
    // Options of all parsers; also points their packets at the request callback.
    void SetParserOptions(uint8_t decompress, uint8_t recompress, uint8_t third);
    // A new connection (or a closed one) on the slot: parser, lists and login state reset.
    void ResetConnection(const TLogFileFields& slot, bool connected);

    // 'R' bodies above 512 bytes go out LZO-packed ('L') when that makes them smaller and
    // the receivers can unpack them (PackBody).
    void SendReply(int32_t serial, char flag, const std::string& name, TMemoryStream& body, int32_t value);
    // SendReply in two steps, so one body sent to many connections is packed once: the
    // reply refers to the body and to this server's packing area until the next PackReply.
    struct TPackedReply {
        char Flag;
        const uint8_t* Data;
        int32_t Length;
        int32_t RawSize;
    };
    TPackedReply PackReply(char flag, const TMemoryStream& body);
    void SendPacked(int32_t serial, const std::string& name, const TPackedReply& reply, int32_t value);
    void SendFrame(int32_t serial, char flag, const std::string& name, const void* data, int32_t length,
                   int32_t value);
    void SendText(int32_t serial, const std::string& name, const std::string& text, int32_t value);
    // One flow line, when its direction is shown and the name passes the template.
    void LogMessage(const std::string& direction, const std::string& connection, int32_t value,
                    const std::string& name, char flag, int32_t size);

    // Slot 1..250.
    TConnectionState& Connection(int slot) { return *FConnections[static_cast<size_t>(slot - 1)]; }
    // The packet writer of every outgoing packet (the broadcast writes with it too).
    TMsgPacket& Writer() { return FWriter; }

    int32_t ServerNumber = 1;
    TRequestEvent OnRequest;
    TSendEvent OnSend;

    // Page "Messageflow".
    bool CheckBoxShowIn = false;
    bool CheckBoxShowOut = false;
    std::string EditMsgTemplate = "bcast.";
    bool CheckBoxApply = false;
    void ButtonClearClick() { MemoFlow.Clear(); }
    TLogLines MemoFlow{kFlowLines, "Msg Server"};
    std::string LabelBytesRemoved;

private:
    void PacketIn(int32_t serial, const std::string& name, char flag, int32_t bodySize, int32_t value,
                  TMemoryStream& body);
    // Writes and sends one packet; false (with a line in the flow memo) when the packet
    // would be one that no parser accepts.
    bool WriteAndSend(int32_t serial, char flag, const std::string& name, const void* body,
                      int32_t bodySize, int32_t value);
    bool Shows(const std::string& direction) const;

    std::array<std::unique_ptr<TConnectionState>, kMaxSlots> FConnections;
    TMsgPacket FWriter;
    TMemoryStream FPacket; // the packet being sent, reused
    TMemoryStream FPacked; // a packed reply body, reused
};
