#include "connections/KxRTClientClass.h"

#include <cstring>

#include "foundation/KxTick2.h"

void TRTClient::Clear()
{
    Pending.Clear();
    Scrips.Clear();
    BroadcastFlag = 1;
}

void TRTClient::AddScrip(int32_t scrip, bool& added)
{
    added = Scrips.AddUnique(scrip);
}

void TRTClient::AddScrips(TMemoryStream& list, TMemoryStream& out)
{
    out.SetPosition(out.Size());
    const size_t count = list.Size() / sizeof(int32_t);
    const uint8_t* p = list.Memory();
    for (size_t i = 0; i < count; ++i) {
        int32_t scrip;
        std::memcpy(&scrip, p + i * sizeof scrip, sizeof scrip);
        if (Scrips.AddUnique(scrip))
            out.Write(&scrip, sizeof scrip);
    }
    list.SetPosition(0);
    out.SetPosition(0);
}

void TRTClient::AddRecords(TMemoryStream& records)
{
    records.SetPosition(0);
    if (Scrips.Count() == 0)
        return;
    Pending.SetPosition(Pending.Size());
    const size_t count = records.Size() / sizeof(TTick2);
    const uint8_t* p = records.Memory();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = p + i * sizeof(TTick2);
        int32_t scrip;
        std::memcpy(&scrip, record + offsetof(TTick2, ScripNo), sizeof scrip);
        if (Scrips.Contains(scrip))
            Pending.Write(record, sizeof(TTick2));
    }
}
