// TFeedParser: what every exchange decoder offers the connections, the replay reader and
// the main form, whatever its framing: the feed entry, the counters with their panels, and
// the five-levels switch the main form sets.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KxCounter.h"
#include "foundation/KxForm.h"
#include "foundation/KxUtilsDump.h"
#include "platform/Clock.h"

class TFeedParser : public TForm {
public:
    TFeedParser(std::string name, TOwner owner) : TForm(std::move(name), owner)
    {
        ClearFeedStats(Stats);
        ClearFeedStats(Panels);
    }

    // The feed entry (TFeedDataEvent): the bytes of one delivery with their receive time.
    // The kind tells a datagram ("UDP", "MCast") from a stream ("TCP", "file"); the source
    // id is not read. Never fails to its caller: what it rejects is logged and counted.
    virtual void ProcessData(const std::string& kind, int32_t sourceId, TDateTime receiveTime, const uint8_t* data,
                             int32_t length) = 0;

    // Panels: a copy of the statistics, taken only while "Show" is checked.
    void ShowCounters()
    {
        if (CheckBoxShow)
            Panels = Stats;
    }

protected:
    // Counts a delivery into the statistics; returns its length, 0 for no data.
    int32_t CountDelivery(TDateTime receiveTime, const uint8_t* data, int32_t length)
    {
        if (length < 0 || !data)
            length = 0;
        Stats.DataTime = receiveTime;
        Stats.DataSize = length;
        AddWrapping(Stats.BytesRecd, length);
        AddWrapping(Stats.PacketNo, 1);
        return length;
    }

public:
    // Aligned, so the counters (packed, at multiples of 4 inside) may be bound by reference.
    alignas(8) TFeedStats Stats;
    TFeedStats Panels;
    bool CheckBoxShow = false;
    // The main form's "Send 5 Bid/Offers ?".
    bool FiveBidOffers = false;
};
