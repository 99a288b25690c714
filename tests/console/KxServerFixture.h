// The server as the program builds it, on a test volume with a fixed clock and scripted
// sockets: the tick store chain, the main form after its first activation, and fake client
// connections that send requests and read back what the server wrote to them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connections/KxMsgServer.h"
#include "connections/KxRTClientClass.h"
#include "connections/KxTCPServer.h"
#include "connections/KxUDPServerV2.h"
#include "console/KxVOVoderoMain.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/FakeSockets.h"
#include "tests/console/KxServerParts.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxTickClient.h"

// Monday 2026-12-14, 10:00 local time.
inline TDateTime TestDay() { return EncodeDate(2026, 12, 14); }

// Tick time of the test day, seconds after 09:00.
inline int32_t TickAt(int32_t second)
{
    return DateTimeToEpochSeconds(TestDay() + EncodeTime(9, 0, 0, 0)) + second;
}

// An NSE record of a kind, its fields blank.
inline TTick2 Record(int32_t scrip, char kind, int32_t time)
{
    TTick2 t;
    InitTick2(t, 'N');
    t.ScripNo = scrip;
    t.Kind = kind;
    t.Time = time;
    return t;
}

inline TTick2 Trade(int32_t scrip, int32_t time, float price, uint32_t totalQty)
{
    TTick2 t = Record(scrip, 'T', time);
    Tick2Set<float>(t, T2::TPrice, price);
    Tick2Set<uint32_t>(t, T2::TTotalQty, totalQty);
    t.Flag = 'T';
    return t;
}

// A day record: open, high and low.
inline TTick2 DayRange(int32_t scrip, int32_t time, float open, float high, float low)
{
    TTick2 t = Record(scrip, 'D', time);
    Tick2Set<float>(t, T2::DOpen, open);
    Tick2Set<float>(t, T2::DHigh, high);
    Tick2Set<float>(t, T2::DLow, low);
    return t;
}

// One depth level: 'Q', bid side.
inline TTick2 Depth(int32_t scrip, int32_t time, uint8_t level, float price)
{
    TTick2 t = Record(scrip, 'Q', time);
    Tick2Set<uint8_t>(t, T2::QSide, 'B');
    Tick2Set<uint8_t>(t, T2::QLevel, level);
    Tick2Set<float>(t, T2::QPrice, price);
    Tick2Set<int32_t>(t, T2::QQty, 100);
    return t;
}

inline std::vector<TTick2> Records(const std::vector<uint8_t>& body)
{
    std::vector<TTick2> out(body.size() / sizeof(TTick2));
    if (!out.empty())
        std::memcpy(out.data(), body.data(), out.size() * sizeof(TTick2));
    return out;
}

inline bool SameRecord(const TTick2& a, const TTick2& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ServerFixture : public testing::Test, protected TServerParts {
protected:
    ServerFixture() { Clock.Set(TestDay() + EncodeTime(10, 0, 0, 0)); SetCurrentClock(&Clock); }
    ~ServerFixture() override
    {
        Close();
        SetDialogHandler(nullptr);
        SetCurrentClock(nullptr);
        // The start was a first run (settings copied from the registry); the process's next
        // tests read the settings file alone again.
        MarkSettingsConverted();
        CheckSettingsConversion();
    }

    // Settings the start-up reads are written before it; the builder makes no synthetic
    // trades unless a test asks for them.
    void Start(TAppForms others = {})
    {
        if (ReadUserInt("MakeRecords4NewHL", -1) < 0)
            WriteUserInt("MakeRecords4NewHL", 0);
        others.UDPServerV2 = &UDPServerV2;
        Sockets.Factory.Listeners.clear();
        Open(others);
        Listener = Sockets.Factory.Listeners.at(0);
    }
    // A restart on the same volume.
    void Restart()
    {
        Close();
        Start();
    }
    // Fills the slot's out buffer past the limit while its socket takes nothing.
    void HoldAtLimit(int slot)
    {
        const std::string filler(kFilled, 'x');
        Tcp().Slot(slot).OutBuffer->Write(filler.data(), static_cast<int32_t>(filler.size()));
        Listener->At(slot).Kernel.Room = 0;
    }
    static constexpr int32_t kFilled = 600'000;

    TFormTCPServer& Tcp() { return Main->TCPServer1(); }
    TFormMsgServer::TConnectionState& Conn(int slot) { return Main->MsgServer1().Connection(slot); }

    int Connect(const std::string& host = "127.0.0.1")
    {
        const int slot = Listener->PeerConnects(host);
        EXPECT_GT(slot, 0);
        return slot;
    }
    void Request(int slot, const std::string& name, const void* body, size_t size, int32_t value)
    {
        TMsgPacket writer;
        TMemoryStream packet;
        ASSERT_TRUE(writer.WritePacket(kFlagRaw, name, body, static_cast<int32_t>(size), packet, value));
        Listener->PeerSends(slot, packet.View());
    }
    void RequestText(int slot, const std::string& name, const std::string& text, int32_t value)
    {
        Request(slot, name, text.data(), text.size(), value);
    }
    void Subscribe(int slot, int32_t from) { RequestText(slot, "protocol.subscribe.add.", "bcast.ticks.", from); }
    // Sets the starting number of a client that takes selected scrips only.
    void StartSelective(int slot, int32_t from) { RequestText(slot, "protocol.subscribe.add.", "selective", from); }

    // Every packet written to the slot since the last call.
    std::vector<TClientPacket> Received(int slot)
    {
        TReading& r = FReading[slot];
        const std::string& wire = Listener->At(slot).Kernel.Wire;
        std::vector<TClientPacket> packets;
        r.Reader.OnPacket = [&](const TClientPacket& p) { packets.push_back(p); };
        r.Reader.Feed(reinterpret_cast<const uint8_t*>(wire.data()) + r.Offset, wire.size() - r.Offset);
        r.Offset = wire.size();
        return packets;
    }
    // The tick records of the packets, in order.
    static std::vector<TTick2> Ticks(const std::vector<TClientPacket>& packets)
    {
        std::vector<TTick2> out;
        for (const TClientPacket& p : packets)
            for (const TTick2& t : Records(p.Body))
                out.push_back(t);
        return out;
    }

    void Store(const std::vector<TTick2>& ticks)
    {
        TMemoryStream s;
        for (const TTick2& t : ticks)
            s.Write(&t, sizeof t);
        s.SetPosition(0);
        Main->StoreTick2Stream("scast.ticks.nse.10001", s, TTickOrigin::Outside);
    }
    void Tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            Main->TimerTimer();
    }

    TTestVolume Volume;
    FixedClock Clock;
    ScopedFakeSockets Sockets;
    TFormUDPServerV2 UDPServerV2;
    FakeTcpListener* Listener = nullptr;

private:
    struct TReading {
        TClientPacketReader Reader;
        size_t Offset = 0;
    };
    std::map<int, TReading> FReading;
};
