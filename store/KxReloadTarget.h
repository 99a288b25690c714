// TReloadTarget: where "Update Trades from T2 file" hands the day's records back (the tick
// store, which the main form plants into the Tick2 builder). The reload runs in slices on the
// loop while live ticks go on being stored, so the target is told when the file's length was
// taken, gets the file a slice at a time, and judges what it read a slice of keys at a time.
#pragma once

#include <cstdint>

class TMemoryStream;

class TReloadTarget {
public:
    // The file's length was just taken: what is stored from now on is newer than the file.
    virtual void BeginReload() = 0;
    // One slice of the file's records, the trades deleted since taken out.
    virtual void ReloadTicks(TMemoryStream& ticks) = 0;
    // Once every record up to the length was read: judges up to keys more of the keys read
    // against their rows and adds to changed the records it stored (which the clients get);
    // true when every key is judged.
    virtual bool JudgeReloaded(int32_t keys, int32_t& changed) = 0;
    // The reload ended: what was read and not judged is dropped, since a part of the file
    // holds older records of keys whose later ones it did not reach.
    virtual void EndReload() = 0;

protected:
    ~TReloadTarget() = default;
};
