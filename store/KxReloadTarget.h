// TReloadTarget: where "Update Trades from T2 file" hands the day's records back (the tick
// store, which the main form plants into the Tick2 builder). The reload runs in slices on the
// loop while live ticks go on being stored, so the target is told when the file's length was
// taken and when the last slice was read.
#pragma once

#include <cstdint>

class TMemoryStream;

class TReloadTarget {
public:
    // The file's length was just taken: what is stored from now on is newer than the file.
    virtual void BeginReload() = 0;
    // One slice of the file's records, the trades deleted since taken out.
    virtual void ReloadTicks(TMemoryStream& ticks) = 0;
    // The reload ended; whole when every record up to the length was read. Returns how many
    // records it stored as changed, which the clients get.
    virtual int32_t EndReload(bool whole) = 0;

protected:
    ~TReloadTarget() = default;
};
