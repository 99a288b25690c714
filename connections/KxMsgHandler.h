// TFormMsgHandler ("Message Handler"): the receiving end of a link to another server of this
// kind. A connection's data callbacks queue the bytes here; a 50 ms timer cuts the complete
// message packets out of the queue (so a chunk is never cut inside the event that delivered
// it), unpacks LZO bodies and hands each packet to OnMessage and to the subscribers whose
// name prefix it starts with. It also writes outgoing packets (subscription requests) for
// the paired connection's send routine.
//
// The cutter is the message packets' own (TProcessorPacket) with this link's rules: bodies
// up to 131,072 bytes, 'C' an ordinary flag, and a body that does not unpack dropped and
// counted, so its value never reaches a receiver as if its ticks had arrived.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/KxLogLines.h"
#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxCustomForm.h"
#include "foundation/KxMemoryStream.h"
#include "foundation/KxMsgPacket.h"
#include "platform/Clock.h"
#include "platform/Timer.h"

class TFormMsgHandler : public TFormCustom {
public:
    static constexpr const char* kCaption = "Message Handler";
    static constexpr int kProcessInterval = 50;
    static constexpr int kMaxSubscribers = 20;
    static constexpr size_t kFlowLines = 149;
    static constexpr TPacketRules kRules{kMaxMsgBody + 1, false, true};

    using TMessageEvent = std::function<void(int32_t sourceId, const std::string& name, char flag, int32_t size,
                                             int32_t value, TMemoryStream& body)>;
    using TSendEvent = std::function<void(int32_t connection, const void* data, int32_t length, bool& sent)>;

    TFormMsgHandler();
    ~TFormMsgHandler() override;

    // A connection's data callback: queues the bytes and switches the process timer on.
    // Kind and receive time are not used.
    void DataIn(const std::string& kind, int32_t sourceId, TDateTime time, const uint8_t* data, int32_t length);
    // The link ended or began again: the complete packets queued are delivered and a packet
    // the old link left unfinished is dropped, so it cannot swallow the new link's first one.
    void EndOfStream();

    // The prefix (trimmed, lower-cased) and its callback take the next free entry; false,
    // with a line in the flow memo, when all twenty are taken.
    bool AddSubscriber(const std::string& prefix, TMessageEvent callback);

    // Writes one packet and hands its bytes to OnSend; sent is false without OnSend.
    void SendFrame(int32_t connection, char flag, const std::string& name, const void* data, int32_t length,
                   int32_t value, bool& sent);
    // SendFrame on connection 0 with flag 'R' and the text as body.
    void SendText(const std::string& name, const std::string& text, int32_t value, bool& sent);

    // The process timer: cuts every complete packet; off once less than a packet is queued.
    void TimerProcessTimer();
    Timer& TimerProcess() { return *FTimerProcess; }
    TProcessorPacket& Cutter() { return FCutter; }

    TMessageEvent OnMessage;
    TSendEvent OnSend;

    // Page "Summary". Panels and progress bar follow only while "Show" is ticked; the
    // counters themselves (chunks, bytes, rejected bytes, packets) are the cutter's.
    bool CheckBoxShow = false;
    std::string PanelMsgNo, PanelDataTime, PanelMsgName, PanelDataSize, PanelSeqNo, PanelLoopNo;
    int32_t ProgressMax = 0;
    // "Reset": empties the queue and forgets a packet under way and the rejected bytes.
    void ButtonResetClick();

    // Page "Messageflow".
    bool CheckBoxShowIn = false;
    bool CheckBoxShowOut = false;
    std::string EditFilter = "bcast.";
    bool CheckBoxApply = false;
    void ButtonClearClick() { MemoFlow.Clear(); }
    TLogLines MemoFlow{kFlowLines, kCaption, "Message Flow"};

private:
    struct TSubscriber {
        std::string Prefix;
        TMessageEvent Callback;
    };

    void Header(const TMsgPacketState& state);
    void Deliver(const std::string& name, char flag, int32_t size, int32_t value, TMemoryStream& body);
    void Dropped(TPacketDrop why, const TMsgPacketState& state, int code);
    // "I"/"O" packet lines and "In"/"Out" notes, as their boxes say.
    void PacketLine(bool in, int32_t value, const std::string& name, char flag, int32_t size);
    void Note(bool in, const std::string& text);

    TProcessorPacket FCutter;
    std::unique_ptr<Timer> FTimerProcess;
    std::array<TSubscriber, kMaxSubscribers> FSubscribers;
    int FSubscriberCount = 0;
    int32_t FSourceId = 0;
    int32_t FDelivered = 0; // packets handed on in the running cut
    TMsgPacket FWriter;
    TMemoryStream FOut; // the packet being sent, reused
};
