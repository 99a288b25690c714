// TRTClient: one client connection's selection state for the broadcast: the scrips it
// selected and the tick records waiting to be sent to it. The main form keeps one per
// connection slot.
#pragma once

#include <cstdint>

#include "foundation/KxMemoryStream.h"
#include "store/KxScripList.h"

class TRTClient {
public:
    TRTClient() = default;
    TRTClient(const TRTClient&) = delete;
    TRTClient& operator=(const TRTClient&) = delete;

    // Empties the pending records and the scrip set; the broadcast flag back to 1.
    void Clear();
    // added: the scrip was not in the set before (false also when the set refused it).
    void AddScrip(int32_t scrip, bool& added);
    // Adds the 4-byte scrip numbers of the list; appends the newly added ones, in request
    // order, to out (after what it held) and rewinds out.
    void AddScrips(TMemoryStream& list, TMemoryStream& out);
    // Appends to Pending every 24-byte record of the stream whose scrip is selected, in order.
    void AddRecords(TMemoryStream& records);

    int32_t SlotNumber = 0;
    // The 4-byte value of the client's broadcast request; 1 after creation and Clear.
    int32_t BroadcastFlag = 1;
    TMemoryStream Pending;
    TScripCollection Scrips;
};
