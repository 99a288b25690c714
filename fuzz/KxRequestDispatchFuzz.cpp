// Client requests of any bytes through the server's main form (message layer, request
// dispatch, tick store chain, broadcast and catch-up): every request returns, and the
// broadcast number stays the clients' clock: no connection is ahead of it and it is never
// ahead of the store's counter.
//
// Input: a sequence of requests, each a selector byte (bit 7: the connection that is not on
// the allowed list; the rest picks a request name, or raw bytes for the message parser, or
// a broadcast tick), an int32 value, a uint16 body length and the body.
#include <cstring>
#include <filesystem>
#include <string>

#include "connections/KxMsgServer.h"
#include "connections/KxTCPServer.h"
#include "console/KxVOVoderoMain.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsDate.h"
#include "fuzz/KxFuzzCheck.h"
#include "platform/FakeSockets.h"
#include "tests/console/KxServerParts.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

constexpr const char* kNames[] = {
    "protocol.subscribe.add.", "protocol.address.", "protocol.server.request.VersionNo", "protocol.x.",
    "client.info.", "bcast.ticks.f.", "scast.ticks.correct.", "ncast.ticks.", "vovodero.bcast.",
    "vovodero.select.scrip.", "vovodero.select.list.", "ticks.req.scrip.trades.",
    "ticks.req.scrip.tradesWithOI.", "vovodero.client.login.", "vovodero.client.info.", "bcast.del.ticks.",
    "bcast.del.scrip.timebased.ticks.", "bcast.del.exch.timebased.ticks.", "anything.else."};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr uint8_t kRaw = kNameCount, kTick = kNameCount + 1;

// The tables and the memory store only grow; a fresh server now and then keeps a long run's
// memory bounded.
constexpr int kRunsPerServer = 5'000;

class TFuzzServer {
public:
    static TFuzzServer& Get()
    {
        static TFuzzServer server;
        if (++server.FRuns % kRunsPerServer == 0)
            server.Open();
        return server;
    }

    void Run(const uint8_t* data, size_t size)
    {
        while (size >= 7) {
            const uint8_t selector = data[0];
            int32_t value;
            std::memcpy(&value, data + 1, 4);
            uint16_t length;
            std::memcpy(&length, data + 5, 2);
            data += 7;
            size -= 7;
            length = static_cast<uint16_t>(std::min<size_t>(length, size));
            Request(selector, value, data, length);
            data += length;
            size -= length;
        }
        const int32_t broadcast = FServer.Main->BroadcastSeqNo;
        Check(broadcast <= FServer.Mem->CurrentSeqNo);
        for (int slot : FSlots) {
            Check(FServer.Main->MsgServer1().Connection(slot).LastSeqNo <= broadcast);
            FListener->At(slot).Kernel.Wire.clear();
        }
        // What an input leaves in the memos would look like a leak to the leak checker, which
        // then scans the whole heap after every input.
        FServer.Main->FrameMemo.Clear1Click();
        FServer.Main->TCPServer1().Memo.Clear1Click();
        FServer.Main->MsgServer1().MemoFlow.Clear();
        FServer.KeyData->FrameMemo.Clear1Click();
        FServer.Mem->FrameMemo.Clear1Click();
        FServer.Builder->FrameMemo.Clear1Click();
    }

private:
    TFuzzServer()
    {
        FClock.Set(EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
        SetCurrentClock(&FClock);
        Open();
    }

    void Open()
    {
        FServer.Close();
        std::filesystem::remove_all(FVolume.Folder() / "VarnholtSoftware");
        FSockets.Factory.Listeners.clear();
        FServer.Open();
        FListener = FSockets.Factory.Listeners.at(0);
        FSlots[0] = FListener->PeerConnects("127.0.0.1");
        FSlots[1] = FListener->PeerConnects("10.0.0.1");
    }

    void Request(uint8_t selector, int32_t value, const uint8_t* body, uint16_t length)
    {
        const int slot = FSlots[selector >> 7];
        const uint8_t pick = (selector & 0x7F) % (kNameCount + 2);
        if (pick == kTick) {
            FServer.Main->TimerTimer();
            return;
        }
        if (pick == kRaw) {
            FListener->PeerSends(slot, std::string_view(reinterpret_cast<const char*>(body), length));
            return;
        }
        if (FWriter.WritePacket(kFlagRaw, kNames[pick], body, length, FPacket, value))
            FListener->PeerSends(slot, FPacket.View());
    }

    TTestVolume FVolume;
    FixedClock FClock;
    ScopedFakeSockets FSockets;
    TServerParts FServer;
    FakeTcpListener* FListener = nullptr;
    int FSlots[2] = {0, 0};
    TMsgPacket FWriter;
    TMemoryStream FPacket;
    int FRuns = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzServer::Get().Run(data, size);
    return 0;
}
