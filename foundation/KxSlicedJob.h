// TSlicedJob: a long operator job (an export, a reload) run in slices on the loop, so the
// sockets, the broadcast and the windows stay live meanwhile and "Stop" can be pressed
// between two slices. Each timer tick runs one slice.
#pragma once

#include <functional>
#include <memory>

#include "platform/Timer.h"

class TSlicedJob {
public:
    // One slice of work; true when the job has finished.
    using TSlice = std::function<bool()>;
    // The job ended: finished, or stopped by Stop.
    using TDone = std::function<void(bool stopped)>;

    static constexpr int kSliceInterval = 1;

    TSlicedJob();
    ~TSlicedJob();
    TSlicedJob(const TSlicedJob&) = delete;
    TSlicedJob& operator=(const TSlicedJob&) = delete;

    // Starts the job on the next tick; false (nothing started) while another one runs.
    bool Start(TSlice slice, TDone done);
    // Ends the running job before its next slice; its done callback says it was stopped.
    void Stop();
    // Runs the next slice now, as the next tick would (a first slice that may be all).
    void RunSlice() { Tick(); }
    bool Running() const { return static_cast<bool>(FSlice); }
    Timer& SliceTimer() { return *FTimer; }

private:
    void Tick();
    void End(bool stopped);

    std::unique_ptr<Timer> FTimer;
    TSlice FSlice;
    TDone FDone;
};
